// The progress line of a capture on a terminal: frame, demo time, frames a
// second, and the time left when the number of frames is known. Rewritten
// in place a few times a second; nothing when stderr is not a terminal.
#pragma once

#include <cstdint>
#include <cstdio>

namespace corvale {

class CaptureProgress {
public:
    // `total` frames are to come (-1: not known) at `fps` frames a second of
    // demo time.
    CaptureProgress(FILE* out, int fps, int64_t total);
    ~CaptureProgress();
    // `frames` are done at `nowMs` of wall time.
    void Update(uint64_t frames, double nowMs);
    // Ends the line, so messages after it start on a line of their own.
    void Done();

    // The line for `frames` done in `elapsedMs` of wall time.
    static int Format(char* out, size_t size, uint64_t frames, int fps, int64_t total,
                      double elapsedMs);

private:
    FILE* out_;
    int fps_;
    int64_t total_;
    bool shown_ = false;
    double startMs_ = -1;
    double lastMs_ = -1;
};

}  // namespace corvale
