// The clock of a capture: frame k of a capture at `fps` frames a second shows
// the demo at exactly k/fps seconds. Every clock of the demo reads its time
// from these conversions, each rounding down, so none drifts from another
// over a capture of any length.
#pragma once

#include <cstdint>

namespace corvale {

// Sample frames of music that have sounded by frame `frame`: frame x 44100
// / fps, rounded down. So sample s has sounded (or, if s equals the count,
// is the one that begins) exactly when s / 44100 <= frame / fps: a row whose
// first sample is s is the position from the first frame at or after it.
// The sound of n frames is CaptureSamples(n) samples.
uint64_t CaptureSamples(uint64_t frame, uint32_t fps);

// Whole milliseconds at frame `frame`, rounded down: the clock layers
// advance by (its steps sum to it, so they never drift from k/fps).
uint64_t CaptureMilliseconds(uint64_t frame, uint32_t fps);

// frame / fps in milliseconds, as exactly as a double holds it.
double CaptureExactMs(uint64_t frame, uint32_t fps);

}  // namespace corvale
