#include "music/module_source.h"

#include <libopenmpt/libopenmpt.h>

namespace corvale {

std::unique_ptr<ModuleSource> ModuleSource::Create(const uint8_t* data, size_t size) {
    if (data == nullptr || size == 0) return nullptr;
    // Play the song once and then stay silent; seeks also restart sample
    // playback so a jump sounds like the music at that point.
    const openmpt_module_initial_ctl ctls[] = {
        {"play.at_end", "stop"},
        {"seek.sync_samples", "1"},
        {nullptr, nullptr},
    };
    openmpt_module* module = openmpt_module_create_from_memory2(data, size, openmpt_log_func_silent,
                                                                nullptr, openmpt_error_func_ignore,
                                                                nullptr, nullptr, nullptr, ctls);
    if (module == nullptr) return nullptr;
    openmpt_module_set_repeat_count(module, 0);
    return std::unique_ptr<ModuleSource>(new ModuleSource(module));
}

ModuleSource::~ModuleSource() {
    openmpt_module_destroy(module_);
}

size_t ModuleSource::Render(float* stereo, size_t frames) {
    if (ended_) return 0;
    const size_t rendered =
        openmpt_module_read_interleaved_float_stereo(module_, kMixRate, frames, stereo);
    // A short read is the end of the song. Chunks are shorter than any row,
    // so the order noted after the previous read is the one that ended.
    if (rendered < frames) {
        ended_ = true;
    } else {
        lastOrder_ = openmpt_module_get_current_order(module_);
    }
    return rendered;
}

uint64_t ModuleSource::Position() const {
    if (ended_) return EncodePosition(lastOrder_ + 1, 0);
    return EncodePosition(openmpt_module_get_current_order(module_),
                          openmpt_module_get_current_row(module_));
}

bool ModuleSource::SetPosition(uint64_t position) {
    const int32_t order = static_cast<int32_t>(position & 0xFFFF);
    const int32_t row = static_cast<int32_t>((position >> 16) & 0xFFFF);
    if (position > 0xFFFFFFFFu || order >= openmpt_module_get_num_orders(module_)) return false;
    // A row the song never reaches is settled by libopenmpt itself.
    openmpt_module_set_position_order_row(module_, order, row);
    ended_ = false;
    lastOrder_ = openmpt_module_get_current_order(module_);
    return true;
}

uint32_t ModuleSource::EncodePosition(int32_t order, int32_t row) {
    return (static_cast<uint32_t>(order) & 0xFFFF) | ((static_cast<uint32_t>(row) & 0xFFFF) << 16);
}

}  // namespace corvale
