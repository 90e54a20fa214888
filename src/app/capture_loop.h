// The offline capture loop: deterministic passes on the frame clock, each
// frame handed to a sink with the sound played during it. Like the real-time
// loop it runs in steps, one frame each.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/capture_progress.h"
#include "app/capture_sink.h"
#include "app/demo.h"
#include "app/frame_stats.h"
#include "app/main_loop.h"
#include "app/options.h"

namespace corvale {

// Offline: pass k advances exactly the milliseconds between frame k and k+1
// of the frame rate, the music is rendered up to the pass's time before the
// timeline update, and frame k is written after pass k.
// Stops at the end of the demo, after --frames frames, on a stop signal or a
// quit, or when the sink fails (stderr says why).
class CaptureLoop {
public:
    CaptureLoop(Demo& demo, const Options& options, CaptureSink& sink, FrameStats* stats);
    // Makes and hands over one frame; DONE when the capture is over.
    LoopStep Step();
    // Waits for the sink to write everything; returns the exit status.
    int Finish();

private:
    Demo& demo_;
    const Options& options_;
    CaptureSink& sink_;
    FrameStats* stats_;
    CaptureProgress progress_;
    uint64_t frame_ = 0;
    uint64_t soundDone_ = 0;
    int status_ = 0;
};

// The sink of --video, else of --capture's PNG directory, opened; null with
// `failure` set when it cannot be.
std::unique_ptr<CaptureSink> OpenCaptureSink(const Options& options, std::string& failure);

}  // namespace corvale
