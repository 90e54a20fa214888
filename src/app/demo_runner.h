// The demo runner: start-up in a fixed order, the timed main loop, and
// shutdown in a fixed order. Also the offline capture loop and --check.
#pragma once

#include "app/capture_sink.h"
#include "app/options.h"

namespace corvale {

// Runs the demo as the options say. Returns the process exit status: 0, or
// 1 after a fatal start-up error (or a --check that found errors), or
// 128 + the signal's number when SIGINT or SIGTERM stopped it.
// A capture goes into `sink` when one is given (benchmarks), else into the
// PNG directory of --capture.
int RunDemo(const Options& options, CaptureSink* sink = nullptr);

}  // namespace corvale
