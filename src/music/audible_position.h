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
#include <functional>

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
    uint64_t PositionAt(uint64_t frame) const { return MarkAt(frame).position; }

    struct Mark {
        uint64_t frame;
        uint64_t position;
    };
    // The newest mark at or before `frame` (before every mark, the oldest);
    // {0, 0} when empty.
    Mark MarkAt(uint64_t frame) const;
    // The newest mark; {0, 0} when empty.
    Mark Newest() const { return count_ != 0 ? marks_[head_] : Mark{0, 0}; }

    // `after(position, n)`: the position n frames after a mark's when nothing
    // jumps in between (a stream moves on, a module stays).
    using After = std::function<uint64_t(uint64_t position, uint64_t frames)>;
    // The first frame from which on, up to `frame`, every position heard
    // satisfies `reached`: found back through the marks, and between two
    // marks through `after`. False when the position at `frame` does not
    // satisfy it. When every mark kept does, the oldest mark's frame.
    bool ReachedSince(uint64_t frame, const std::function<bool(uint64_t)>& reached,
                      const After& after, uint64_t& since) const;

private:
    // The i-th newest mark (0: the newest); i < count_.
    const Mark& FromNewest(size_t i) const { return marks_[(head_ + kCapacity - i) % kCapacity]; }
    // How many marks are newer than the newest one at or before `frame`.
    size_t NewerThan(uint64_t frame) const;
    std::array<Mark, kCapacity> marks_{};
    size_t head_ = 0;  // index of the newest mark
    size_t count_ = 0;
};

}  // namespace corvale
