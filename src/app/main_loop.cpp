// The real-time main loop.
#include "app/main_loop.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/platform.h"
#include "app/stop_signal.h"
#include "files/file_system.h"

namespace corvale {

namespace {
// While --watch holds an ended demo: how long each idle pass waits.
constexpr uint32_t kHoldStepMs = 20;

void SayHolding(const Options& options) {
    std::fprintf(stderr, "corvale: the demo has ended; holding the last frame until %s changes\n",
                 options.scriptName.c_str());
}
}  // namespace

MainLoop::MainLoop(Demo& demo, const Options& options, FrameStats* stats)
    : demo_(demo),
      options_(options),
      stats_(stats),
      watch_(options.watch ? LooseScriptPath(options) : std::string()),
      loop_(OptionLoop(options)) {
    if (options.watch && !watch_.Active()) {
        std::fprintf(stderr, "corvale: --watch: %s is not a loose file under %s; not watching\n",
                     options.scriptName.c_str(), FileSystem::SearchDirectory());
    }
    if (options.dev) {
        demo.input.steppingKeys = true;
        demo.script.onOverlay = [&demo, this](RenderContext& context) {
            const DevPause pause = demo.input.musicPaused ? DevPause::MusicAndTimeline
                                   : demo.input.paused    ? DevPause::Timeline
                                                          : DevPause::None;
            const MusicUnits units = demo.music.Units();
            demo.overlay.Draw(context, demo.script, units, GetTickCount(), pause,
                              loop_.Text(units == MusicUnits::SecondsTenths));
        };
    }
    last_ = GetTickCount();
    lastPoll_ = last_;
}

MainLoop::~MainLoop() {
    demo_.script.onOverlay = nullptr;
}

// A restart starts the music afresh: a Space pause ends with it. A reload
// (`keepPause`) keeps either pause: the demo stays where it was, with the
// events at that position run as the first pass after a restart runs them.
bool MainLoop::Restart(int32_t major, int32_t minor, bool keepPause) {
    if (!corvale::Restart(demo_, options_, major, minor)) return false;
    hold_.Forget();
    if (!keepPause) demo_.input.musicPaused = false;
    // Paused, the events at the position run now, as a running restart's
    // first pass runs them; a Space pause holds the music there from the
    // next pass on.
    if (demo_.input.musicPaused || demo_.input.paused) demo_.script.UpdateTimeline(0);
    return true;
}

// I and O put the loop's start and end where the timeline is; Backspace
// clears it. Each change is said on stderr.
void MainLoop::TakeLoopKey() {
    const LoopKey key = demo_.input.pendingLoop;
    if (key == LoopKey::None) return;
    demo_.input.pendingLoop = LoopKey::None;
    const MusicPosition here{demo_.script.musicMajor, demo_.script.musicMinor};
    if (key == LoopKey::StartHere) loop_.SetStart(here);
    if (key == LoopKey::EndHere) loop_.SetEnd(here);
    if (key == LoopKey::Clear) loop_.Clear();
    const std::string text = loop_.Text(demo_.music.PlaysStream());
    std::fprintf(stderr, "corvale: %s\n", text.empty() ? "no loop" : text.c_str());
}

bool MainLoop::Begin() {
    begun_ = true;
    return PumpMessages(&demo_.window);
}

LoopStep MainLoop::Step() {
    if (!begun_ && !Begin()) return LoopStep::DONE;
    if (demo_.window.Handle() == nullptr || StopSignal() != 0) return LoopStep::DONE;
    if (options_.maxFrames >= 0 && int64_t{demo_.pass} >= options_.maxFrames) return LoopStep::DONE;
    // With --watch an ended demo holds its last frame until the script
    // changes; otherwise its end ends the loop.
    // A loop goes back to its start instead.
    const bool ended = !Running(demo_) && !LoopDue(demo_, loop_);
    if (ended && !watch_.Active()) return LoopStep::DONE;
    if (ended != holding_ && ended) SayHolding(options_);
    holding_ = ended;
    const uint32_t now = GetTickCount();
    if (now - last_ < (holding_ ? kHoldStepMs : kLoopWaitMs)) return LoopStep::WAIT;
    return Pass(now);
}

LoopStep MainLoop::Pass(uint32_t now) {
    const uint32_t elapsed = now - last_;
    last_ = now;
    if (watch_.Active() && now - lastPoll_ >= kWatchPollMs) {
        lastPoll_ = now;
        // A playing demo restarts at the position its timeline last read;
        // an ended one starts again where it was started.
        if (watch_.Settled(now)) {
            if (holding_) {
                const bool started = options_.startPosition >= 0;
                Restart(started ? options_.startPosition : 0, started ? options_.startMinor : 0);
            } else {
                Restart(demo_.script.musicMajor, demo_.script.musicMinor, true);
            }
            last_ = GetTickCount();
            return LoopStep::PASS;
        }
        if (watch_.Vanished(now)) {
            std::fprintf(stderr,
                         "corvale: --watch: %s is gone; still playing the version loaded, and "
                         "reading it again when it comes back\n",
                         options_.scriptName.c_str());
        }
    }
    if (holding_) {
        demo_.display.PresentFrame();  // the last frame, also after an expose
        return PumpMessages(&demo_.window) ? LoopStep::PASS : LoopStep::DONE;
    }
    if (demo_.input.pendingSteps != 0) {
        // An order, a bar, or 5 seconds of a plain stream.
        const int32_t unit = demo_.music.Units() == MusicUnits::SecondsTenths ? 5 : 1;
        const int32_t position =
            std::max(0, demo_.script.musicMajor + demo_.input.pendingSteps * unit);
        demo_.input.pendingSteps = 0;
        Restart(position, 0);
    }
    TakeLoopKey();
    if (LoopDue(demo_, loop_)) {
        if (!Restart(loop_.Start()->major, loop_.Start()->minor)) {
            std::fprintf(stderr,
                         "corvale: the loop is off: the script could not restart at its start\n");
            loop_.Clear();
        }
        last_ = GetTickCount();
        return LoopStep::PASS;
    }
    hold_.Follow(demo_.music, demo_.input.musicPaused);
    if (!demo_.input.paused && !demo_.input.musicPaused) {
        FrameStats::Scope scope(stats_, FramePhase::UPDATE);
        demo_.script.UpdateTimeline(elapsed);
    }
    {
        // Presenting is part of the frame here: its CPU time counts, its
        // waits for the display do not.
        FrameStats::Scope scope(stats_, FramePhase::SUBMIT);
        DrawIfPossible(demo_);
    }
    if (demo_.music.StartHeld()) {
        // The first frame of a run or restart is on screen, with its loads
        // and compiles done: only now do the music and the layers' clock
        // start, so the next passes keep the normal rate.
        if (Device* device = demo_.display.GetDevice()) device->Finish();
        demo_.music.HoldStart(false);
        last_ = GetTickCount();
    }
    ++demo_.pass;
    if (stats_ != nullptr) stats_->FrameDone();
    if (options_.dev) demo_.overlay.CountPass(now);
    if (!PumpMessages(&demo_.window)) return LoopStep::DONE;
    // --loop: a demo that has ended starts again from the beginning.
    if (options_.loop && demo_.script.EventCount() != 0 && demo_.script.Cursor() == nullptr &&
        !Restart(0, 0)) {
        return LoopStep::DONE;
    }
    return LoopStep::PASS;
}

}  // namespace corvale
