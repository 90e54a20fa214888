// Fitting a beat grid to a beat tracker's beats: jitter, missed and extra
// beats, whole and fractional tempi, and too few beats.
#include "music/beat_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace corvale {
namespace {

// Beats at `bpm` from `firstMs` over `count` beats, each moved by up to
// `jitterMs` either way (the same pattern every run), with every beat whose
// number is in `missed` left out and `extra` beats added.
std::vector<double> Beats(double bpm, double firstMs, int count, double jitterMs,
                          std::vector<int> missed = {}, std::vector<double> extra = {}) {
    std::vector<double> beats = std::move(extra);
    for (int k = 0; k < count; ++k) {
        if (std::find(missed.begin(), missed.end(), k) != missed.end()) continue;
        const double jitter = jitterMs * std::sin(k * 2.3999);
        beats.push_back((firstMs + jitter) / 1000 + k * 60.0 / bpm);
    }
    std::sort(beats.begin(), beats.end());
    return beats;
}

TEST(BeatFit, GridsFitTheBeatsAsAWhole) {
    const struct {
        const char* what;
        std::vector<double> beats;
        double approximateBpm;  // the tracker's, a little off; 0: not known
        double firstSound;
        double bpm, offsetMs;
    } cases[] = {
        {"exact beats", Beats(128, 350, 200, 0), 0, 0.35, 128, 350},
        {"jittered beats", Beats(120, 100, 120, 6), 121.9, 0.1, 120, 100},
        {"missed and extra beats", Beats(174, 40, 300, 4, {0, 1, 2, 50, 51, 200}, {7.1, 33.3}),
         175.6, 0.04, 174, 40},
        // Only every third beat or so found: the median interval is three
        // beats, the tracker's tempo tells.
        {"most beats missed",
         Beats(120, 100, 60, 5, {1,  2,  4,  5,  7,  8,  10, 11, 13, 14, 16, 17, 19, 20, 22, 23,
                                 25, 26, 28, 29, 31, 32, 34, 35, 37, 38, 40, 41, 43, 44, 46, 47}),
         122, 0.1, 120, 100},
        {"a tempo between whole ones", Beats(97.37, 600, 150, 3), 98.7, 0.6, 97.37, 600},
        // The tracker found its first beat late: the grid still starts at
        // the first sound.
        {"first beats not found", Beats(90, 250, 100, 2, {0, 1, 2, 3}), 90.8, 0.25, 90, 250},
        // A lead-in before the first beat: the beat nearest the first sound.
        {"a pickup half a beat early", Beats(100, 1000, 100, 0), 0, 0.75, 100, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FittedBeats fitted;
        std::string why;
        ASSERT_TRUE(FitBeatGrid(c.beats, c.approximateBpm, c.firstSound, fitted, why)) << why;
        EXPECT_NEAR(fitted.grid.bpm, c.bpm, 1e-9);
        EXPECT_NEAR(fitted.grid.offsetMs, c.offsetMs, 3);
    }
}

TEST(BeatFit, TooFewBeatsAreNoTempo) {
    FittedBeats fitted;
    std::string why;
    EXPECT_FALSE(FitBeatGrid(Beats(120, 0, 5, 0), 120, 0, fitted, why));
    EXPECT_EQ(why, "too few beats found (5)");
    EXPECT_FALSE(FitBeatGrid({}, 0, 0, fitted, why));
}

}  // namespace
}  // namespace corvale
