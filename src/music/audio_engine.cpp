/*
 * Keeps the loaded sources in a map keyed by handle and steers one output among them. Calls about
 * a channel first turn the handle into a source, then go to the output if that source is the one
 * playing, or to the source itself if not. The output in use is reached through output_, which
 * points either into ownedOutput_ or at the caller's capture_. Init has to come before loading,
 * since no handle is given out while output_ is null.
 */
#include "music/audio_engine.h"

#include <algorithm>
#include <cstdio>

#include "music/module_source.h"
#include "music/offline_audio_output.h"
#include "music/sdl_audio_output.h"
#include "music/silent_audio_output.h"
#include "music/stream_source.h"

namespace corvale {

AudioEngine::AudioEngine(const MusicOutputOptions& options, OfflineAudioOutput* capture)
    : options_(options), capture_(capture) {}

AudioEngine::~AudioEngine() {
    Free();
}

bool AudioEngine::Init(uint32_t) {
    // A second Init starts over: all earlier channels are dropped, while lastHandle_ keeps
    // counting, so new handles do not begin again at 1.
    Free();
    switch (options_.mode) {
        case MusicOutputMode::Offline:
            if (capture_ == nullptr) return false;
            // The capture output is only borrowed. ownedOutput_ stays empty, so Free closes the
            // output but does not destroy it.
            output_ = capture_;
            output_->SetGain(1.0f);
            return true;
        case MusicOutputMode::Device: {
            auto device = std::make_unique<SdlAudioOutput>(options_.audioOffsetMs);
            if (device->Open()) {
                ownedOutput_ = std::move(device);
                break;
            }
            std::fprintf(stderr, "corvale: no audio device, the music plays silently\n");
            ownedOutput_ = std::make_unique<SilentAudioOutput>();
            break;
        }
        case MusicOutputMode::Silent:
            ownedOutput_ = std::make_unique<SilentAudioOutput>();
            break;
    }
    ownedOutput_->Open();
    output_ = ownedOutput_.get();
    output_->SetGain(1.0f);  // a fresh library plays at full volume
    return true;
}

void AudioEngine::Start() {
    if (output_ != nullptr) output_->SetRunning(true);
}

void AudioEngine::Stop() {
    if (output_ != nullptr) output_->SetRunning(false);
}

void AudioEngine::Free() {
    // The output lets go of every source before the sources go.
    if (output_ != nullptr) output_->Close();
    ownedOutput_.reset();
    // With the pointer cleared, a second Free, such as the destructor's after an explicit one,
    // skips Close.
    output_ = nullptr;
    channels_.clear();
}

AudioHandle AudioEngine::Add(std::unique_ptr<MusicSource> source, bool isModule) {
    if (!source) return 0;
    // The counter may wrap: after 4294967295 it becomes 0, which means "none", so the loop goes on
    // to 1, and past 1 if that channel is still loaded.
    do {
        ++lastHandle_;
    } while (lastHandle_ == 0 || channels_.count(lastHandle_) != 0);
    channels_[lastHandle_] = Channel{std::move(source), isModule};
    return lastHandle_;
}

void AudioEngine::Release(AudioHandle handle, bool isModule) {
    auto it = channels_.find(handle);
    // The kind has to match too, so MusicFree given a stream's handle leaves the stream alone.
    if (it == channels_.end() || it->second.isModule != isModule) return;
    // The output holds a plain pointer to the source, so it must be switched to silence before the
    // erase destroys it.
    if (IsPlaying(it->second.source.get())) output_->Play(nullptr);
    channels_.erase(it);
}

MusicSource* AudioEngine::Find(AudioHandle handle) const {
    auto it = channels_.find(handle);
    return it != channels_.end() ? it->second.source.get() : nullptr;
}

bool AudioEngine::IsPlaying(const MusicSource* source) const {
    // An unknown handle arrives here as null, and so does an idle output's Playing(). Without the
    // null test the two would compare equal and count as playing.
    return output_ != nullptr && source != nullptr && output_->Playing() == source;
}

AudioHandle AudioEngine::MusicLoad(const uint8_t* data, size_t size) {
    if (output_ == nullptr) return 0;
    // A capture notes every row's first frame exactly; the cost of reading
    // frame by frame does not matter offline.
    const size_t probe = options_.mode == MusicOutputMode::Offline ? 1 : kRowProbeFrames;
    return Add(ModuleSource::Create(data, size, probe), true);
}

void AudioEngine::MusicFree(AudioHandle music) {
    Release(music, true);
}

AudioHandle AudioEngine::StreamCreate(const uint8_t* data, size_t size) {
    if (output_ == nullptr) return 0;
    return Add(StreamSource::Create(data, size), false);
}

void AudioEngine::StreamFree(AudioHandle stream) {
    Release(stream, false);
}

void AudioEngine::ChannelPlay(AudioHandle channel) {
    MusicSource* source = Find(channel);
    // A channel already being heard is left as it is, so its count of heard frames does not begin
    // again.
    if (source != nullptr && !IsPlaying(source)) output_->Play(source);
}

void AudioEngine::ChannelStop(AudioHandle channel) {
    // Only the channel being heard is silenced. It stays in the map, so its handle can be played
    // again.
    if (IsPlaying(Find(channel))) output_->Play(nullptr);
}

uint64_t AudioEngine::ChannelGetPosition(AudioHandle channel) {
    MusicSource* source = Find(channel);
    if (source == nullptr) return 0;
    return IsPlaying(source) ? output_->HeardPosition() : source->Position();
}

void AudioEngine::ChannelSetPosition(AudioHandle channel, uint64_t position) {
    MusicSource* source = Find(channel);
    if (source == nullptr) return;
    if (IsPlaying(source)) {
        // A playing source is moved through the output, which also keeps the marks that heard
        // positions are read from.
        output_->Seek(position);
    } else {
        source->SetPosition(position);
    }
}

bool AudioEngine::ChannelHeardFrames(AudioHandle channel, int64_t& frames) {
    // IsPlaying is true only with an output present, so the call after it needs no null check of
    // its own.
    return IsPlaying(Find(channel)) && output_->HeardSincePlay(frames);
}

bool AudioEngine::ChannelHeardReachedFor(AudioHandle channel,
                                         const std::function<bool(uint64_t)>& reached,
                                         uint64_t& frames, int64_t& heardFrames) {
    return IsPlaying(Find(channel)) && output_->HeardReachedFor(reached, frames, heardFrames);
}

uint32_t AudioEngine::ChannelGetFrequency(AudioHandle channel) {
    MusicSource* source = Find(channel);
    return source != nullptr ? source->Frequency() : 0;
}

uint32_t AudioEngine::ChannelGetFlags(AudioHandle channel) {
    MusicSource* source = Find(channel);
    return source != nullptr ? source->Flags() : 0;
}

void AudioEngine::SetMusicVolume(int32_t volume) {
    // 50 gives a gain of 0.5, 150 gives 1 and -5 gives 0. A volume set before Init is lost, as
    // Init sets full gain.
    if (output_ != nullptr)
        output_->SetGain(static_cast<float>(std::clamp(volume, 0, 100)) / 100.0f);
}

}  // namespace corvale
