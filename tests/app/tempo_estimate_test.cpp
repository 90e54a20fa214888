// --music-info's tempo estimate: aubio's beat tracker on click tracks made
// here, at several tempi and first beats, read back as a SetBeatGrid line.
// Skipped where aubio cannot be loaded.
#include "app/tempo_estimate.h"

#include <gtest/gtest.h>

#include "music/music_fixtures.h"

namespace corvale {
namespace {

TEST(TempoEstimate, ClickTracksGiveTheirTempoAndFirstBeat) {
    std::string why;
    if (!BeatTrackerAvailable(why)) GTEST_SKIP() << why;
    const struct {
        double bpm;
        double firstBeatMs;
        uint32_t rate;
    } cases[] = {
        {90, 250, 44100},   {120, 100, 44100},
        {128, 350, 48000},  {174, 40, 44100},  // aubio alone, at its usual step, finds 87
        {97.5, 600, 22050},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bpm) + " BPM from " + std::to_string(c.firstBeatMs) + " ms");
        const std::vector<uint8_t> wav = test::MakeClickTrack(c.rate, c.bpm, c.firstBeatMs, 30);
        BeatGrid grid;
        ASSERT_TRUE(EstimateTempo(wav.data(), wav.size(), grid, why)) << why;
        EXPECT_NEAR(grid.bpm, c.bpm, 0.5);
        EXPECT_NEAR(grid.offsetMs, c.firstBeatMs, 10);
        EXPECT_EQ(grid.beatsPerBar, 4);
        EXPECT_EQ(grid.rowsPerBeat, 4);
    }
}

TEST(TempoEstimate, WhatHasNoTempoSaysWhy) {
    std::string why;
    if (!BeatTrackerAvailable(why)) GTEST_SKIP() << why;
    const std::vector<uint8_t> silence =
        test::MakeWavOf(44100, 1, 44100 * 5, [](uint32_t, int) { return int16_t{0}; });
    EXPECT_EQ(TempoEstimateText(silence.data(), silence.size()),
              "tempo not estimated: the stream is silent\n");
    const std::vector<uint8_t> mod = test::MakeTrackerMod();
    EXPECT_EQ(TempoEstimateText(mod.data(), mod.size()),
              "tempo not estimated: a module keeps its own tempo\n");
    // Two clicks are no tempo.
    const std::vector<uint8_t> two = test::MakeClickTrack(44100, 60, 0, 1.5);
    EXPECT_NE(TempoEstimateText(two.data(), two.size()).find("tempo not estimated: too few beats"),
              std::string::npos);
}

}  // namespace
}  // namespace corvale
