#include "music/sdl_audio_output.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#endif

namespace corvale {
namespace {

#if defined(__EMSCRIPTEN__)
// In a web page SDL plays through a Web Audio context, which adds its own
// latency after the buffer SDL holds: the sound is heard that much later.
// clang-format off
EM_JS(double, WebAudioLatencySeconds, (), {
    const sdl = Module["SDL2"];
    const context = sdl && sdl.audioContext;
    if (!context) return 0;
    return (context.outputLatency || 0) + (context.baseLatency || 0);
});
// clang-format on

int64_t OutputLatencyFrames() {
    return static_cast<int64_t>(WebAudioLatencySeconds() * kMixRate);
}
#else
// ALSA and PulseAudio report nothing SDL passes on; --audio-offset covers it.
int64_t OutputLatencyFrames() {
    return 0;
}
#endif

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
    want.freq = static_cast<int>(kMixRate);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = Callback;
    want.userdata = this;
    SDL_AudioSpec have = {};
    // No changes allowed: SDL converts if the device differs, and our frame
    // arithmetic stays in kMixRate stereo.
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
    marks_.Reset();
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
        const size_t n = std::min(frames, kMaxChunkFrames);
        const size_t got = MixChunk(source_, gain_, out, n);
        if (source_ != nullptr) NoteChunk(*source_, handed_ + got, got);
        handed_ += n;
        out += n * 2;
        frames -= n;
    }
}

void SdlAudioOutput::Play(MusicSource* source) {
    DeviceLock lock(device_);
    source_ = source;
    marks_.Reset();
    // What is handed from now on is the source from its current position.
    if (source_ != nullptr) NoteStart(*source_, handed_, true);
}

MusicSource* SdlAudioOutput::Playing() const {
    DeviceLock lock(device_);
    return source_;
}

uint64_t SdlAudioOutput::AudibleFrameLocked() const {
    // The device holds about one buffer; what was handed before the latest
    // callback has been playing since then.
    AudibleClock clock;
    clock.handedFrames = handed_;
    clock.queueFrames = bufferFrames_;
    // More than a second without a callback is a stalled device: the queue
    // has played out long before, and the product stays far from overflow.
    const uint64_t sinceNs = std::min<uint64_t>(NowNs() - lastCallbackNs_, 1000000000);
    clock.sinceCallbackFrames = sinceNs * kMixRate / 1000000000;
    clock.offsetFrames = MillisecondsToFrames(offsetMs_, kMixRate) + OutputLatencyFrames();
    return AudibleFrame(clock);
}

uint64_t SdlAudioOutput::HeardFrame() {
    DeviceLock lock(device_);
    return AudibleFrameLocked();
}

uint64_t SdlAudioOutput::HeardPosition() {
    DeviceLock lock(device_);
    if (source_ == nullptr) return 0;
    return PositionAt(*source_, AudibleFrameLocked());
}

bool SdlAudioOutput::HeardSincePlay(int64_t& frames) {
    DeviceLock lock(device_);
    if (source_ == nullptr) return false;
    frames = FramesSincePlay(AudibleFrameLocked());
    return true;
}

bool SdlAudioOutput::HeardReachedFor(const std::function<bool(uint64_t)>& reached, uint64_t& frames,
                                     int64_t& sincePlay) {
    DeviceLock lock(device_);
    return source_ != nullptr &&
           ReachedFor(*source_, AudibleFrameLocked(), reached, frames, sincePlay);
}

bool SdlAudioOutput::Seek(uint64_t position) {
    DeviceLock lock(device_);
    if (source_ == nullptr || !source_->SetPosition(position)) return false;
    // The sound already handed to the device still plays the old position:
    // its marks stay, and the new position counts from the frames handed
    // from now on.
    NoteStart(*source_, handed_, false);
    return true;
}

void SdlAudioOutput::SetGain(float gain) {
    DeviceLock lock(device_);
    gain_ = gain;
}

}  // namespace corvale
