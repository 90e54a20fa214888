// The arithmetic behind the position of the sound being heard, apart from
// the device so that it can be checked with tables.
//
// The output hands the device a buffer at each callback and notes, after each
// chunk it renders, the output frame reached and the source's position there
// (a mark). The frame being heard is estimated from the frames handed, the
// device's queue and the time since the latest callback; the position heard
// is that of the newest mark at or before it. Positions are looked up, never
// extrapolated: module positions jump.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace corvale {

struct AudibleClock {
    uint64_t handedFrames = 0;         // output frames handed to the device so far
    uint64_t queueFrames = 0;          // frames the device holds after a callback
    uint64_t sinceCallbackFrames = 0;  // time since the latest callback, in frames
    int64_t offsetFrames = 0;          // the sound is heard this much later (--audio-offset)
};

// The output frame being heard: handed - queue + what has played since the
// latest callback (at most the queue) - offset, within 0..handed.
uint64_t AudibleFrame(const AudibleClock& clock);

// The frames of `milliseconds` at `rate`, rounded toward zero (negative
// values stay negative).
int64_t MillisecondsToFrames(int64_t milliseconds, uint32_t rate);

// A ring of marks: {output frame, source position}, pushed in frame order.
class PositionMarks {
public:
    // About three seconds of 256-frame chunks: more than any device latency
    // plus a sensible offset.
    static constexpr size_t kCapacity = 512;

    void Reset() { count_ = 0; }
    void Push(uint64_t frame, uint64_t position);
    bool Empty() const { return count_ == 0; }
    // The position of the newest mark at or before `frame`; before every
    // mark, the oldest one's (the best known). 0 when empty.
    uint64_t PositionAt(uint64_t frame) const;

private:
    struct Mark {
        uint64_t frame;
        uint64_t position;
    };
    std::array<Mark, kCapacity> marks_{};
    size_t head_ = 0;  // index of the newest mark
    size_t count_ = 0;
};

}  // namespace corvale
