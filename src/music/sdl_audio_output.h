// The sound device through SDL2 audio in callback mode. The callback runs on
// SDL's audio thread and renders in chunks of kMaxChunkFrames, noting after
// each chunk the output frame reached and the source's position there. The
// main thread estimates the frame being heard and looks its position up in
// those notes: module positions jump, so they are never extrapolated.
//
// Everything the callback touches is guarded by SDL's device lock.
#pragma once

#include <SDL2/SDL_audio.h>

#include "music/audible_position.h"
#include "music/audio_output.h"

namespace corvale {

class SdlAudioOutput final : public AudioOutput {
public:
    // `offsetMs` > 0: the sound reaches the listener that much later than
    // the device buffer alone accounts for.
    explicit SdlAudioOutput(int32_t offsetMs);
    ~SdlAudioOutput() override;

    // Opens the default device at kMixRate, 16-bit stereo, running.
    bool Open() override;
    void Close() override;
    void SetRunning(bool running) override;
    void Play(MusicSource* source) override;
    MusicSource* Playing() const override;
    uint64_t HeardPosition() override;
    bool HeardSincePlay(int64_t& frames) override;
    bool HeardReachedFor(const std::function<bool(uint64_t)>& reached, uint64_t& frames,
                         int64_t& sincePlay) override;
    bool Seek(uint64_t position) override;
    void SetGain(float gain) override;

    // The frame being heard, in output frames since Open (for tests).
    uint64_t HeardFrame();

private:
    static void Callback(void* user, Uint8* stream, int bytes);
    void Fill(int16_t* out, size_t frames);
    // Locked: the estimated audible frame.
    uint64_t AudibleFrameLocked() const;

    SDL_AudioDeviceID device_ = 0;
    bool subsystem_ = false;
    int32_t offsetMs_;
    uint32_t bufferFrames_ = 0;

    // Shared with the callback, as are the marks (in output frames handed).
    MusicSource* source_ = nullptr;
    float gain_ = 1.0f;
    uint64_t handed_ = 0;  // frames handed to SDL so far
    uint64_t lastCallbackNs_ = 0;
};

}  // namespace corvale
