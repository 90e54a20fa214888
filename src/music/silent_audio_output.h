// The output without a sound device: the music is decoded and thrown away
// in step with a real-time clock, so positions advance exactly as if it
// were heard and the demo keeps its timing.
#pragma once

#include <functional>

#include "music/audio_output.h"

namespace corvale {

class SilentAudioOutput final : public AudioOutput {
public:
    // Reads the time in nanoseconds from `clock`; the default is the
    // monotonic system clock. Tests pass their own.
    explicit SilentAudioOutput(std::function<uint64_t()> clock = {});

    bool Open() override { return true; }
    void Close() override { Play(nullptr); }
    // A paused output holds the music where it is.
    void SetRunning(bool running) override;
    void Play(MusicSource* source) override;
    MusicSource* Playing() const override { return source_; }
    uint64_t HeardPosition() override;
    bool HeardSincePlay(int64_t& frames) override;
    bool HeardReachedFor(const std::function<bool(uint64_t)>& reached, uint64_t& frames,
                         int64_t& sincePlay) override;
    bool Seek(uint64_t position) override;
    void SetGain(float) override {}

private:
    // Decodes (and discards) up to the clock's present.
    void CatchUp();
    void Restart();

    std::function<uint64_t()> clock_;
    MusicSource* source_ = nullptr;
    bool running_ = true;
    uint64_t startNs_ = 0;   // clock reading when the source last (re)started
    uint64_t rendered_ = 0;  // frames decoded since then
    uint64_t frames_ = 0;    // output frames since this output was made
};

}  // namespace corvale
