#include "music/audible_position.h"

#include <algorithm>

namespace corvale {

uint64_t AudibleFrame(const AudibleClock& clock) {
    const uint64_t played = std::min(clock.sinceCallbackFrames, clock.queueFrames);
    const int64_t frame = static_cast<int64_t>(clock.handedFrames) -
                          static_cast<int64_t>(clock.queueFrames) + static_cast<int64_t>(played) -
                          clock.offsetFrames;
    return static_cast<uint64_t>(
        std::clamp<int64_t>(frame, 0, static_cast<int64_t>(clock.handedFrames)));
}

int64_t MillisecondsToFrames(int64_t milliseconds, uint32_t rate) {
    return milliseconds * static_cast<int64_t>(rate) / 1000;
}

void PositionMarks::Push(uint64_t frame, uint64_t position) {
    head_ = (head_ + 1) % kCapacity;
    marks_[head_] = {frame, position};
    count_ = std::min(count_ + 1, kCapacity);
}

uint64_t PositionMarks::PositionAt(uint64_t frame) const {
    if (count_ == 0) return 0;
    size_t index = head_;
    for (size_t i = 0; i < count_; ++i) {
        index = (head_ + kCapacity - i) % kCapacity;
        if (marks_[index].frame <= frame) break;
    }
    return marks_[index].position;
}

}  // namespace corvale
