#include "music/capture_clock.h"

#include "music/music_source.h"

namespace corvale {

// Frame numbers stay far below 2^64 / 44100 (13,000 years at 1000 fps).

uint64_t CaptureSamples(uint64_t frame, uint32_t fps) {
    return fps == 0 ? 0 : frame * kMixRate / fps;
}

uint64_t CaptureMilliseconds(uint64_t frame, uint32_t fps) {
    return fps == 0 ? 0 : frame * 1000 / fps;
}

double CaptureExactMs(uint64_t frame, uint32_t fps) {
    return fps == 0 ? 0.0 : static_cast<double>(frame) * 1000.0 / fps;
}

}  // namespace corvale
