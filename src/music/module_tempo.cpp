#include "music/module_tempo.h"

#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cmath>

namespace corvale {

namespace {

// The row is rendered at this rate, in pieces, to apply its commands: the
// estimated BPM is counted in ticks of this rate's samples.
constexpr int32_t kProbeRate = 44100;
constexpr size_t kProbeFrames = 64;
// Two ticks at tempo 32, the slowest: 2 x 3445 frames.
constexpr size_t kProbeLimit = 7000;

}  // namespace

std::unique_ptr<ModuleTempo> ModuleTempo::Create(const uint8_t* data, size_t size) {
    if (data == nullptr || size == 0) return nullptr;
    openmpt_module* module = openmpt_module_create_from_memory2(data, size, openmpt_log_func_silent,
                                                                nullptr, openmpt_error_func_ignore,
                                                                nullptr, nullptr, nullptr, nullptr);
    if (module == nullptr) return nullptr;
    return std::unique_ptr<ModuleTempo>(new ModuleTempo(module));
}

ModuleTempo::~ModuleTempo() {
    openmpt_module_destroy(module_);
}

bool ModuleTempo::At(int32_t order, int32_t row, MusicTempo& tempo) {
    if (const auto it = known_.find({order, row}); it != known_.end()) {
        tempo = it->second;
        return true;
    }
    if (order < 0 || row < 0 || order >= openmpt_module_get_num_orders(module_)) return false;
    const int32_t pattern = openmpt_module_get_order_pattern(module_, order);
    if (pattern < 0 || pattern >= openmpt_module_get_num_patterns(module_) ||
        row >= openmpt_module_get_pattern_num_rows(module_, pattern)) {
        return false;
    }
    openmpt_module_set_position_order_row(module_, order, row);
    // The row's commands take effect as it plays: a speed on its first tick,
    // a ProTracker tempo on its second. Its tempo is what it has until the
    // next row begins (at most about two ticks of the slowest tempo are read).
    int32_t speed = openmpt_module_get_current_speed(module_);
    int32_t ticksPerMinute = openmpt_module_get_current_tempo(module_);
    double bpm = openmpt_module_get_current_estimated_bpm(module_);
    float probe[kProbeFrames];
    for (size_t read = 0; read < kProbeLimit; read += kProbeFrames) {
        if (openmpt_module_read_float_mono(module_, kProbeRate, kProbeFrames, probe) == 0 ||
            openmpt_module_get_current_order(module_) != order ||
            openmpt_module_get_current_row(module_) != row) {
            break;
        }
        speed = openmpt_module_get_current_speed(module_);
        ticksPerMinute = openmpt_module_get_current_tempo(module_);
        bpm = openmpt_module_get_current_estimated_bpm(module_);
    }
    if (speed <= 0 || ticksPerMinute <= 0) return false;
    MusicTempo read;
    read.rowMs = speed * 2500.0 / ticksPerMinute;
    // The estimated BPM counts beats of the module's rows per beat.
    if (bpm > 0 && std::isfinite(bpm)) {
        const double rows = std::clamp(60000.0 / (bpm * read.rowMs), 1.0, 64.0);
        read.rowsPerBeat = static_cast<int32_t>(std::lround(rows));
    }
    known_[{order, row}] = read;
    tempo = read;
    return true;
}

}  // namespace corvale
