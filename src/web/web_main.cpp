// The browser build's entry. The page puts the demo's archive into the
// virtual file system and calls corvale_web_start; the run then goes one step
// per animation frame, or, in a ?frame= run, which keeps no clock, as many as
// fit in a short slice of each.
#include <emscripten.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include "app/demo.h"
#include "app/demo_runner.h"
#include "web/web_frame_sink.h"
#include "web/web_page.h"

namespace corvale {
namespace {

// A ?frame= run's work per animation frame: the page stays responsive and
// shows its progress.
constexpr double kCaptureSliceMs = 40;

struct WebRun {
    Options options;
    std::unique_ptr<WebFrameSink> sink;
    std::unique_ptr<DemoRun> run;
    bool shown = false;
    // The page has heard of the end; the run is kept for its last frame.
    bool ended = false;
};

std::unique_ptr<WebRun> current;

// "12,300,7" -> {7, 12, 300}; anything that is not a list of frame numbers
// gives an empty set.
std::set<uint64_t> ParseFrames(const char* list) {
    std::set<uint64_t> frames;
    for (const char* p = list; p != nullptr && *p != '\0';) {
        char* end = nullptr;
        const unsigned long long value = std::strtoull(p, &end, 10);
        if (end == p || (*end != ',' && *end != '\0')) return {};
        frames.insert(value);
        p = *end == ',' ? end + 1 : end;
    }
    return frames;
}

// Ends the current run (its steps, if they were running) and tells the page,
// unless it was told already.
int End() {
    emscripten_cancel_main_loop();
    const bool told = current->ended;
    const int status = current->run->Finish();
    current.reset();
    if (!told) PageFinished(status);
    return status;
}

// Ends a ?frame= run's steps but keeps its window, so the canvas goes on
// showing the last frame made until the next run or a stop.
void EndKeepingFrame() {
    emscripten_cancel_main_loop();
    current->ended = true;
    PageFinished(current->run->EndLoop());
}

void Tick() {
    if (!current || current->ended) return;
    const bool capturing = current->sink != nullptr;
    const double start = emscripten_get_now();
    do {
        const LoopStep step = current->run->Step();
        if (step == LoopStep::DONE) {
            if (capturing) {
                EndKeepingFrame();
            } else {
                End();
            }
            return;
        }
        if (step == LoopStep::PASS && !current->shown) {
            current->shown = true;
            PageFirstFrame();
        }
    } while (capturing && emscripten_get_now() - start < kCaptureSliceMs);
}

}  // namespace
}  // namespace corvale

using corvale::current;

// Plays the demo found in `directory` (its archives, or data/ below it).
// `frames` empty: in real time with sound. Else a list of frame numbers: the
// demo is made on the capture clock at `fps` without sound up to the last
// of them, and each listed frame is handed to the page. Returns 0 when the
// run started, else its exit status (the page hears of the end either way).
extern "C" EMSCRIPTEN_KEEPALIVE int corvale_web_start(const char* directory, const char* frames,
                                                      int fps) {
    if (current) corvale::End();
    auto web = std::make_unique<corvale::WebRun>();
    web->options.workDirectory = directory;
    web->options.windowed = true;
    const std::set<uint64_t> wanted = corvale::ParseFrames(frames);
    if (!wanted.empty()) {
        // Capture mode; the frames go to the page, the directory stays empty.
        web->options.captureDirectory = "/capture";
        web->options.fps = fps > 0 ? fps : 30;
        web->options.maxFrames = static_cast<int64_t>(*wanted.rbegin()) + 1;
        web->sink = std::make_unique<corvale::WebFrameSink>(wanted);
    }
    web->run = std::make_unique<corvale::DemoRun>(web->options, web->sink.get());
    current = std::move(web);
    if (!current->run->Start()) {
        const int status = corvale::End();
        return status == 0 ? 1 : status;
    }
    emscripten_set_main_loop(corvale::Tick, 0, 0);
    return 0;
}

// Ends the current run, as closing the window would (a finished ?frame= run
// gives up its last frame).
extern "C" EMSCRIPTEN_KEEPALIVE void corvale_web_stop() {
    if (current) corvale::End();
}

// Passes made by the current run so far (the page's progress and frame-rate
// figures; after a ?frame= run, the frames it made).
extern "C" EMSCRIPTEN_KEEPALIVE unsigned corvale_web_passes() {
    if (!current || current->run->Objects() == nullptr) return 0;
    return current->run->Objects()->pass;
}

// Everything starts from the page.
int main() {
    return 0;
}
