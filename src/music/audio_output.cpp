/*
 * Turns a source's float samples into 16-bit stereo and remembers at which output frame each
 * position began. NoteStart and NoteChunk write these marks as sound is rendered; PositionAt and
 * ReachedFor look them up for the frame being heard. Both sides must count frames from the same
 * start.
 */
#include "music/audio_output.h"

#include <algorithm>
#include <cmath>

namespace corvale {

size_t AudioOutput::MixChunk(MusicSource* source, float gain, int16_t* out, size_t frames) {
    float mixed[kMaxChunkFrames * 2];
    // This cap keeps Render inside the stack buffer, so it must come first.
    frames = std::min(frames, kMaxChunkFrames);
    const size_t got = source != nullptr ? source->Render(mixed, frames) : 0;
    // Scaling by 32768 makes 16-bit input come back bit-exact at unity gain.
    for (size_t i = 0; i < got * 2; ++i) {
        const float v = std::nearbyint(mixed[i] * gain * 32768.0f);
        // A decoder's NaN must not reach the integer conversion.
        out[i] = std::isnan(v) ? 0 : static_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f));
    }
    std::fill(out + got * 2, out + frames * 2, int16_t{0});
    return got;
}

void AudioOutput::NoteStart(const MusicSource& source, uint64_t frame, bool play) {
    // A seek keeps the old marks and playFrame_, so time since play runs on.
    if (play) {
        marks_.Reset();
        playFrame_ = frame;
    }
    marks_.Push(frame, source.Position());
}

void AudioOutput::NoteChunk(const MusicSource& source, uint64_t end, size_t got) {
    // With end 1000 and got 400, a position 100 frames old began at 900; one 5000 frames old is
    // held to the chunk's start, 600.
    const uint64_t position = source.Position();
    const PositionMarks::Mark newest = marks_.Newest();
    if (!marks_.Empty() && newest.position == position) return;
    // A module's row may have begun inside the chunk.
    const uint64_t begun = end - std::min<uint64_t>(source.FramesAtPosition(), got);
    marks_.Push(std::max(begun, newest.frame), position);
}

int64_t AudioOutput::FramesSincePlay(uint64_t heard) const {
    // Signed, as heard 100 with a start at 300 must give -200.
    return static_cast<int64_t>(heard) - static_cast<int64_t>(playFrame_);
}

bool AudioOutput::ReachedFor(const MusicSource& source, uint64_t heard,
                             const std::function<bool(uint64_t)>& reached, uint64_t& frames,
                             int64_t& sincePlay) const {
    uint64_t since = 0;
    const auto after = [&source](uint64_t position, uint64_t n) {
        return source.PositionAfter(position, n);
    };
    if (!marks_.ReachedSince(heard, reached, after, since)) return false;
    frames = heard - std::min(heard, since);
    sincePlay = FramesSincePlay(heard);
    return true;
}

uint64_t AudioOutput::PositionAt(const MusicSource& source, uint64_t heard) const {
    const PositionMarks::Mark mark = marks_.MarkAt(heard);
    // A frame before its mark counts as 0 frames on, where plain unsigned subtraction would wrap.
    return source.PositionAfter(mark.position, heard - std::min(heard, mark.frame));
}

}  // namespace corvale
