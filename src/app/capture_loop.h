// The offline capture loop: deterministic passes on the frame clock, each
// frame handed to a sink with the sound played during it.
#pragma once

#include "app/capture_sink.h"
#include "app/demo.h"
#include "app/frame_stats.h"
#include "app/options.h"

namespace corvale {

// Offline: pass k advances exactly the milliseconds between frame k and k+1
// of the frame rate, the music is rendered up to the pass's time before the
// timeline update, and frame k is written after pass k.
// Stops at the end of the demo, after --frames frames, on a stop signal or a
// quit, or when the sink fails (stderr says why). Returns the exit status.
int CaptureLoop(Demo& demo, const Options& options, CaptureSink& sink, FrameStats* stats);
// The same into the PNG directory of --capture.
int CaptureLoop(Demo& demo, const Options& options, FrameStats* stats);

}  // namespace corvale
