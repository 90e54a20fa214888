// The real-time main loop: timed passes, drawing, input, and the authoring
// loop's reloads and steps. It runs as a sequence of steps, so that a caller
// which must not block (a web page's animation frames) can drive it as well
// as the native loop that sleeps between them.
#pragma once

#include <cstdint>

#include "app/demo.h"
#include "app/frame_stats.h"
#include "app/music_hold.h"
#include "app/options.h"
#include "app/script_restart.h"

namespace corvale {

// The shortest time between two real-time passes; also how long to sleep
// after a WAIT.
constexpr uint32_t kLoopWaitMs = 2;

enum class LoopStep {
    PASS,  // a pass ran (or the held last frame was shown again)
    WAIT,  // too soon for the next pass: call again after a short sleep
    DONE,  // the demo ended, the window went or the user quit
};

class MainLoop {
public:
    MainLoop(Demo& demo, const Options& options, FrameStats* stats);
    ~MainLoop();
    MainLoop(const MainLoop&) = delete;
    MainLoop& operator=(const MainLoop&) = delete;
    // Runs at most one pass.
    LoopStep Step();

private:
    bool Restart(int32_t major, int32_t minor, bool keepPause = false);
    bool Begin();
    LoopStep Pass(uint32_t now);
    void TakeLoopKey();

    Demo& demo_;
    const Options& options_;
    FrameStats* stats_;
    FileWatch watch_;
    MusicHold hold_;
    LoopRange loop_;
    uint32_t last_ = 0;
    uint32_t lastPoll_ = 0;
    bool begun_ = false;
    bool holding_ = false;
};

}  // namespace corvale
