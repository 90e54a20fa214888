// The objects one run of the player owns, torn down in the fixed order, and
// the steps that the real-time loop, the capture loop and the restarts share.
#pragma once

#include <cstdint>

#include "app/dev_overlay.h"
#include "app/loop_range.h"
#include "app/main_window.h"
#include "app/options.h"
#include "display/display.h"
#include "music/music_player.h"
#include "script/demo_script.h"

namespace corvale {

// Everything the runner owns, torn down in the fixed order.
struct Demo {
    DemoInputHandler input;
    MainWindow window;
    Display display;
    MusicPlayer music;
    DemoScript script;
    DevOverlay overlay;  // listens to the display: goes before it
    uint32_t pass = 0;

    ~Demo();
};

// Resets the file system: the archives of the working directory (.zip, .dat,
// .pak, in that order) and the search directory "data".
void PrepareFileSystem();
// The script draws into the whole mode until its SetViewport says otherwise.
void FitViewport(Demo& demo);
// True while the window exists, the script has events left and no stop
// signal came.
bool Running(const Demo& demo);
// Renders a frame when the device can draw or waits for its reset.
void DrawIfPossible(Demo& demo);
// True when a set loop is to go back to its start: the music has reached
// its end, or the demo has ended before it (while the window lasts and no
// stop signal came).
bool LoopDue(Demo& demo, const LoopRange& loop);
// The loop of --loop-range, or none.
LoopRange OptionLoop(const Options& options);

}  // namespace corvale
