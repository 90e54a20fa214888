// The real-time main loop: timed passes, drawing, input, and the authoring
// loop's reloads and steps.
#pragma once

#include "app/demo.h"
#include "app/frame_stats.h"
#include "app/options.h"

namespace corvale {

// Runs passes until the demo ends, the window goes or the user quits.
void MainLoop(Demo& demo, const Options& options, FrameStats* stats);

}  // namespace corvale
