// A decoder of one piece of music, rendered at the mixing rate as stereo
// floats, with its playback position in the encoding the player reads:
// modules report (order, row), streams the byte offset in their decoded PCM.
//
// Sources are driven by one output at a time; they are not thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvale {

// Every output mixes at this rate, stereo.
constexpr uint32_t kMixRate = 44100;
// Upper bound of one render call, so that positions are sampled finely.
constexpr size_t kMaxChunkFrames = 256;

class MusicSource {
public:
    virtual ~MusicSource() = default;

    // Writes up to `frames` interleaved stereo frames at kMixRate; returns
    // how many were written, fewer (down to 0) once the music has ended.
    virtual size_t Render(float* stereo, size_t frames) = 0;
    // The position of the next frame to render (the frame after the last
    // rendered), in the source's encoding: for a module, the row whose first
    // frame is at or before it, so a row that begins exactly where rendering
    // stopped is already the position.
    virtual uint64_t Position() const = 0;
    // How many of the frames rendered last, counting back from the newest,
    // already belong to Position(): 0 when it begins with the next frame.
    // Streams move on with every frame: always 0.
    virtual uint64_t FramesAtPosition() const { return 0; }
    // The position `frames` output frames after `position` when nothing
    // jumps in between: a stream's moves on with the frames; a module's
    // changes only where a row begins, which only rendering tells.
    virtual uint64_t PositionAfter(uint64_t position, uint64_t /*frames*/) const {
        return position;
    }
    // Moves playback; false when `position` is out of range and ignored.
    virtual bool SetPosition(uint64_t position) = 0;
    // Sample rate of the decoded data in Hz.
    virtual uint32_t Frequency() const = 0;
    // CHANNEL_MONO / CHANNEL_8BITS as the audio library reports them.
    virtual uint32_t Flags() const = 0;
};

}  // namespace corvale
