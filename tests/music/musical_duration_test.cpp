// Durations in rows and beats: how a token is sorted, how rows and beats
// become milliseconds, and the tempo the music player gives for them at a
// module's rows (its speed and tempo there) and on a stream's beat grid.
#include "music/musical_duration.h"

#include <gtest/gtest.h>

#include "music/music_player.h"
#include "music_fixtures.h"

namespace corvale {
namespace {

TEST(MusicalDuration, TokensAreSorted) {
    const struct {
        const char* token;
        DurationUnit unit;
        double count;
        const char* suffix;
    } cases[] = {
        {"500", DurationUnit::Milliseconds, 0, ""},
        {"-20", DurationUnit::Milliseconds, 0, ""},
        {"0x1b", DurationUnit::Milliseconds, 0, ""},  // hexadecimal 27, not a beat
        {"010", DurationUnit::Milliseconds, 0, ""},   // octal as every integer
        {"1.5", DurationUnit::Milliseconds, 0, ""},   // reads as 1 ms, as it always did
        {"fast", DurationUnit::Milliseconds, 0, ""},  // a word reads as 0 ms
        {"r", DurationUnit::Milliseconds, 0, ""},
        {"16r", DurationUnit::Rows, 16, ""},
        {"16R", DurationUnit::Rows, 16, ""},
        {"2b", DurationUnit::Beats, 2, ""},
        {"0.5B", DurationUnit::Beats, 0.5, ""},
        {".25b", DurationUnit::Beats, 0.25, ""},
        {"-2b", DurationUnit::Beats, -2, ""},
        {"010r", DurationUnit::Rows, 10, ""},  // a count is decimal
        {"2s", DurationUnit::UnknownSuffix, 0, "s"},
        {"500ms", DurationUnit::UnknownSuffix, 0, "ms"},
        {"16rr", DurationUnit::UnknownSuffix, 0, "rr"},
        {"2bars", DurationUnit::UnknownSuffix, 0, "bars"},
        {"1e3", DurationUnit::UnknownSuffix, 0, "e3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.token);
        const WrittenDuration written = ReadDurationToken(c.token);
        EXPECT_EQ(written.unit, c.unit);
        EXPECT_DOUBLE_EQ(written.count, c.count);
        EXPECT_EQ(written.suffix, c.suffix);
    }
}

TEST(MusicalDuration, RowsAndBeatsInMilliseconds) {
    const MusicTempo speed6 = {120, 4};        // speed 6, tempo 125
    const MusicTempo grid128 = {117.1875, 4};  // 128 BPM, 4 rows a beat
    const MusicTempo waltz = {100, 3};         // 3 rows a beat
    const struct {
        const char* token;
        MusicTempo tempo;
        int32_t ms;
    } cases[] = {
        {"16r", speed6, 1920},  {"2b", speed6, 960},  {"0.5b", speed6, 240},
        {"16r", grid128, 1875}, {"1b", grid128, 469},  // 468.75 rounds up
        {"2b", waltz, 600},     {"-2b", waltz, -600}, {"99999999b", waltz, INT32_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.token);
        EXPECT_EQ(MusicalMilliseconds(ReadDurationToken(c.token), c.tempo), c.ms);
    }
}

class MusicTempoTest : public ::testing::Test {
protected:
    void SetUp() override {
        player.SetOutputOptions({MusicOutputMode::Offline, 0});
        ASSERT_EQ(player.LoadAudioLibrary(), 0);
    }
    MusicPlayer player;
};

// The tracker module's rows: speed 3 at tempo 125 (60 ms), tempo 150 from
// row 8 (50 ms), speed 2 in order 1 (33.3 ms), tempo 160 from its row 4
// (31.25 ms); order 2 plays pattern 0 again, its speed 3 now at tempo 160.
TEST_F(MusicTempoTest, ModuleRowsHaveTheSpeedAndTempoOfTheSong) {
    ASSERT_EQ(player.LoadMusicData(test::MakeTrackerMod()), 0);
    const struct {
        int32_t order, row;
        double rowMs;
    } cases[] = {
        {0, 0, 60},        {0, 7, 60},    {0, 8, 50},     {0, 15, 50}, {1, 0, 100.0 / 3},
        {1, 3, 100.0 / 3}, {1, 4, 31.25}, {2, 0, 46.875}, {0, 0, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.order) + ":" + std::to_string(c.row));
        MusicTempo tempo;
        ASSERT_TRUE(player.TempoAt(c.order, c.row, tempo));
        EXPECT_NEAR(tempo.rowMs, c.rowMs, 1e-9);
        EXPECT_EQ(tempo.rowsPerBeat, 4);
    }
    MusicTempo tempo;
    EXPECT_FALSE(player.TempoAt(3, 0, tempo));   // past the song's orders
    EXPECT_FALSE(player.TempoAt(0, 64, tempo));  // past the pattern's rows
}

TEST_F(MusicTempoTest, StreamsHaveATempoOnlyWithABeatGrid) {
    ASSERT_EQ(player.LoadMusicData(test::MakeWav(22050, 1, 22050)), 0);
    MusicTempo tempo;
    EXPECT_FALSE(player.TempoAt(0, 0, tempo));
    BeatGrid grid;
    grid.bpm = 128;
    grid.rowsPerBeat = 3;
    ASSERT_TRUE(player.SetBeatGrid(grid));
    ASSERT_TRUE(player.TempoAt(0, 0, tempo));
    EXPECT_DOUBLE_EQ(tempo.rowMs, 60000.0 / (128 * 3));
    EXPECT_EQ(tempo.rowsPerBeat, 3);
    player.FreeMusic();
    EXPECT_FALSE(player.TempoAt(0, 0, tempo));
}

}  // namespace
}  // namespace corvale
