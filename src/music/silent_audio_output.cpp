#include "music/silent_audio_output.h"

#include <algorithm>
#include <chrono>

namespace corvale {
namespace {

uint64_t SteadyNanoseconds() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

}  // namespace

SilentAudioOutput::SilentAudioOutput(std::function<uint64_t()> clock)
    : clock_(clock ? std::move(clock) : SteadyNanoseconds) {}

void SilentAudioOutput::Restart() {
    startNs_ = clock_();
    rendered_ = 0;
}

void SilentAudioOutput::CatchUp() {
    if (source_ == nullptr || !running_) return;
    const uint64_t elapsedNs = clock_() - startNs_;
    // Split the product so that even days of elapsed time cannot overflow.
    const uint64_t target =
        elapsedNs / 1000000000 * kMixRate + elapsedNs % 1000000000 * kMixRate / 1000000000;
    float scratch[kMaxChunkFrames * 2];
    while (rendered_ < target) {
        const size_t n =
            static_cast<size_t>(std::min<uint64_t>(target - rendered_, kMaxChunkFrames));
        if (source_->Render(scratch, n) == 0) {
            rendered_ = target;  // ended: nothing more to decode
            break;
        }
        rendered_ += n;
    }
}

void SilentAudioOutput::SetRunning(bool running) {
    if (running == running_) return;
    CatchUp();
    running_ = running;
    // Resuming continues from where the pause left the music.
    if (running_) Restart();
}

void SilentAudioOutput::Play(MusicSource* source) {
    CatchUp();  // the stopped source keeps the position it had reached
    source_ = source;
    Restart();
}

uint64_t SilentAudioOutput::HeardPosition() {
    CatchUp();
    return source_ != nullptr ? source_->Position() : 0;
}

bool SilentAudioOutput::Seek(uint64_t position) {
    if (source_ == nullptr) return false;
    CatchUp();
    if (!source_->SetPosition(position)) return false;
    Restart();
    return true;
}

}  // namespace corvale
