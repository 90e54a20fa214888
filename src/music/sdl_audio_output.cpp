#include "music/sdl_audio_output.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>

namespace corvale {
namespace {

uint64_t NowNs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// Locks the device for the scope; a closed device needs no lock.
class DeviceLock {
public:
    explicit DeviceLock(SDL_AudioDeviceID device) : device_(device) {
        if (device_ != 0) SDL_LockAudioDevice(device_);
    }
    ~DeviceLock() {
        if (device_ != 0) SDL_UnlockAudioDevice(device_);
    }
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

private:
    SDL_AudioDeviceID device_;
};

}  // namespace

SdlAudioOutput::SdlAudioOutput(int32_t offsetMs) : offsetMs_(offsetMs) {}

SdlAudioOutput::~SdlAudioOutput() {
    Close();
}

bool SdlAudioOutput::Open() {
    Close();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    subsystem_ = true;
    SDL_AudioSpec want = {};
    want.freq = static_cast<int>(MIX_RATE);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = Callback;
    want.userdata = this;
    SDL_AudioSpec have = {};
    // No changes allowed: SDL converts if the device differs, and our frame
    // arithmetic stays in MIX_RATE stereo.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        Close();
        return false;
    }
    bufferFrames_ = have.samples;
    handed_ = 0;
    lastCallbackNs_ = NowNs();
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SdlAudioOutput::Close() {
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);  // waits for the callback to finish
        device_ = 0;
    }
    if (subsystem_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystem_ = false;
    }
    source_ = nullptr;
    ResetMarks();
}

void SdlAudioOutput::SetRunning(bool running) {
    if (device_ != 0) SDL_PauseAudioDevice(device_, running ? 0 : 1);
}

void SdlAudioOutput::Callback(void* user, Uint8* stream, int bytes) {
    auto* self = static_cast<SdlAudioOutput*>(user);
    self->Fill(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(bytes) / 4);
}

void SdlAudioOutput::Fill(int16_t* out, size_t frames) {
    // SDL holds the device lock while it calls us.
    lastCallbackNs_ = NowNs();
    while (frames > 0) {
        const size_t n = std::min(frames, MAX_CHUNK_FRAMES);
        MixChunk(source_, gain_, out, n);
        handed_ += n;
        if (source_ != nullptr) PushMark(handed_, source_->Position());
        out += n * 2;
        frames -= n;
    }
}

void SdlAudioOutput::ResetMarks() {
    markHead_ = 0;
    markCount_ = 0;
}

void SdlAudioOutput::PushMark(uint64_t frame, uint64_t position) {
    markHead_ = (markHead_ + 1) % RING_SIZE;
    marks_[markHead_] = {frame, position};
    markCount_ = std::min(markCount_ + 1, RING_SIZE);
}

void SdlAudioOutput::Play(MusicSource* source) {
    DeviceLock lock(device_);
    source_ = source;
    ResetMarks();
    // What is handed from now on is the source from its current position.
    if (source_ != nullptr) PushMark(handed_, source_->Position());
}

MusicSource* SdlAudioOutput::Playing() const {
    DeviceLock lock(device_);
    return source_;
}

uint64_t SdlAudioOutput::AudibleFrameLocked() const {
    // The device holds about one buffer; what was handed before the latest
    // callback has been playing since then.
    const uint64_t sinceNs = NowNs() - lastCallbackNs_;
    const uint64_t played = std::min<uint64_t>(sinceNs * MIX_RATE / 1000000000, bufferFrames_);
    int64_t frame = static_cast<int64_t>(handed_) - bufferFrames_ + static_cast<int64_t>(played);
    frame -= static_cast<int64_t>(offsetMs_) * MIX_RATE / 1000;
    return static_cast<uint64_t>(std::clamp<int64_t>(frame, 0, static_cast<int64_t>(handed_)));
}

uint64_t SdlAudioOutput::HeardFrame() {
    DeviceLock lock(device_);
    return AudibleFrameLocked();
}

uint64_t SdlAudioOutput::HeardPosition() {
    DeviceLock lock(device_);
    if (source_ == nullptr || markCount_ == 0) return 0;
    const uint64_t frame = AudibleFrameLocked();
    // Newest mark at or before the audible frame; before the oldest mark
    // the oldest one is the best we know.
    size_t index = markHead_;
    for (size_t i = 0; i < markCount_; ++i) {
        index = (markHead_ + RING_SIZE - i) % RING_SIZE;
        if (marks_[index].frame <= frame) break;
    }
    return marks_[index].position;
}

bool SdlAudioOutput::Seek(uint64_t position) {
    DeviceLock lock(device_);
    if (source_ == nullptr || !source_->SetPosition(position)) return false;
    ResetMarks();
    PushMark(handed_, source_->Position());
    return true;
}

void SdlAudioOutput::SetGain(float gain) {
    DeviceLock lock(device_);
    gain_ = gain;
}

}  // namespace corvale
