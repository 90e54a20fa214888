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

// Offline, on the capture clock (music/capture_clock.h): pass k renders the
// music up to frame k's time before the timeline update, advances the layers
// by the whole milliseconds since frame k - 1, and frame k is written after
// pass k with the sound up to frame k + 1.
// Stops at the end of the demo, after --frames frames, on a stop signal or a
// quit, or when the sink fails (stderr says why).
// With --loop-range the script restarts at the loop's start where the music
// reaches its end, and the layers' clock starts again with it: the frames
// after the jump are those from the start again.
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
    LoopRange loop_;
    uint64_t frame_ = 0;
    uint64_t loopFrame_ = 0;  // the frame the layers' clock counts from
    int status_ = 0;
};

// The sink of --video, else of --capture's PNG directory, opened; null with
// `failure` set when it cannot be.
std::unique_ptr<CaptureSink> OpenCaptureSink(const Options& options, std::string& failure);

}  // namespace corvale
