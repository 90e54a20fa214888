#include "music/audio_output.h"

#include <algorithm>
#include <cmath>

namespace corvale {

void AudioOutput::MixChunk(MusicSource* source, float gain, int16_t* out, size_t frames) {
    float mixed[kMaxChunkFrames * 2];
    frames = std::min(frames, kMaxChunkFrames);
    const size_t got = source != nullptr ? source->Render(mixed, frames) : 0;
    // Scaling by 32768 makes 16-bit input come back bit-exact at unity gain.
    for (size_t i = 0; i < got * 2; ++i) {
        const float v = std::nearbyint(mixed[i] * gain * 32768.0f);
        // A decoder's NaN must not reach the integer conversion.
        out[i] = std::isnan(v) ? 0 : static_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f));
    }
    std::fill(out + got * 2, out + frames * 2, int16_t{0});
}

}  // namespace corvale
