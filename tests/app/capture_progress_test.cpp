// The capture's progress: one line rewritten in place on a terminal, plain
// lines every few seconds and a last one at the end elsewhere, and the time
// left when the number of frames is known.
#include "app/capture_progress.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace corvale {
namespace {

// Everything written to `file` so far.
std::string Written(FILE* file) {
    std::fflush(file);
    std::string text;
    std::rewind(file);
    char buffer[512];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, count);
    return text;
}

TEST(CaptureProgress, LinesSayFrameDemoTimeRateAndTimeLeft) {
    const struct {
        uint64_t frames;
        int fps;
        int64_t total;
        double elapsedMs;
        const char* expected;
    } cases[] = {
        {600, 60, -1, 20000, "frame 600  0:10.00  30.0 frames/s"},
        {600, 60, 4800, 20000, "frame 600  0:10.00  30.0 frames/s  2:20 left"},
        {4800, 60, 4800, 160000, "frame 4800  1:20.00  30.0 frames/s  0:00 left"},
        // Past an expected end (the demo ran longer): no time left.
        {4801, 60, 4800, 160000, "frame 4801  1:20.02  30.0 frames/s"},
        {0, 30, 10, 0, "frame 0  0:00.00  0.0 frames/s"},
    };
    for (const auto& c : cases) {
        char line[128];
        CaptureProgress::Format(line, sizeof line, c.frames, c.fps, c.total, c.elapsedMs);
        EXPECT_EQ(std::string(line), c.expected);
    }
}

// Off a terminal (a log file): nothing for the first five seconds, then a
// line every five seconds, and the whole capture's figures at the end.
TEST(CaptureProgress, OffATerminalPlainLinesEveryFewSeconds) {
    FILE* log = std::tmpfile();
    ASSERT_NE(log, nullptr);
    {
        CaptureProgress progress(log, 10, 200);
        progress.Update(0, 1000);
        for (uint64_t frame = 1; frame <= 100; ++frame)
            progress.Update(frame, 1000.0 + frame * 100);
        EXPECT_EQ(Written(log),
                  "corvale: frame 50  0:05.00  10.0 frames/s  0:15 left\n"
                  "corvale: frame 100  0:10.00  10.0 frames/s  0:10 left\n");
        progress.Update(101, 11100);
        progress.Done();
        progress.Done();
    }
    EXPECT_EQ(Written(log),
              "corvale: frame 50  0:05.00  10.0 frames/s  0:15 left\n"
              "corvale: frame 100  0:10.00  10.0 frames/s  0:10 left\n"
              "corvale: frame 101  0:10.10  10.0 frames/s  0:10 left\n");
    std::fclose(log);

    // A capture shorter than the interval stays quiet.
    FILE* quiet = std::tmpfile();
    ASSERT_NE(quiet, nullptr);
    {
        CaptureProgress progress(quiet, 60, -1);
        for (uint64_t frame = 1; frame <= 30; ++frame) progress.Update(frame, frame * 100.0);
    }
    EXPECT_EQ(Written(quiet), "");
    std::fclose(quiet);
}

// On a terminal the one line is rewritten in place at once and every
// quarter second, and ended when the capture is done.
TEST(CaptureProgress, OnATerminalOneLineRewrittenInPlace) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    FILE* terminal = std::fopen(ptsname(master), "w");
    ASSERT_NE(terminal, nullptr);
    {
        CaptureProgress progress(terminal, 10, -1);
        progress.Update(1, 0);
        progress.Update(2, 100);
        progress.Update(3, 250);
    }
    std::fclose(terminal);
    std::string shown;
    char buffer[512];
    ssize_t count;
    while ((count = read(master, buffer, sizeof buffer)) > 0) {
        shown.append(buffer, static_cast<size_t>(count));
        if (shown.find('\n') != std::string::npos) break;
    }
    close(master);
    // The terminal turns the line's end into CR LF.
    EXPECT_EQ(shown,
              "\rframe 1  0:00.10  0.0 frames/s    \rframe 3  0:00.30  12.0 frames/s    \r\n");
}

}  // namespace
}  // namespace corvale
