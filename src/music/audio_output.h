// Where the mixed music goes: a sound device, a silent real-time clock, or
// an offline renderer for capture. An output plays at most one source at a
// time, at kMixRate, 16-bit stereo, and tells the position of the sound that
// is being heard (not of the decoder, which may run ahead).
#pragma once

#include <cstdint>
#include <functional>

#include "music/audible_position.h"
#include "music/music_source.h"

namespace corvale {

enum class MusicOutputMode {
    Device,   // the default sound device; the silent clock when there is none
    Silent,   // the silent clock on purpose (--mute)
    Offline,  // no clock: the caller renders explicitly (--capture)
};

struct MusicOutputOptions {
    MusicOutputMode mode = MusicOutputMode::Device;
    // Device mode only: the sound is heard this much later (negative: earlier).
    int32_t audioOffsetMs = 0;
};

class AudioOutput {
public:
    virtual ~AudioOutput() = default;

    // False when the output cannot run (no device).
    virtual bool Open() = 0;
    // Stops playing and releases the device; safe twice.
    virtual void Close() = 0;
    // Starts or pauses the output as a whole.
    virtual void SetRunning(bool running) = 0;
    // Makes `source` the one heard from now on, from its current position;
    // null plays silence. The caller keeps the source alive until it is
    // replaced or the output is closed.
    virtual void Play(MusicSource* source) = 0;
    virtual MusicSource* Playing() const = 0;
    // Position of the playing source as heard; 0 when none plays.
    virtual uint64_t HeardPosition() = 0;
    // Frames of the playing source heard since Play made it the one heard:
    // the frame being heard less the frame it started at, so negative while
    // its first frame is still on its way to the listener. False when none
    // plays.
    virtual bool HeardSincePlay(int64_t& frames) = 0;
    // How many frames ago the sound heard began to play positions for which
    // `reached` holds, all of them since (as noted after each chunk, back to
    // the start of play), and HeardSincePlay at the same moment. False when
    // the position heard now does not hold it, or none plays.
    virtual bool HeardReachedFor(const std::function<bool(uint64_t)>& reached, uint64_t& frames,
                                 int64_t& sincePlay) = 0;
    // Seeks the playing source; false leaves it where it was.
    virtual bool Seek(uint64_t position) = 0;
    // Linear gain applied to everything played, 1 = unity.
    virtual void SetGain(float gain) = 0;

protected:
    // Renders `frames` (at most kMaxChunkFrames) of `source` (null: none)
    // at `gain` as 16-bit stereo; silence where the source has ended.
    // Returns the frames the source gave.
    static size_t MixChunk(MusicSource* source, float gain, int16_t* out, size_t frames);

    // Every output notes, in output frames counted from its start, where the
    // playing source's positions begin: `source` starts playing (or has
    // moved) at `frame`...
    void NoteStart(const MusicSource& source, uint64_t frame, bool play);
    // ... and has rendered `got` frames ending at `end`.
    void NoteChunk(const MusicSource& source, uint64_t end, size_t got);
    // HeardSincePlay and HeardReachedFor for the frame being heard.
    int64_t FramesSincePlay(uint64_t heard) const;
    bool ReachedFor(const MusicSource& source, uint64_t heard,
                    const std::function<bool(uint64_t)>& reached, uint64_t& frames,
                    int64_t& sincePlay) const;
    // The position at `heard`: the mark's, moved on as the source moves.
    uint64_t PositionAt(const MusicSource& source, uint64_t heard) const;

    PositionMarks marks_;
    uint64_t playFrame_ = 0;  // the frame the playing source started at
};

}  // namespace corvale
