// Our audio library: modules through libopenmpt, streams through libsndfile,
// heard through one output chosen by the music output options. One channel
// is heard at a time; playing another channel stops the one before.
#pragma once

#include <map>
#include <memory>

#include "music/audio_library.h"
#include "music/audio_output.h"

namespace corvale {

class OfflineAudioOutput;

class AudioEngine final : public AudioLibrary {
public:
    // `capture` is the output of Offline mode, owned by the caller and kept
    // (with its rendered sound) beyond this engine's life.
    AudioEngine(const MusicOutputOptions& options, OfflineAudioOutput* capture);
    ~AudioEngine() override;

    // Device mode falls back to the silent clock, with one line on stderr,
    // when no sound device opens. Any frequency is mixed at kMixRate.
    bool Init(uint32_t frequency) override;
    void Start() override;
    void Stop() override;
    void Free() override;

    AudioHandle MusicLoad(const uint8_t* data, size_t size) override;
    void MusicFree(AudioHandle music) override;
    AudioHandle StreamCreate(const uint8_t* data, size_t size) override;
    void StreamFree(AudioHandle stream) override;

    void ChannelPlay(AudioHandle channel) override;
    void ChannelStop(AudioHandle channel) override;
    uint64_t ChannelGetPosition(AudioHandle channel) override;
    void ChannelSetPosition(AudioHandle channel, uint64_t position) override;
    bool ChannelHeardFrames(AudioHandle channel, int64_t& frames) override;
    bool ChannelHeardReachedFor(AudioHandle channel, const std::function<bool(uint64_t)>& reached,
                                uint64_t& frames, int64_t& heardFrames) override;
    uint32_t ChannelGetFrequency(AudioHandle channel) override;
    uint32_t ChannelGetFlags(AudioHandle channel) override;

    // Values above 100 play at unity: the scale tops out there, and
    // amplifying would only clip.
    void SetMusicVolume(int32_t volume) override;

    // The output in use after Init (null before), for tests.
    AudioOutput* Output() const { return output_; }

private:
    struct Channel {
        std::unique_ptr<MusicSource> source;
        bool isModule = false;
    };

    AudioHandle Add(std::unique_ptr<MusicSource> source, bool isModule);
    void Release(AudioHandle handle, bool isModule);
    MusicSource* Find(AudioHandle handle) const;
    bool IsPlaying(const MusicSource* source) const;

    MusicOutputOptions options_;
    OfflineAudioOutput* capture_;
    std::unique_ptr<AudioOutput> ownedOutput_;
    AudioOutput* output_ = nullptr;
    std::map<AudioHandle, Channel> channels_;
    AudioHandle lastHandle_ = 0;
};

}  // namespace corvale
