// The real-time main loop.
#include "app/main_loop.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/music_hold.h"
#include "app/platform.h"
#include "app/script_restart.h"
#include "app/stop_signal.h"
#include "resources/file_system.h"

namespace corvale {

namespace {
constexpr uint32_t kMinimumStepMs = 2;
// While --watch holds an ended demo: how long each idle pass sleeps.
constexpr uint32_t kHoldStepMs = 20;

void SayHolding(const Options& options) {
    std::fprintf(stderr, "corvale: the demo has ended; holding the last frame until %s changes\n",
                 options.scriptName.c_str());
}
}  // namespace

void MainLoop(Demo& demo, const Options& options, FrameStats* stats) {
    FileWatch watch(options.watch ? LooseScriptPath(options) : std::string());
    if (options.watch && !watch.Active()) {
        std::fprintf(stderr, "corvale: --watch: %s is not a loose file under %s; not watching\n",
                     options.scriptName.c_str(), FileSystem::SearchDirectory());
    }
    MusicHold hold;
    if (options.dev) {
        demo.input.steppingKeys = true;
        demo.script.onOverlay = [&demo](RenderContext& context) {
            const DevPause pause = demo.input.musicPaused ? DevPause::MusicAndTimeline
                                   : demo.input.paused    ? DevPause::Timeline
                                                          : DevPause::None;
            demo.overlay.Draw(context, demo.script, demo.music.PlaysStream(), GetTickCount(),
                              pause);
        };
    }
    // A restart starts the music afresh: a Space pause ends with it.
    auto restart = [&](int32_t position) {
        const bool restarted = Restart(demo, options, position);
        if (restarted) {
            hold.Forget();
            demo.input.musicPaused = false;
        }
        return restarted;
    };
    uint32_t last = GetTickCount();
    uint32_t lastPoll = last;
    bool holding = false;
    if (!PumpMessages(&demo.window)) return;
    // With --watch an ended demo holds its last frame until the script
    // changes; otherwise its end ends the loop.
    while (demo.window.Handle() != nullptr && StopSignal() == 0) {
        const bool ended = !Running(demo);
        if (ended && !watch.Active()) break;
        if (ended != holding && ended) SayHolding(options);
        holding = ended;
        uint32_t now = GetTickCount();
        while (now - last < (holding ? kHoldStepMs : kMinimumStepMs)) {
            SleepMs(kMinimumStepMs);
            now = GetTickCount();
        }
        const uint32_t elapsed = now - last;
        last = now;
        if (watch.Active() && now - lastPoll >= kWatchPollMs) {
            lastPoll = now;
            // An ended demo starts again where it was started.
            if (watch.Settled(now)) {
                restart(holding ? std::max(options.startPosition, 0) : demo.script.musicMajor);
                last = GetTickCount();
                continue;
            }
        }
        if (holding) {
            demo.display.PresentFrame();  // the last frame, also after an expose
            if (!PumpMessages(&demo.window)) break;
            continue;
        }
        if (demo.input.pendingSteps != 0) {
            const int32_t unit = demo.music.PlaysStream() ? 5 : 1;
            const int32_t position =
                std::max(0, demo.script.musicMajor + demo.input.pendingSteps * unit);
            demo.input.pendingSteps = 0;
            restart(position);
        }
        hold.Follow(demo.music, demo.input.musicPaused);
        if (!demo.input.paused && !demo.input.musicPaused) {
            FrameStats::Scope scope(stats, FramePhase::UPDATE);
            demo.script.UpdateTimeline(elapsed);
        }
        {
            // Presenting is part of the frame here: its CPU time counts, its
            // waits for the display do not.
            FrameStats::Scope scope(stats, FramePhase::SUBMIT);
            DrawIfPossible(demo);
        }
        if (demo.music.StartHeld()) {
            // The first frame of a run or restart is on screen, with its
            // loads and compiles done: only now do the music and the
            // layers' clock start, so the next passes keep the normal rate.
            if (Device* device = demo.display.GetDevice()) device->Finish();
            demo.music.HoldStart(false);
            last = GetTickCount();
        }
        ++demo.pass;
        if (stats != nullptr) stats->FrameDone();
        if (options.dev) demo.overlay.CountPass(now);
        if (!PumpMessages(&demo.window)) break;
        // --loop: a demo that has ended starts again from the beginning.
        if (options.loop && demo.script.EventCount() != 0 && demo.script.Cursor() == nullptr &&
            !restart(0)) {
            break;
        }
    }
}

}  // namespace corvale
