// End to end: a stream timed in bars and rows by SetBeatGrid, on click tracks
// made here. In a capture every row's event fires on the first frame whose
// time is at or after the row's first sample, OFFMASK 3 shows a panel on the
// beats and nowhere else, and --start, --music-info and --check speak bars.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "e2e/png_file.h"
#include "e2e/run_corvale.h"
#include "files/scratch_dir.h"
#include "music/music_fixtures.h"

namespace corvale::test {
namespace {

struct ClickTrack {
    uint32_t rate;
    double bpm;
    double offsetMs;
    int fps;
};

// Row i's first sample, worked out here from the definition: the first
// sample at or after the row's time (4 rows a beat).
int64_t RowFirstSample(const ClickTrack& c, int64_t row) {
    const double exact = c.rate * (c.offsetMs / 1000 + static_cast<double>(row) * 15 / c.bpm);
    return static_cast<int64_t>(std::ceil(exact - 1e-6));
}

// The stream's sample at the start of frame k: k / fps of music.
int64_t FrameSample(const ClickTrack& c, int64_t k) {
    return k * c.rate / c.fps;
}

// The row the position reads at frame k (the lead-in reads as row 0).
int64_t RowAtFrame(const ClickTrack& c, int64_t k) {
    int64_t row = 0;
    while (RowFirstSample(c, row + 1) <= FrameSample(c, k)) ++row;
    return row;
}

std::string GridScript(const ClickTrack& c) {
    char grid[96];
    std::snprintf(grid, sizeof grid, "0 0 - NEW SetBeatGrid %g 4 4 %g\n", c.bpm, c.offsetMs);
    return "0 0 - NEW SetFillColor 0 0 0 255\n"
           "0 0 - NEW LoadMusic clicks.wav\n" +
           std::string(grid) + "0 0 - NEW PlayMusic\n";
}

class BeatGridCapture : public testing::TestWithParam<ClickTrack> {
protected:
    void SetUp() override {
        const ClickTrack& c = GetParam();
        WriteTestFile(dir / "data/clicks.wav", MakeClickTrack(c.rate, c.bpm, c.offsetMs, 8));
    }
    ScratchDir dir;
};

// An event on every row of bars 0 to 2 (16 rows a bar): each fires on the
// first pass whose music time is at or after its row's first sample.
TEST_P(BeatGridCapture, EventsOnRowsFireOnTheIdealPass) {
    const ClickTrack& c = GetParam();
    std::string script = GridScript(c);
    const int firstEventLine = 5;
    for (int row = 0; row < 48; ++row) {
        script +=
            std::to_string(row / 16) + " " + std::to_string(row % 16) + " - NEW SetBlitMode 0\n";
    }
    script += "3 0 - NEW DemoEnd\n";
    WriteTestFile(dir / "data/KestiwelSlide.txt", script);
    const RunResult run =
        RunCorvale(dir.Path(), "--capture out --size 16x16 --fps " + std::to_string(c.fps) +
                                   " --frames " + std::to_string(8 * c.fps) + " --trace");
    ASSERT_EQ(run.status, 0) << run.output;
    std::map<int, std::pair<int, std::string>> fired;  // line: pass, position
    for (size_t at = run.output.find("pass "); at != std::string::npos;
         at = run.output.find("pass ", at + 1)) {
        int pass = 0, bar = 0, row = 0, line = 0;
        if (std::sscanf(run.output.c_str() + at, "pass %d  t %*s  music %d:%d  line %d", &pass,
                        &bar, &row, &line) == 4) {
            fired[line] = {pass, std::to_string(bar) + ":" + std::to_string(row)};
            // Late against the row's sound by less than a frame.
            const size_t late = run.output.find("  late ", at);
            double ms = 0;
            if (pass > 0 && late < run.output.find('\n', at) &&
                std::sscanf(run.output.c_str() + late, "  late %lf", &ms) == 1) {
                EXPECT_LT(ms, 1000.0 / c.fps) << "line " << line;
            }
        }
    }
    for (int row = 1; row < 48; ++row) {
        int64_t ideal = 0;
        while (FrameSample(c, ideal) < RowFirstSample(c, row)) ++ideal;
        const auto event = fired.find(firstEventLine + row);
        ASSERT_NE(event, fired.end()) << "row " << row << "\n" << run.output;
        EXPECT_EQ(event->second.first, ideal) << "row " << row;
        EXPECT_EQ(event->second.second, std::to_string(row / 16) + ":" + std::to_string(row % 16));
    }
}

// A 16x16 white panel with OFFMASK 3 is seen exactly while the position is
// on a beat's row (rows 0, 4, 8 and 12 of every bar).
TEST_P(BeatGridCapture, OffMaskThreeShowsThePanelOnTheBeats) {
    const ClickTrack& c = GetParam();
    const int frames = 3 * c.fps;
    WriteTestFile(dir / "data/KestiwelSlide.txt",
                  GridScript(c) +
                      "0 0 box NEW ImagePanel \"\" -1 0 0 0 0 255 255 255 255\n"
                      "0 0 box SETSCALE 0 16 16\n"
                      "0 0 box OFFMASK 3\n"
                      "0 0 box PLAY\n"
                      "99 0 - NEW DemoEnd\n");
    const RunResult run =
        RunCorvale(dir.Path(), "--capture out --size 16x16 --fps " + std::to_string(c.fps) +
                                   " --frames " + std::to_string(frames));
    ASSERT_EQ(run.status, 0) << run.output;
    int shown = 0;
    for (int k = 0; k < frames; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "out/frame-%06d.png", k);
        const PngImage image = ReadPng(dir / name);
        ASSERT_FALSE(image.rgba.empty()) << name;
        const bool onBeat = RowAtFrame(c, k) % 4 == 0;
        EXPECT_EQ(image.rgba[0], onBeat ? 255 : 0) << "frame " << k << ", row " << RowAtFrame(c, k);
        shown += onBeat;
    }
    EXPECT_GT(shown, frames / 5);
}

INSTANTIATE_TEST_SUITE_P(ClickTracks, BeatGridCapture,
                         // Rows of 6 frames starting exactly on frames; rows
                         // between samples, of a 48 kHz stream too.
                         testing::Values(ClickTrack{44100, 125, 240, 50},
                                         ClickTrack{48000, 128, 333, 25},
                                         ClickTrack{44100, 133, 100, 60}),
                         [](const auto& info) {
                             return std::to_string(static_cast<int>(info.param.bpm)) + "Bpm" +
                                    std::to_string(info.param.fps) + "Fps";
                         });

// --start, --music-info and --check in bars and rows.
class BeatGridAuthoring : public testing::Test {
protected:
    void SetUp() override {
        WriteTestFile(dir / "data/clicks.wav", MakeClickTrack(44100, 120, 100, 5));
        WriteTestFile(dir / "data/Beat.txt",
                      "0 0 - NEW LoadMusic clicks.wav\n"
                      "0 0 - NEW SetBeatGrid 120 4 4 100\n"
                      "0 0 - NEW PlayMusic\n"
                      "0 8 - NEW SetBlitMode 0\n"
                      "1 2 - NEW SetBlitMode 0\n"
                      "1 3 - NEW SetBlitMode 0\n"
                      "2 0 - NEW DemoEnd\n");
    }
    ScratchDir dir;
};

TEST_F(BeatGridAuthoring, StartAtBarAndRow) {
    RunResult run = RunCorvale(dir.Path(),
                               "--script Beat.txt --capture out --size 16x16 --fps 50 "
                               "--start 1:2 --trace");
    ASSERT_EQ(run.status, 0) << run.output;
    // The events before 1:2 run at once; the first pass reads 1:2 itself.
    EXPECT_NE(run.output.find("pass 0  t -  music 1:2  line 4"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("music 1:2  line 5"), std::string::npos) << run.output;
    // Row 3 starts 125 ms after row 2: 6.25 frames at 50 fps.
    EXPECT_NE(run.output.find("pass 7  t 140.000  music 1:3  line 6"), std::string::npos)
        << run.output;
    const struct {
        const char* start;
        const char* why;
    } refused[] = {
        {"1.5", "--start 1.5: clicks.wav has a beat grid: its positions are BAR or BAR:ROW"},
        {"2:16", "--start 2:16: past the end of clicks.wav: a bar has 16 rows (0 to 15)"},
        {"3", "--start 3: past the end of clicks.wav: the stream ends at 5.0 s, in bar 2, row 7"},
    };
    for (const auto& c : refused) {
        run = RunCorvale(dir.Path(),
                         std::string("--script Beat.txt --capture out --start ") + c.start);
        EXPECT_EQ(run.status, 2) << run.output;
        EXPECT_NE(run.output.find(c.why), std::string::npos) << run.output;
    }
}

TEST_F(BeatGridAuthoring, MusicInfoListsTheScriptsBars) {
    const RunResult run = RunCorvale(dir.Path(), "--script Beat.txt --music-info clicks.wav");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Beat.txt:2: SetBeatGrid 120 4 4 100 lays bars of 4 beats of 4 rows "
                              "at 120.000 BPM, first beat at 100.0 ms: positions 0 0 to 2 7"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("    1     2.100 s\n    2     4.100 s\n"), std::string::npos)
        << run.output;
    // The stream's tempo line: a SetBeatGrid line, or why there is none
    // (without aubio, or for a stream too short for it).
    EXPECT_NE(run.output.find("\nclicks.wav: tempo "), std::string::npos) << run.output;
    // Another script lays no grid over the file: no bars.
    WriteTestFile(dir / "data/Plain.txt", "0 0 - NEW LoadMusic clicks.wav\n");
    const RunResult plain = RunCorvale(dir.Path(), "--script Plain.txt --music-info clicks.wav");
    EXPECT_EQ(plain.output.find("bar"), std::string::npos) << plain.output;
}

TEST_F(BeatGridAuthoring, CheckNamesGridsThatCannotWork) {
    WriteTestFile(dir / "data/song.mod", MakeTrackerMod());
    WriteTestFile(dir / "data/Bad.txt",
                  "0 0 - NEW SetBeatGrid 120\n"
                  "0 0 - NEW LoadMusic clicks.wav\n"
                  "0 0 - NEW SetBeatGrid 0 4 4 0\n"
                  "0 0 - NEW SetBeatGrid 120 3 4 0\n"
                  "1 11 - NEW SetBlitMode 0\n"
                  "1 14 - NEW SetBlitMode 0\n"
                  "2 0 - NEW LoadMusic song.mod\n"
                  "2 0 - NEW SetBeatGrid 120\n"
                  "2 14 - NEW DemoEnd\n");
    const RunResult run = RunCorvale(dir.Path(), "--script Bad.txt --check");
    EXPECT_EQ(run.status, 1) << run.output;
    for (const char* finding : {
             "Bad.txt:1: warning: the beat grid has no stream to lay over: no LoadMusic before it",
             "Bad.txt:3: error: beat grid not taken: the tempo must be above 0",
             "Bad.txt:6: warning: the row is past the end of its bar: a bar has 12 rows: 1 14 "
             "comes due at 2 2",
             "Bad.txt:8: warning: the beat grid has no stream to lay over: song.mod is a module",
         }) {
        EXPECT_NE(run.output.find(finding), std::string::npos) << finding << "\n" << run.output;
    }
    EXPECT_EQ(run.output.find("Bad.txt:5:"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Bad.txt:9: warning: the row"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace corvale::test
