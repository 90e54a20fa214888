// The beat grid: rows to samples and back at every tempo, the lead-in before
// the first beat, SetBeatGrid's values, and a stream read in bars and rows as
// it plays, seeks and pauses in the offline player.
#include "music/beat_grid.h"

#include <gtest/gtest.h>

#include <cmath>

#include "music/music_info.h"
#include "music/music_player.h"
#include "music/offline_audio_output.h"
#include "music_fixtures.h"

namespace corvale {
namespace {

BeatGrid Grid(double bpm, int beats, int rows, double offsetMs) {
    BeatGrid grid;
    grid.bpm = bpm;
    grid.beatsPerBar = beats;
    grid.rowsPerBeat = rows;
    grid.offsetMs = offsetMs;
    return grid;
}

// Every row's first sample is the first at or after its exact time, and the
// row read at a sample is the last one starting at or before it: at tempi
// whose rows fall on samples and between them, at several rates.
TEST(BeatGrid, RowsStartOnTheirFirstSample) {
    const struct {
        double bpm;
        int rowsPerBeat;
        double offsetMs;
        uint32_t rate;
    } cases[] = {
        {125, 4, 250, 44100},     // 120 ms rows: 5292 samples
        {128, 4, 250, 44100},     // 5167.97 samples
        {133.3, 3, 17.5, 48000},  // rows between samples at another rate
        {90, 2, -1000, 22050},    // the first beat before the music
        {1000, 64, 0, 8000},      // rows of 7.5 samples
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bpm);
        const BeatGrid grid = Grid(c.bpm, 4, c.rowsPerBeat, c.offsetMs);
        ASSERT_TRUE(grid.Valid());
        const int64_t firstRow = grid.RowAt(0, c.rate);
        for (int64_t i = firstRow + 1; i < firstRow + 200; ++i) {
            const double exact = c.rate * (c.offsetMs / 1000 +
                                           static_cast<double>(i) * 60 / (c.bpm * c.rowsPerBeat));
            const int64_t first = grid.RowFirstFrame(i, c.rate);
            ASSERT_EQ(first, static_cast<int64_t>(std::ceil(exact - 1e-6))) << "row " << i;
            // Rows shorter than a sample share it: the last one wins.
            if (grid.RowFirstFrame(i + 1, c.rate) > first) {
                EXPECT_EQ(grid.RowAt(static_cast<uint64_t>(first), c.rate), i);
            }
            EXPECT_LT(grid.RowAt(static_cast<uint64_t>(first - 1), c.rate), i);
            EXPECT_EQ(grid.FirstFrameOf(i, c.rate), static_cast<uint64_t>(first));
        }
    }
    // Exact figures: 125 BPM, 4 rows a beat, first beat at 250 ms.
    const BeatGrid exact = Grid(125, 4, 4, 250);
    EXPECT_EQ(exact.RowFirstFrame(0, 44100), 11025);
    EXPECT_EQ(exact.RowFirstFrame(3, 44100), 11025 + 3 * 5292);
    EXPECT_EQ(exact.RowAt(11025 + 5292 - 1, 44100), 0);
    EXPECT_EQ(exact.RowAt(11025 + 5292, 44100), 1);
}

TEST(BeatGrid, TheLeadInReadsAsTheFirstRowAndSeeksToTheStart) {
    const BeatGrid grid = Grid(120, 4, 4, 500);  // rows of 125 ms from 0.5 s
    EXPECT_EQ(grid.RowAt(0, 1000), 0);
    EXPECT_EQ(grid.RowAt(624, 1000), 0);
    EXPECT_EQ(grid.RowAt(625, 1000), 1);
    EXPECT_EQ(grid.FirstFrameOf(0, 1000), 0u);
    EXPECT_EQ(grid.FirstFrameOf(1, 1000), 625u);
    // A first beat 1 s before the music: the music starts in row 8.
    const BeatGrid early = Grid(120, 4, 4, -1000);
    EXPECT_EQ(early.RowAt(0, 1000), 8);
    EXPECT_EQ(early.FirstFrameOf(3, 1000), 0u);
    EXPECT_EQ(early.FirstFrameOf(8, 1000), 0u);
    EXPECT_EQ(early.FirstFrameOf(9, 1000), 125u);
}

TEST(BeatGrid, BarsAndRowsOfAnIndex) {
    const BeatGrid grid = Grid(100, 3, 4, 0);  // 12 rows a bar
    const struct {
        int64_t index;
        int32_t bar, row;
    } cases[] = {{0, 0, 0}, {11, 0, 11}, {12, 1, 0}, {37, 3, 1}, {-1, -1, 11}, {-13, -2, 11}};
    for (const auto& c : cases) {
        int32_t bar = 99, row = 99;
        grid.Split(c.index, bar, row);
        EXPECT_EQ(bar, c.bar) << c.index;
        EXPECT_EQ(row, c.row) << c.index;
        EXPECT_EQ(grid.Index(bar, row), c.index);
    }
}

TEST(BeatGrid, SetBeatGridValues) {
    const struct {
        const char* text;
        bool taken;
        const char* why;  // start of the reason
    } cases[] = {
        {"128 4 4 250", true, ""},
        {"128.5", true, ""},  // 4 beats of 4 rows from the start
        {"97.25 3 2 -120.5", true, ""},
        {"0 4 4 0", false, "the tempo must be above 0"},
        {"-90 4 4 0", false, "the tempo must be above 0"},
        {"1001", false, "the tempo must be above 0 and at most 1000 BPM, not 1001"},
        {"", false, "the tempo"},
        {"120 0 4 0", false, "beats per bar must be 1 to 64, not 0"},
        {"120 4 65 0", false, "rows per beat must be 1 to 64, not 65"},
        {"120 4 4 4000000", false, "the first beat must lie within an hour"},
    };
    for (const auto& c : cases) {
        BeatGrid grid;
        std::string why;
        EXPECT_EQ(ReadBeatGrid(c.text, grid, why), c.taken) << c.text;
        EXPECT_EQ(why.rfind(c.why, 0), 0u) << c.text << ": " << why;
        EXPECT_EQ(grid.Valid(), c.taken) << c.text;
    }
    BeatGrid grid;
    std::string why;
    ASSERT_TRUE(ReadBeatGrid("97.25 3 2 -120.5", grid, why));
    EXPECT_EQ(BeatGridArguments(grid), "97.25 3 2 -120.5");
    EXPECT_EQ(BeatGridArguments(Grid(128.0004, 4, 4, 250.04)), "128 4 4 250");
}

class GridStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        player.SetOutputOptions({MusicOutputMode::Offline, 0});
        ASSERT_EQ(player.LoadAudioLibrary(), 0);
    }
    std::pair<int32_t, int32_t> At(uint64_t ms) {
        player.RenderUntil(ms);
        int32_t major = -1, minor = -1;
        player.GetMusicPosition(major, minor);
        return {major, minor};
    }
    MusicPlayer player;
};

