// The capture output: no device and no clock. Time moves only when the
// caller renders up to a point, so a capture run is deterministic. Only the
// sound not yet taken is kept: a capture takes each frame's sound as it
// writes the frame, so memory does not grow with the length of the run.
#pragma once

#include <vector>

#include "music/audio_output.h"

namespace corvale {

class OfflineAudioOutput final : public AudioOutput {
public:
    bool Open() override { return true; }
    // Detaches the source; the rendered sound and the clock stay.
    void Close() override { source_ = nullptr; }
    void SetRunning(bool) override {}
    void Play(MusicSource* source) override;
    MusicSource* Playing() const override { return source_; }
    // The position of the frame after the last rendered: what is heard at
    // the capture time reached.
    uint64_t HeardPosition() override;
    bool HeardSincePlay(int64_t& frames) override;
    bool HeardReachedFor(const std::function<bool(uint64_t)>& reached, uint64_t& frames,
                         int64_t& sincePlay) override;
    bool Seek(uint64_t position) override;
    void SetGain(float gain) override { gain_ = gain; }

    // Renders until `frames` frames have been rendered since this output
    // was made; fewer already rendered renders nothing.
    void RenderTo(uint64_t frames);
    // Renders up to `milliseconds` since this output was made: RenderTo
    // FramesAt(milliseconds), so any sequence of calls sums exactly.
    void RenderUntil(uint64_t milliseconds) { RenderTo(FramesAt(milliseconds)); }
    // Writes the sound not yet taken as a 16-bit stereo kMixRate WAV file;
    // false when the file cannot be written.
    bool WriteWav(const char* path) const;

    // Frames rendered since this output was made, taken or not.
    uint64_t RenderedFrames() const { return rendered_; }
    // The sound rendered and not yet taken, interleaved stereo.
    const std::vector<int16_t>& Pending() const { return pending_; }
    // Replaces `sound` with the sound not yet taken and forgets it here. The
    // buffers trade places, so a caller that hands back the same vector each
    // time makes no new allocation once both are large enough.
    void TakePending(std::vector<int16_t>& sound);

    static uint64_t FramesAt(uint64_t milliseconds) { return milliseconds * kMixRate / 1000; }

private:
    MusicSource* source_ = nullptr;
    float gain_ = 1.0f;
    uint64_t rendered_ = 0;
    std::vector<int16_t> pending_;  // interleaved stereo, not yet taken
};

}  // namespace corvale
