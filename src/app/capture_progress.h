// The progress of a capture on stderr: frame, demo time, frames a second,
// and the time left when the number of frames is known. On a terminal one
// line is rewritten in place a few times a second; elsewhere (a log file, a
// pipe) a plain line is written every few seconds, and a last one at the end.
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
    // Ends the line on a terminal, so messages after it start on a line of
    // their own; elsewhere writes the last line, when any was written.
    void Done();

    // The line for `frames` done in `elapsedMs` of wall time.
    static int Format(char* out, size_t size, uint64_t frames, int fps, int64_t total,
                      double elapsedMs);

private:
    void Write(uint64_t frames, double nowMs);

    FILE* out_;
    bool terminal_;
    int fps_;
    int64_t total_;
    bool shown_ = false;
    double startMs_ = -1;
    double lastMs_ = -1;  // when the line was last written
    double nowMs_ = 0;    // of the last update
    uint64_t frames_ = 0;
    uint64_t writtenFrames_ = 0;
};

}  // namespace corvale
