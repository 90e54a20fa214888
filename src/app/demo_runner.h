// The demo runner: start-up in a fixed order, the timed main loop or the
// offline capture loop, and shutdown in a fixed order. Also --check and
// --music-info.
#pragma once

#include <memory>

#include "app/capture_sink.h"
#include "app/main_loop.h"
#include "app/options.h"

namespace corvale {

struct Demo;
class FrameStats;
class CaptureLoop;

// One run, in steps: Start, Step until DONE, Finish. The native player
// drives it to the end in RunDemo; a web page calls Step once per animation
// frame.
class DemoRun {
public:
    // A capture goes into `sink` when one is given (benchmarks, the web
    // page), else into the PNG directory of --capture or the video of --video.
    explicit DemoRun(const Options& options, CaptureSink* sink = nullptr);
    ~DemoRun();
    DemoRun(const DemoRun&) = delete;
    DemoRun& operator=(const DemoRun&) = delete;

    // Starts up. False when the run is already over (a --check, --music-info,
    // or a start-up failure): Finish gives its status.
    bool Start();
    // One pass of the main loop, or one frame of a capture.
    LoopStep Step();
    // Ends the loop (a capture finishes its sink) and returns the status
    // Finish will return, but keeps the window and the demo: the last frame
    // stays on show (a web page's canvas) until Finish.
    int EndLoop();
    // Shuts down in the fixed order. Returns the process exit status: 0, or
    // 1 after a fatal start-up error (or a --check that found errors), or
    // 128 + the signal's number when SIGINT or SIGTERM stopped it.
    int Finish();

    // The objects of the run, while it runs.
    Demo* Objects() { return demo_.get(); }

private:
    bool Prepare();

    Options options_;
    CaptureSink* givenSink_;
    std::unique_ptr<CaptureSink> ownSink_;
    std::unique_ptr<FrameStats> stats_;
    std::unique_ptr<Demo> demo_;
    std::unique_ptr<MainLoop> mainLoop_;
    std::unique_ptr<CaptureLoop> captureLoop_;
    int status_ = 0;
    bool sdlStarted_ = false;
    bool loopEnded_ = false;
    bool finished_ = false;
};

// Runs the demo as the options say, to its end. Returns DemoRun's status.
int RunDemo(const Options& options, CaptureSink* sink = nullptr);

}  // namespace corvale
