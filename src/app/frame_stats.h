// The --stats figures: time to the first frame, and where each frame's time
// goes (our code on the main thread, measured as its CPU time, apart from the
// driver's rendering and the read-back it waits for).
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

namespace corvale {

enum class FramePhase {
    MUSIC,   // mixing the music up to the frame's time (capture)
    UPDATE,  // the timeline: dispatch and layer updates
    SUBMIT,  // drawing: command submission to the device
    DRIVER,  // presenting or reading back: the driver finishes the frame
    ENCODE,  // writing the frame's PNG (capture)
    COUNT,
};

// The nearest-rank percentile: the smallest value that at least `percent`
// percent of `values` do not exceed (percent in (0, 100]); 0 for no values.
double NearestRankPercentile(std::vector<double> values, double percent);
// The refreshes of `refreshMs` that got no new frame: an interval of t ms
// between two frames spans round(t / refreshMs) refreshes, of which all but
// one showed the frame before again.
uint64_t RefreshesWithoutFrame(const std::vector<double>& intervalsMs, double refreshMs);

// Wall and main-thread CPU clocks in milliseconds.
double WallMs();
double ThreadCpuMs();

class FrameStats {
public:
    // Starts the clock for the time to first frame.
    FrameStats();

    // Measures one phase: CPU time for our code, wall time for the driver's.
    class Scope {
    public:
        Scope(FrameStats* stats, FramePhase phase);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        FrameStats* stats_;
        FramePhase phase_;
        double start_;
    };

    // One whole frame is done (the first one fixes the time to first frame).
    void FrameDone();
    // An event timed to the music was dispatched `ms` after its position was
    // first heard.
    void AddLateness(double ms) { lateness_.push_back(ms); }
    // The rate frames are measured against: the display's refresh, or a
    // capture's frame rate (60 until set).
    void SetFrameRate(double hertz) { frameRate_ = hertz > 0 ? hertz : 60; }
    // Prints the figures; `capture` says a capture was measured.
    void Print(FILE* out, bool capture) const;

private:
    double start_;
    double firstFrameMs_ = -1;
    double loopStart_ = 0;
    uint64_t frames_ = 0;
    double lastDone_ = 0;
    double frameRate_ = 60;
    std::vector<double> intervals_;  // wall ms between frames after the first
    std::vector<double> lateness_;   // ms, one per event timed to the music
    double totals_[static_cast<int>(FramePhase::COUNT)] = {};
};

}  // namespace corvale
