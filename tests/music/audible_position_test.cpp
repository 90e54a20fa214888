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
