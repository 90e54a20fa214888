/*
 * Decodes music into a scratch buffer at the pace of a clock and drops it, so the source's
 * position moves without a device. CatchUp does the work on demand: the position queries, Play,
 * Seek and SetRunning call it before they report or change anything, and nothing advances between
 * calls. startNs_ and rendered_ restart together, while frames_ runs on, so the noted marks share
 * one rising scale.
 */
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
        const size_t got = source_->Render(scratch, n);
        NoteChunk(*source_, frames_ + got, got);
        if (got == 0) {
            // An ended source still uses up the time: frames_ takes the rest of the span, so it
            // keeps step with the clock.
            frames_ += target - rendered_;
            rendered_ = target;  // ended: nothing more to decode
            break;
        }
        frames_ += n;
        rendered_ += n;
    }
}

void SilentAudioOutput::SetRunning(bool running) {
    if (running == running_) return;
    // Must run before the flag changes: on a pause it decodes up to this moment, and on a resume
    // it returns at once because running_ is still false, so the paused time is not decoded.
    CatchUp();
    running_ = running;
    // Resuming continues from where the pause left the music.
    if (running_) Restart();
}

void SilentAudioOutput::Play(MusicSource* source) {
    CatchUp();  // the stopped source keeps the position it had reached
    source_ = source;
    Restart();
    if (source_ != nullptr) NoteStart(*source_, frames_, true);
}

uint64_t SilentAudioOutput::HeardPosition() {
    CatchUp();
    return source_ != nullptr ? source_->Position() : 0;
}

bool SilentAudioOutput::HeardSincePlay(int64_t& frames) {
    if (source_ == nullptr) return false;
    CatchUp();
    frames = FramesSincePlay(frames_);
    return true;
}

bool SilentAudioOutput::HeardReachedFor(const std::function<bool(uint64_t)>& reached,
                                        uint64_t& frames, int64_t& sincePlay) {
    if (source_ == nullptr) return false;
    CatchUp();
    return ReachedFor(*source_, frames_, reached, frames, sincePlay);
}

bool SilentAudioOutput::Seek(uint64_t position) {
    if (source_ == nullptr) return false;
    CatchUp();
    // A refused position leaves the clock start and the marks as they were.
    if (!source_->SetPosition(position)) return false;
    Restart();
    NoteStart(*source_, frames_, false);
    return true;
}

}  // namespace corvale
