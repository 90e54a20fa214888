// The arithmetic of the position being heard: the audible frame from the
// frames handed, the device queue and the offset, and the marks looked up
// across seeks, where sound queued before a seek must not count as the new
// position.
#include "music/audible_position.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace corvale {
namespace {

TEST(AudibleFrame, QueueTimeAndOffset) {
    struct Case {
        uint64_t handed, queue, since;
        int64_t offset;
        uint64_t heard;
    };
    const Case cases[] = {
        {4096, 1024, 0, 0, 3072},         // the queue is still ahead of the listener
        {4096, 1024, 300, 0, 3372},       // it plays out as time passes
        {4096, 1024, 5000, 0, 4096},      // no later than everything handed
        {4096, 1024, 0, 441, 2631},       // a 10 ms late output
        {4096, 1024, 0, -441, 3513},      // an early one
        {4096, 1024, 1024, -2000, 4096},  // still never past what was handed
        {512, 1024, 0, 0, 0},             // the start: nothing heard yet
        {512, 1024, 100, 4410, 0},        // a large offset stays at 0
        {0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AudibleFrame({c.handed, c.queue, c.since, c.offset}), c.heard)
            << c.handed << " " << c.queue << " " << c.since << " " << c.offset;
    }
    EXPECT_EQ(MillisecondsToFrames(10, 44100), 441);
    EXPECT_EQ(MillisecondsToFrames(-10, 44100), -441);
    EXPECT_EQ(MillisecondsToFrames(1, 44100), 44);
}

TEST(PositionMarks, NewestAtOrBeforeTheFrameElseTheOldest) {
    PositionMarks marks;
    EXPECT_EQ(marks.PositionAt(100), 0u);
    marks.Push(256, 10);
    marks.Push(512, 20);
    marks.Push(512, 99);  // a seek at the same frame: the newer mark wins
    EXPECT_EQ(marks.PositionAt(0), 10u);
    EXPECT_EQ(marks.PositionAt(300), 10u);
    EXPECT_EQ(marks.PositionAt(512), 99u);
    // The ring keeps the newest marks only.
    for (uint64_t i = 0; i < PositionMarks::kCapacity + 10; ++i) marks.Push(1000 + i, 1000 + i);
    EXPECT_EQ(marks.PositionAt(0), 1010u);
    marks.Reset();
    EXPECT_TRUE(marks.Empty());
}

// Since when the positions heard have been at or past a threshold: back
// through the marks while they hold it, and inside the stretch before them
// through `after` (a stream moves one position a frame; a module's row only
// changes at a mark).
TEST(PositionMarks, ReachedSinceTheFirstFrameAtOrPast) {
    const auto stays = [](uint64_t position, uint64_t) { return position; };
    const auto flows = [](uint64_t position, uint64_t frames) { return position + frames; };
    struct Case {
        const char* what;
        bool stream;
        uint64_t threshold, heard;
        bool reached;
        uint64_t since;
    };
    // Module marks: rows 1, 2, 3 begin at 100, 300, 700; a seek back to row
    // 2 at 900. Stream marks: position p at frame p from 0 to 1024, every
    // 256 frames, then a seek to 5000 at frame 1024.
    const Case cases[] = {
        {"row 2, heard in row 3", false, 2, 800, true, 300},
        {"row 3, just begun", false, 3, 700, true, 700},
        {"row 3, not yet", false, 3, 699, false, 0},
        {"row 2 again after the seek back", false, 2, 950, true, 300},
        {"row 3 after the seek back", false, 3, 950, false, 0},
        {"row 1 from the first mark", false, 0, 950, true, 100},
        {"a tenth between marks", true, 600, 700, true, 600},
        {"on a mark", true, 512, 700, true, 512},
        {"not yet", true, 701, 700, false, 0},
        {"passed by a seek forward", true, 2000, 1100, true, 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PositionMarks marks;
        if (c.stream) {
            for (uint64_t frame = 0; frame <= 1024; frame += 256) marks.Push(frame, frame);
            marks.Push(1024, 5000);
        } else {
            marks.Push(100, 1);
            marks.Push(300, 2);
            marks.Push(700, 3);
            marks.Push(900, 2);
        }
        uint64_t since = 0;
        const auto reached = [&](uint64_t position) { return position >= c.threshold; };
        const bool found = c.stream ? marks.ReachedSince(c.heard, reached, flows, since)
                                    : marks.ReachedSince(c.heard, reached, stays, since);
        EXPECT_EQ(found, c.reached);
        if (found) {
            EXPECT_EQ(since, c.since);
        }
    }
}

// A device that asks for `period` frames at each callback and is heard
// `queue` frames after it was handed them, playing a source whose position
// is the number of its frames rendered; the output pushes a mark after every
// 256-frame chunk, as the real one does. A seek happens between callbacks.
// For every frame the listener hears, the position reported must never be
// ahead of the sound actually heard, and at most one chunk behind it.
TEST(PositionMarks, ASeekCountsOnlyOnceItsSoundIsHeard) {
    struct Case {
        uint64_t period, queue;
        int64_t offsetMs;
        uint64_t seekAfterCallback, target;
    };
    const Case cases[] = {
        {1024, 1024, 0, 3, 100000},    // SDL's default buffer
        {512, 2048, 0, 5, 100000},     // a deeper queue than the period
        {256, 256, 0, 2, 50},          // a seek backwards
        {1024, 1024, 20, 4, 100000},   // a late output (--audio-offset 20)
        {1024, 1024, -10, 4, 100000},  // an early one
        {2048, 2048, 0, 0, 7777},      // a seek before anything was heard
    };
    constexpr uint64_t kChunk = 256;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.period << "/" << c.queue << " offset " << c.offsetMs
                                        << " seek " << c.seekAfterCallback);
        PositionMarks marks;
        std::vector<uint64_t> truth;  // what each handed frame plays
        uint64_t position = 0, handed = 0;
        marks.Push(0, position);
        for (uint64_t callback = 0; callback < 12; ++callback) {
            if (callback == c.seekAfterCallback) {
                position = c.target;
                marks.Push(handed, position);
            }
            for (uint64_t done = 0; done < c.period; done += kChunk) {
                for (uint64_t i = 0; i < kChunk; ++i) truth.push_back(position++);
                handed += kChunk;
                marks.Push(handed, position);
            }
            // Every moment until the next callback, as the listener hears it.
            for (uint64_t since = 0; since < c.period; since += 37) {
                const AudibleClock clock{handed, c.queue, since,
                                         MillisecondsToFrames(c.offsetMs, 44100)};
                const uint64_t frame = AudibleFrame(clock);
                if (frame == 0 || frame >= truth.size()) continue;
                const uint64_t heard = truth[frame];
                const uint64_t reported = marks.PositionAt(frame);
                // Same stretch of music (no seek between them): compare.
                if (reported <= heard && heard - reported <= kChunk) continue;
                ADD_FAILURE() << "frame " << frame << " plays " << heard << ", reported "
                              << reported;
                return;
            }
        }
    }
}

}  // namespace
}  // namespace corvale