// 120 BPM, 2 beats of 2 rows (250 ms rows, 1 s bars) from 0.1 s, over a
// 4-second stream at 48 kHz.
TEST_F(GridStreamTest, PositionsSeeksAndUnitsInBarsAndRows) {
    const BeatGrid grid = Grid(120, 2, 2, 100);
    ASSERT_EQ(player.LoadMusicData(test::MakeWav(48000, 2, 48000 * 4)), 0);
    EXPECT_EQ(player.Units(), MusicUnits::SecondsTenths);
    ASSERT_TRUE(player.SetBeatGrid(grid));
    EXPECT_EQ(player.Units(), MusicUnits::BarRow);
    ASSERT_EQ(player.StartMusic(), 0);
    using Pos = std::pair<int32_t, int32_t>;
    EXPECT_EQ(At(0), Pos(0, 0));
    EXPECT_EQ(At(349), Pos(0, 0));  // the lead-in and the first row
    EXPECT_EQ(At(350), Pos(0, 1));
    EXPECT_EQ(At(1100), Pos(1, 0));
    EXPECT_EQ(At(2849), Pos(2, 2));
    // SetMusicPos counts bars; an exact seek goes to the row's first sample.
    player.SetMusicPosition(1);
    EXPECT_EQ(At(2849), Pos(1, 0));
    player.SetMusicPositionAt(2, 3);
    EXPECT_EQ(At(2849), Pos(2, 3));
    EXPECT_EQ(At(2849 + 249), Pos(2, 3));
    EXPECT_EQ(At(2849 + 250), Pos(3, 0));
    // Rows past the bar and bars past the end are ignored; bar 0 is the start.
    player.SetMusicPositionAt(1, 4);
    player.SetMusicPositionAt(9, 0);
    EXPECT_EQ(At(3099), Pos(3, 0));
    player.SetMusicPositionAt(0, 0);
    EXPECT_EQ(At(3099), Pos(0, 0));
    EXPECT_EQ(At(3099 + 350), Pos(0, 1));
    // Other music drops the grid; a module takes none.
    ASSERT_EQ(player.LoadMusicData(test::MakeWav(48000, 2, 48000)), 0);
    EXPECT_EQ(player.Grid(), nullptr);
    ASSERT_EQ(player.LoadMusicData(test::MakeJumpingMod()), 0);
    EXPECT_FALSE(player.SetBeatGrid(grid));
    EXPECT_EQ(player.Units(), MusicUnits::OrderRow);
}

TEST(GridMusicInfo, BarsWithTheirStartTimesAndPositionsInside) {
    const std::vector<uint8_t> wav = test::MakeWav(8000, 1, 8000 * 3 + 4000);  // 3.5 s
    MusicInfo info;
    ASSERT_TRUE(ReadMusicInfo(wav.data(), wav.size(), info));
    const BeatGrid grid = Grid(120, 2, 2, 100);  // bars of 1 s from 0.1 s
    EXPECT_EQ(BeatGridListing(info, grid),
              "bars of 2 beats of 2 rows at 120.000 BPM, first beat at 100.0 ms: positions 0 0 "
              "to 3 1 (bar, row)\n"
              "  bar  starts at\n"
              "    0     0.000 s\n"
              "    1     1.100 s\n"
              "    2     2.100 s\n"
              "    3     3.100 s\n");
    const struct {
        int32_t bar, row;
        bool inside;
        const char* why;
    } cases[] = {
        {3, 1, true, ""},
        {3, 2, false, "the stream ends at 3.5 s, in bar 3, row 1"},
        {0, 4, false, "a bar has 4 rows (0 to 3)"},
        {-1, 0, false, "positions start at 0"},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_EQ(PositionInMusic(info, c.bar, c.row, why, &grid), c.inside)
            << c.bar << ":" << c.row;
        EXPECT_EQ(why, c.why);
    }
}

}  // namespace
}  // namespace corvale
