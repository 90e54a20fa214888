// Capture throughput of the bundled demo: frames a second into the PNG
// directory of --capture against the same run into a sink that drops each
// frame right after reading it back (the rendering and read-back alone, the
// limit the PNG writing can approach). Goal: the PNG capture at 0.8x of it
// or better.
//
// Both captures run in this process, 1024 x 768 at 60 frames a second from
// order 2, in alternating rounds so both see the same load of a shared
// machine; each figure is the best round. CPU time counts every thread of
// the process (the driver's and the encoders' too).
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/demo_runner.h"
#include "app/png_directory_sink.h"

namespace corvale {
namespace {

constexpr int kRounds = 3;
constexpr int kFrames = 120;
constexpr double kGoal = 0.8;

double ProcessCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double WallMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Passes frames on to `inner` and times the capture loop: from the first
// frame asked for to the end of Finish, so start-up is left out.
class TimedSink final : public CaptureSink {
public:
    explicit TimedSink(CaptureSink& inner) : inner_(inner) {}
    CaptureFrame& NextFrame() override {
        if (startWall_ < 0) {
            startWall_ = WallMs();
            startCpu_ = ProcessCpuMs();
        }
        return inner_.NextFrame();
    }
    void Submit() override { inner_.Submit(); }
    bool Finish() override {
        const bool done = inner_.Finish();
        wallMs_ = WallMs() - startWall_;
        cpuMs_ = ProcessCpuMs() - startCpu_;
        return done;
    }
    bool Failed() const override { return inner_.Failed(); }
    std::string Failure() const override { return inner_.Failure(); }
    uint64_t FramesWritten() const override { return inner_.FramesWritten(); }

    double wallMs_ = 0;
    double cpuMs_ = 0;

private:
    CaptureSink& inner_;
    double startWall_ = -1;
    double startCpu_ = 0;
};

// Reads each frame back and drops it.
class DiscardSink final : public CaptureSink {
public:
    CaptureFrame& NextFrame() override { return frame_; }
    void Submit() override { ++written_; }
    bool Finish() override { return true; }
    bool Failed() const override { return false; }
    std::string Failure() const override { return {}; }
    uint64_t FramesWritten() const override { return written_; }

private:
    CaptureFrame frame_;
    uint64_t written_ = 0;
};

struct Round {
    double framesPerSecond;
    double cpuMsPerFrame;
};

bool Capture(const Options& options, bool png, Round& round) {
    std::filesystem::remove_all(options.captureDirectory);
    std::filesystem::create_directories(options.captureDirectory);
    PngDirectorySink pngSink(options.captureDirectory);
    DiscardSink discard;
    CaptureSink& inner = png ? static_cast<CaptureSink&>(pngSink) : discard;
    if (png && !pngSink.Open()) return false;
    TimedSink timed(inner);
    if (RunDemo(options, &timed) != 0 || timed.FramesWritten() != kFrames) return false;
    round = {kFrames * 1000.0 / timed.wallMs_, timed.cpuMs_ / kFrames};
    return true;
}

}  // namespace
}  // namespace corvale

int main() {
    using namespace corvale;
#ifndef CORVALE_DEMO_DIR
    std::puts("capture_bench: this build has no bundled demo");
    return 0;
#else
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    char pattern[] = "/tmp/corvale-capture-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    Options options;
    options.workDirectory = CORVALE_DEMO_DIR;
    options.captureDirectory = std::string(pattern) + "/frames";
    options.fps = 60;
    options.maxFrames = kFrames;
    options.startPosition = 2;
    Round best[2] = {{0, 1e9}, {0, 1e9}};  // discard, PNG
    for (int r = 0; r < kRounds; ++r) {
        for (int png = 0; png < 2; ++png) {
            Round round{};
            if (!Capture(options, png == 1, round)) {
                std::fprintf(stderr, "capture_bench: the capture failed\n");
                std::filesystem::remove_all(pattern);
                return 1;
            }
            best[png].framesPerSecond = std::max(best[png].framesPerSecond, round.framesPerSecond);
            best[png].cpuMsPerFrame = std::min(best[png].cpuMsPerFrame, round.cpuMsPerFrame);
        }
    }
    std::filesystem::remove_all(pattern);
    const double ratio = best[1].framesPerSecond / best[0].framesPerSecond;
    std::printf("capture, %d frames 1024 x 768 from order 2, best of %d alternating rounds:\n",
                kFrames, kRounds);
    std::printf("  read back and dropped: %6.1f frames/s, %6.1f ms CPU a frame (all threads)\n",
                best[0].framesPerSecond, best[0].cpuMsPerFrame);
    std::printf("  PNG directory:         %6.1f frames/s, %6.1f ms CPU a frame (all threads)\n",
                best[1].framesPerSecond, best[1].cpuMsPerFrame);
    std::printf("  PNG / dropped: %.2fx (goal >= %.2fx) %s\n", ratio, kGoal,
                ratio >= kGoal ? "met" : "MISSED");
    return ratio >= kGoal ? 0 : 1;
#endif
}
