#include "music/module_source.h"

#include <libopenmpt/libopenmpt.h>

#include <algorithm>

namespace corvale {

std::unique_ptr<ModuleSource> ModuleSource::Create(const uint8_t* data, size_t size,
                                                   size_t probeFrames) {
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
    std::unique_ptr<ModuleSource> source(
        new ModuleSource(module, std::clamp<size_t>(probeFrames, 1, kMaxChunkFrames)));
    source->noted_ = source->PlayerPosition();
    source->ReadAhead();
    return source;
}

ModuleSource::~ModuleSource() {
    openmpt_module_destroy(module_);
}

uint32_t ModuleSource::PlayerPosition() const {
    return EncodePosition(openmpt_module_get_current_order(module_),
                          openmpt_module_get_current_row(module_));
}

size_t ModuleSource::Read(float* stereo, size_t frames) {
    size_t done = 0;
    while (done < frames && !ended_) {
        const size_t want = std::min(probeFrames_, frames - done);
        const size_t got = openmpt_module_read_interleaved_float_stereo(module_, kMixRate, want,
                                                                        stereo + done * 2);
        read_ += got;
        done += got;
        // A short read is the end of the song. Probes are shorter than any
        // row, so the order noted after the previous read is the one that
        // ended.
        if (got < want) {
            ended_ = true;
            break;
        }
        lastOrder_ = openmpt_module_get_current_order(module_);
        // The module player's position is that of the last frame read: a
        // new one began at most a probe before it.
        const uint32_t position = PlayerPosition();
        if (position != noted_) {
            noted_ = position;
            notedFrom_ = read_ - 1;
        }
    }
    return done;
}

void ModuleSource::ReadAhead() {
    haveAhead_ = Read(ahead_, 1) == 1;
}

size_t ModuleSource::Render(float* stereo, size_t frames) {
    if (frames == 0 || !haveAhead_) return 0;
    stereo[0] = ahead_[0];
    stereo[1] = ahead_[1];
    haveAhead_ = false;
    const size_t done = 1 + Read(stereo + 2, frames - 1);
    if (done == frames) ReadAhead();
    return done;
}

uint64_t ModuleSource::Position() const {
    if (ended_ && !haveAhead_) return EncodePosition(lastOrder_ + 1, 0);
    return noted_;
}

uint64_t ModuleSource::FramesAtPosition() const {
    // Frames handed out so far, and the first of them at the position.
    const uint64_t handed = read_ - (haveAhead_ ? 1 : 0);
    if (!haveAhead_) return 0;  // the end begins after the last frame
    return handed - std::min(handed, notedFrom_);
}

bool ModuleSource::SetPosition(uint64_t position) {
    const int32_t order = static_cast<int32_t>(position & 0xFFFF);
    const int32_t row = static_cast<int32_t>((position >> 16) & 0xFFFF);
    if (position > 0xFFFFFFFFu || order >= openmpt_module_get_num_orders(module_)) return false;
    // A row the song never reaches is settled by libopenmpt itself. The frame
    // read ahead belonged to the old position: it is dropped.
    openmpt_module_set_position_order_row(module_, order, row);
    ended_ = false;
    lastOrder_ = openmpt_module_get_current_order(module_);
    noted_ = PlayerPosition();
    notedFrom_ = read_;
    ReadAhead();
    return true;
}

uint32_t ModuleSource::EncodePosition(int32_t order, int32_t row) {
    return (static_cast<uint32_t>(order) & 0xFFFF) | ((static_cast<uint32_t>(row) & 0xFFFF) << 16);
}

}  // namespace corvale
