/*
 * Mixes music into a buffer of 16-bit stereo samples as far as the caller asks, with the count of
 * rendered frames as its only time. RenderTo moves that count and notes the source's position
 * after each chunk. The Heard methods read at the same count, since no delay lies between
 * rendering and hearing. Play and Seek note a new start there.
 */
#include "music/offline_audio_output.h"

#include <algorithm>

#include "music/wav_writer.h"

namespace corvale {

uint64_t OfflineAudioOutput::HeardPosition() {
    return source_ != nullptr ? source_->Position() : 0;
}

void OfflineAudioOutput::Play(MusicSource* source) {
    source_ = source;
    if (source_ != nullptr) NoteStart(*source_, RenderedFrames(), true);
}

bool OfflineAudioOutput::HeardSincePlay(int64_t& frames) {
    if (source_ == nullptr) return false;
    frames = FramesSincePlay(RenderedFrames());
    return true;
}

bool OfflineAudioOutput::HeardReachedFor(const std::function<bool(uint64_t)>& reached,
                                         uint64_t& frames, int64_t& sincePlay) {
    return source_ != nullptr && ReachedFor(*source_, RenderedFrames(), reached, frames, sincePlay);
}

bool OfflineAudioOutput::Seek(uint64_t position) {
    if (source_ == nullptr || !source_->SetPosition(position)) return false;
    NoteStart(*source_, RenderedFrames(), false);
    return true;
}

void OfflineAudioOutput::RenderTo(uint64_t target) {
    if (target <= rendered_) return;
    const size_t first = pending_.size() / 2;
    // New frames go behind those not yet taken: with 100 frames pending and 300 to render, first
    // is 100 and the buffer grows to 800 samples.
    pending_.resize((first + static_cast<size_t>(target - rendered_)) * 2);
    for (size_t at = first; rendered_ < target;) {
        const size_t n =
            static_cast<size_t>(std::min<uint64_t>(target - rendered_, kMaxChunkFrames));
        const size_t got = MixChunk(source_, gain_, pending_.data() + at * 2, n);
        if (source_ != nullptr) NoteChunk(*source_, rendered_ + got, got);
        // The count moves by the whole chunk even when the source gave less, so time goes on after
        // the music ends.
        rendered_ += n;
        at += n;
    }
}

void OfflineAudioOutput::TakePending(std::vector<int16_t>& sound) {
    sound.swap(pending_);
    pending_.clear();
}

bool OfflineAudioOutput::WriteWav(const char* path) const {
    if (path == nullptr) return false;
    WavWriter writer;
    return writer.Create(path) == 0 && writer.Append(pending_.data(), pending_.size() / 2) == 0 &&
           writer.Close() == 0;
}

}  // namespace corvale
