// The offline capture loop: deterministic passes on the frame clock, each
// frame written as a PNG, the soundtrack as a WAV file.
#pragma once

#include "app/demo.h"
#include "app/frame_stats.h"
#include "app/options.h"

namespace corvale {

// Offline: pass k advances exactly the milliseconds between frame k and k+1
// of the frame rate, the music is rendered up to the pass's time before the
// timeline update, and frame k is written after pass k.
// Returns the exit status.
int CaptureLoop(Demo& demo, const Options& options, FrameStats* stats);

}  // namespace corvale
