/*
 * Collects timings during a run and prints them as a summary. Scope objects add the time of each
 * phase to totals_, FrameDone records the intervals between finished frames, and Print turns both
 * into means, percentiles and rates. Phases of our own code are measured in CPU time of the
 * calling thread, the driver and encoding phases in wall time. Print divides by the frame count,
 * so its means hold only if FrameDone is called once per frame.
 */
#include "app/frame_stats.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace corvale {
namespace {

double ClockMs(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1.0e6;
}

// Waiting uses hardly any CPU time on this thread, so a CPU clock would miss most of what these
// phases cost.
bool OnWallClock(FramePhase phase) {
    return phase == FramePhase::DRIVER || phase == FramePhase::ENCODE;
}

}  // namespace

// Takes its own copy because nth_element reorders the values. For 10 values, the 50th percentile
// has rank 5 (index 4) and the 99th has rank 9.9 rounded up to 10, the maximum. The clamp keeps
// the index within the values for a percent outside the range.
double NearestRankPercentile(std::vector<double> values, double percent) {
    if (values.empty()) return 0;
    const double rank = std::ceil(percent / 100.0 * static_cast<double>(values.size()));
    const size_t index = static_cast<size_t>(std::clamp(rank, 1.0, double(values.size()))) - 1;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(index),
                     values.end());
    return values[index];
}

// At 60 Hz (16.67 ms), an interval of 50 ms spans 3 refreshes and counts 2 as missed; one of 20 ms
// rounds to 1 and counts none. `refreshMs` must not be 0.
uint64_t RefreshesWithoutFrame(const std::vector<double>& intervalsMs, double refreshMs) {
    uint64_t missed = 0;
    for (const double interval : intervalsMs) {
        const double spanned = std::round(interval / refreshMs);
        if (spanned > 1) missed += static_cast<uint64_t>(spanned) - 1;
    }
    return missed;
}

double WallMs() {
    return ClockMs(CLOCK_MONOTONIC);
}

double ThreadCpuMs() {
    return ClockMs(CLOCK_THREAD_CPUTIME_ID);
}

FrameStats::FrameStats() : start_(WallMs()) {}

// With null stats the scope does nothing, so callers need no test of their own. Start and end must
// use the same clock, and a CPU-timed scope must end on the thread it began on.
FrameStats::Scope::Scope(FrameStats* stats, FramePhase phase)
    : stats_(stats), phase_(phase), start_(0) {
    if (stats_ != nullptr) start_ = OnWallClock(phase_) ? WallMs() : ThreadCpuMs();
}

FrameStats::Scope::~Scope() {
    if (stats_ == nullptr) return;
    const double end = OnWallClock(phase_) ? WallMs() : ThreadCpuMs();
    stats_->totals_[static_cast<int>(phase_)] += end - start_;
}

// The first frame only sets the starting points, so n frames leave n - 1 intervals and start-up
// time stays out of them.
void FrameStats::FrameDone() {
    const double now = WallMs();
    if (frames_++ == 0) {
        firstFrameMs_ = now - start_;
        loopStart_ = now;
    } else {
        intervals_.push_back(now - lastDone_);
    }
    lastDone_ = now;
}

// The rate runs up to the moment of this call, so time spent between the last frame and printing
// lowers it.
void FrameStats::Print(FILE* out, bool capture) const {
    if (frames_ == 0) {
        std::fprintf(out, "stats: no frame was drawn\n");
        return;
    }
    std::fprintf(out, "stats: first frame %.0f ms after start\n", firstFrameMs_);
    // The frames after the first, over the time since it.
    const double seconds = (WallMs() - loopStart_) / 1000.0;
    // 301 frames with 10 seconds since the first count as 300 / 10 = 30 per second. With a single
    // frame there is no rate to give.
    const uint64_t later = frames_ - 1;
    if (later > 0 && seconds > 0) {
        char needs[48] = "";
        if (capture) std::snprintf(needs, sizeof needs, " (real time needs %.0f)", frameRate_);
        std::fprintf(out, "stats: %llu frames, %.1f per second%s\n",
                     static_cast<unsigned long long>(frames_), static_cast<double>(later) / seconds,
                     needs);
    }
    const double frameMs = 1000.0 / frameRate_;
    if (!intervals_.empty()) {
        std::fprintf(out,
                     "stats: frame time median %.2f ms, 99th percentile %.2f ms, maximum %.2f ms; "
                     "%llu refreshes of %.0f Hz got no new frame\n",
                     NearestRankPercentile(intervals_, 50), NearestRankPercentile(intervals_, 99),
                     *std::max_element(intervals_.begin(), intervals_.end()),
                     static_cast<unsigned long long>(RefreshesWithoutFrame(intervals_, frameMs)),
                     frameRate_);
    }
    if (!lateness_.empty()) {
        std::fprintf(out,
                     "stats: events late against the music heard: median %.1f ms, maximum %.1f ms "
                     "(%llu events)\n",
                     NearestRankPercentile(lateness_, 50),
                     *std::max_element(lateness_.begin(), lateness_.end()),
                     static_cast<unsigned long long>(lateness_.size()));
    }
    // Divides by all frames, the first included; the early return above rules out 0.
    auto mean = [&](FramePhase phase) { return totals_[static_cast<int>(phase)] / frames_; };
    const double ours =
        mean(FramePhase::MUSIC) + mean(FramePhase::UPDATE) + mean(FramePhase::SUBMIT);
    std::fprintf(out,
                 "stats: per frame, our code (main-thread CPU): music %.2f ms, update %.2f ms, "
                 "submission %.2f ms; in all %.2f ms of the %.2f ms a %.0f Hz frame has (%.2fx)\n",
                 mean(FramePhase::MUSIC), mean(FramePhase::UPDATE), mean(FramePhase::SUBMIT), ours,
                 frameMs, frameRate_, ours / frameMs);
    if (capture) {
        std::fprintf(out,
                     "stats: per frame, waiting on the driver (rendering and read-back): %.2f ms; "
                     "PNG writing %.2f ms\n",
                     mean(FramePhase::DRIVER), mean(FramePhase::ENCODE));
    } else if (later > 0 && seconds > 0) {
        // Presenting happens inside the frame's drawing: what the wall clock
        // shows beyond our CPU time is the driver's rendering and the waits.
        const double wall = seconds * 1000.0 / static_cast<double>(later);
        // The wall time leaves out the first frame but our mean includes it, so a slow first frame
        // can make ours the larger; the difference is then shown as 0.
        std::fprintf(out, "stats: per frame %.2f ms of wall time, %.2f ms of it outside our code\n",
                     wall, wall > ours ? wall - ours : 0.0);
    }
}

}  // namespace corvale
