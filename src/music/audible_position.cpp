/*
 * Estimates which output frame is sounding and finds the source position that belongs to it.
 * AudibleFrame turns the clock's counters into a frame, and PositionMarks keeps the newest 512
 * marks, overwriting the oldest. Lookups and ReachedSince both start from NewerThan's backward
 * search, which relies on marks being pushed in frame order.
 */
#include "music/audible_position.h"

#include <algorithm>

namespace corvale {

uint64_t AudibleFrame(const AudibleClock& clock) {
    const uint64_t played = std::min(clock.sinceCallbackFrames, clock.queueFrames);
    // Signed, because a large queue or offset can push the result below zero before the clamp.
    // With 4800 handed, 1024 queued, 300 since the callback and no offset, frame 4076 is heard.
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

size_t PositionMarks::NewerThan(uint64_t frame) const {
    size_t i = 0;
    while (i + 1 < count_ && FromNewest(i).frame > frame) ++i;
    return i;
}

PositionMarks::Mark PositionMarks::MarkAt(uint64_t frame) const {
    return count_ != 0 ? FromNewest(NewerThan(frame)) : Mark{0, 0};
}

bool PositionMarks::ReachedSince(uint64_t frame, const std::function<bool(uint64_t)>& reached,
                                 const After& after, uint64_t& since) const {
    if (count_ == 0) return false;
    size_t i = NewerThan(frame);
    // The stretch from mark i up to `frame`, then each older stretch.
    Mark newer = {frame,
                  after(FromNewest(i).position, frame - std::min(frame, FromNewest(i).frame))};
    if (!reached(newer.position)) return false;
    for (; i < count_; ++i) {
        const Mark& mark = FromNewest(i);
        const uint64_t span = newer.frame - std::min(newer.frame, mark.frame);
        if (!reached(mark.position)) {
            // Reached somewhere after the mark: the first frame of the stretch
            // whose position does (the stretch's positions only grow).
            uint64_t low = 1, high = span;
            // If `mark` is at frame 1000, position 50, and `after` adds n, a target of 53 ends at
            // 3 and gives 1003. When only a jump reaches the target, the search ends at span, the
            // newer mark's frame.
            while (low < high) {
                const uint64_t middle = low + (high - low) / 2;
                if (reached(after(mark.position, middle))) {
                    high = middle;
                } else {
                    low = middle + 1;
                }
            }
            since = mark.frame + high;
            return true;
        }
        newer = mark;
    }
    since = newer.frame;
    return true;
}

}  // namespace corvale
