// --timeline on a small script over a stream made here: where the bars, the
// playing and transition spans, the marks and the problems fall in time and
// in the picture, and the loudness of the music under them.
#include "app/timeline_chart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "app/timeline_svg.h"
#include "files/file_system.h"
#include "files/scratch_dir.h"
#include "music/music_fixtures.h"

namespace corvale {
namespace {

// One pass of the recording: events land on the 10 ms clock.
constexpr double kPass = 0.0101;

class TimelineChartTest : public ::testing::Test {
protected:
    TimelineChartTest() {
        // 8 s: silent for 2 s, then a square wave at half of full scale.
        const std::vector<uint8_t> wav = test::MakeWavOf(44100, 1, 8 * 44100, [](uint32_t i, int) {
            return static_cast<int16_t>(i < 2 * 44100 ? 0 : (i / 50 % 2 ? 16384 : -16384));
        });
        WriteTestFile(dir / "beat.wav", wav);
        FileSystem::ResetFileSystem(dir.Path().c_str());
    }
    ~TimelineChartTest() override { FileSystem::ShutdownFileSystem(); }

    void Record(const std::string& script) {
        std::ofstream(dir / "script.txt") << script;
        std::string error;
        ASSERT_TRUE(RecordTimelineChart("script.txt", chart, error)) << error;
    }

    ScratchDir dir;
    TimelineChart chart;
};

TEST_F(TimelineChartTest, BarsSpansMarksAndProblemsWhereTheyHappen) {
    Record(
        "0 0 - NEW LoadMusic beat.wav\n"                            // 1
        "0 0 a NEW ImagePanel \"\" -1 0 0 0 0 255 255 255 255\n"    // 2
        "0 0 - NEW PlayMusic\n"                                     // 3
        "1 0 a PLAY\n"                                              // 4
        "1 5 a SETPOS 500 10 10\n"                                  // 5
        "2 5 a DELETE\n"                                            // 6
        "3 0 b NEW ImagePanel \"\" -1 0 800 0 0 255 255 255 255\n"  // 7: slides in
        "3 0 b PLAY\n"                                              // 8
        "3 0 a NEW TextPanel font.fnt Hi\n"                         // 9: font missing
        "3 0 a SETEASE wobble\n"                                    // 10
        "4 0 b PAUSE\n"                                             // 11
        "5 0 - NEW DemoEnd\n"                                       // 12
        "6 0 b PLAY\n");                                            // 13
    EXPECT_EQ(chart.ending, "the demo ends");
    EXPECT_NEAR(chart.seconds, 5.0, kPass);
    EXPECT_EQ(chart.axis, ChartAxis::Seconds);
    ASSERT_EQ(chart.rows.size(), 3u);
    EXPECT_EQ(chart.rows[1].name, "A");
    EXPECT_EQ(chart.rows[2].name, "B");

    // Each bar and span as (row, from, to).
    struct Expected {
        size_t row, bar;
        double from, to;
        bool deleted;
        std::vector<ChartSpan> playing, transitions;
    };
    const Expected bars[] = {
        {1, 0, 0.0, 2.5, true, {{1.0, 2.5}}, {{1.5, 2.0}}},
        {1, 1, 3.0, 5.0, false, {}, {}},
        {2, 0, 3.0, 5.0, false, {{3.0, 4.0}}, {{3.0, 3.8}}},
    };
    for (const Expected& e : bars) {
        SCOPED_TRACE(std::to_string(e.row) + "/" + std::to_string(e.bar));
        ASSERT_LT(e.bar, chart.rows[e.row].bars.size());
        const ChartBar& bar = chart.rows[e.row].bars[e.bar];
        EXPECT_NEAR(bar.from, e.from, kPass);
        EXPECT_NEAR(bar.to, e.to, kPass);
        EXPECT_EQ(bar.deleted, e.deleted);
        ASSERT_EQ(bar.playing.size(), e.playing.size());
        for (size_t i = 0; i < e.playing.size(); ++i) {
            EXPECT_NEAR(bar.playing[i].from, e.playing[i].from, kPass);
            EXPECT_NEAR(bar.playing[i].to, e.playing[i].to, kPass);
        }
        ASSERT_EQ(bar.transitions.size(), e.transitions.size());
        for (size_t i = 0; i < e.transitions.size(); ++i) {
            EXPECT_NEAR(bar.transitions[i].from, e.transitions[i].from, kPass);
            EXPECT_NEAR(bar.transitions[i].to, e.transitions[i].to, kPass);
        }
    }
    EXPECT_EQ(chart.rows[1].bars[1].className, "TextPanel");

    // Marks: the global lines on row 0, the rest on their layer's row.
    std::vector<std::pair<int, std::string>> global;
    for (const ChartMark& mark : chart.rows[0].marks) global.emplace_back(mark.line, mark.command);
    EXPECT_EQ(global, (std::vector<std::pair<int, std::string>>{
                          {1, "LoadMusic"}, {3, "PlayMusic"}, {12, "DemoEnd"}}));
    ASSERT_EQ(chart.rows[1].marks.size(), 6u);
    EXPECT_EQ(chart.rows[1].marks[3].command, "DELETE");
    EXPECT_NEAR(chart.rows[1].marks[3].seconds, 2.5, kPass);
    EXPECT_EQ(chart.rows[1].marks[2].text, "1 5 A SETPOS 500 10 10");

    // Problems at their line's place: the missing font, the layer no PLAY
    // reaches and the unknown shape on A's second bar, the line after
    // DemoEnd at the end of B's row.
    std::vector<std::tuple<int, size_t, bool>> problems;
    for (const ChartProblem& p : chart.problems) problems.emplace_back(p.line, p.row, p.error);
    EXPECT_EQ(problems, (std::vector<std::tuple<int, size_t, bool>>{
                            {9, 1, true}, {9, 1, false}, {10, 1, false}, {13, 2, false}}));
    ASSERT_EQ(chart.problems.size(), 4u);
    EXPECT_NEAR(chart.problems[0].seconds, 3.0, kPass);
    EXPECT_NEAR(chart.problems[3].seconds, 5.0, kPass);
    EXPECT_NE(chart.problems[0].text.find("font not found: font.fnt"), std::string::npos);
    EXPECT_EQ(chart.problems[3].text, "never runs: the demo ends before it");

    // The stream's positions: seconds and tenths as they came.
    ASSERT_GE(chart.positions.size(), 50u);
    EXPECT_EQ(chart.positions[25].major, 2);
    EXPECT_EQ(chart.positions[25].minor, 5);
    EXPECT_NEAR(chart.positions[25].seconds, 2.5, kPass);

    // Loudness: silence, then the square wave at -6 dB.
    ASSERT_GE(chart.loudness.size(), 90u);
    EXPECT_LT(chart.loudness[20], -80);
    EXPECT_NEAR(chart.loudness[60], -6.02, 0.1);

    // In the picture: each bar's rectangle at 40 pixels a second from x 200.
    const std::string svg = TimelineSvg(chart);
    for (const Expected& e : bars) {
        const ChartBar& bar = chart.rows[e.row].bars[e.bar];
        char rect[128];
        std::snprintf(rect, sizeof rect,
                      "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"12.0\"",
                      ChartLayout::X(bar.from), ChartLayout::RowTop(e.row) + 6,
                      ChartLayout::X(bar.to) - ChartLayout::X(bar.from));
        EXPECT_NE(svg.find(rect), std::string::npos) << rect;
        EXPECT_NEAR(ChartLayout::X(bar.from), 200 + 40 * e.from, 0.5);
    }
    EXPECT_NEAR(ChartLayout::RowTop(2), 72 + 2 * 24, 1e-9);
    // Every problem is a red mark with its line in the tooltip.
    EXPECT_NE(svg.find("<title>line 9 (3.00 s, A): error: font not found: font.fnt</title>"),
              std::string::npos);
    size_t polygons = 0;
    for (size_t at = svg.find("<polygon"); at != std::string::npos;
         at = svg.find("<polygon", at + 1))
        ++polygons;
    EXPECT_EQ(polygons, 4u);
}

// A module's positions label orders; a script the music never lets finish
// stops when the music stops, and says which lines never ran.
TEST_F(TimelineChartTest, MusicThatStopsEndsThePicture) {
    Record(
        "0 0 - NEW LoadMusic beat.wav\n"
        "0 0 - NEW PlayMusic\n"
        "0 0 x NEW Fire3D\n"
        "20 0 x PLAY\n");
    EXPECT_EQ(chart.ending, "the music stops with events still waiting");
    // The stream ends at 8 s; five still seconds later the picture ends.
    EXPECT_NEAR(chart.seconds, 8.0 + 5.0, 0.15);
    ASSERT_EQ(chart.problems.size(), 2u);  // FirePart.tga is missing too
    EXPECT_EQ(chart.problems[1].line, 4);
    EXPECT_EQ(chart.problems[1].text, "never runs: the music does not reach 20 0");
    EXPECT_EQ(chart.rows[1].bars[0].className, "Fire3D");
    EXPECT_NEAR(chart.rows[1].bars[0].to, chart.seconds, 1e-9);
}

// Names stay readable in the name column: a long one drops its class
// label (its bars' titles keep it), one longer than the column is narrowed.
TEST(TimelineSvg, LongNamesKeepTheColumnToThemselves) {
    TimelineChart chart;
    chart.rows.resize(4);
    const struct {
        std::string name;
        bool classShown;
        bool narrowed;
    } rows[] = {
        {"LOGO", true, false},
        {"CREDITS_SCROLLER", false, false},
        {"A_NAME_FAR_TOO_LONG_FOR_THE_COLUMN_OF_NAMES", false, true},
    };
    for (size_t r = 0; r < 3; ++r) {
        chart.rows[r + 1].name = rows[r].name;
        ChartBar bar;
        bar.to = 1;
        bar.className = "ImagePanel" + std::to_string(r);
        chart.rows[r + 1].bars.push_back(bar);
    }
    const std::string svg = TimelineSvg(chart);
    for (size_t r = 0; r < 3; ++r) {
        const size_t name = svg.find(">" + rows[r].name + "</text>");
        ASSERT_NE(name, std::string::npos) << rows[r].name;
        const size_t start = svg.rfind("<text", name);
        EXPECT_EQ(svg.substr(start, name - start).find("textLength=\"184.0\"") != std::string::npos,
                  rows[r].narrowed)
            << rows[r].name;
        EXPECT_EQ(svg.find(">ImagePanel" + std::to_string(r) + "</text>") != std::string::npos,
                  rows[r].classShown)
            << rows[r].name;
    }
}

// A beat grid makes the stream's positions bars and rows, labelled as bars
// with a faint line on each beat: 120 BPM, 4 rows a beat, first beat at 0.5 s.
TEST_F(TimelineChartTest, BeatGridCountsBars) {
    Record(
        "0 0 - NEW LoadMusic beat.wav\n"
        "0 0 - NEW SetBeatGrid 120 4 4 500\n"
        "0 0 - NEW PlayMusic\n"
        "2 0 - NEW DemoEnd\n");
    EXPECT_EQ(chart.axis, ChartAxis::Bars);
    EXPECT_EQ(chart.rowsPerBeat, 4);
    EXPECT_NEAR(chart.seconds, 4.5, kPass);  // bar 2 starts at 0.5 + 2 x 2 s
    const auto bar1 = std::find_if(chart.positions.begin(), chart.positions.end(),
                                   [](const ChartPosition& p) { return p.major == 1; });
    ASSERT_NE(bar1, chart.positions.end());
    EXPECT_EQ(bar1->minor, 0);
    EXPECT_NEAR(bar1->seconds, 2.5, kPass);
    const std::string svg = TimelineSvg(chart);
    EXPECT_NE(svg.find("bars and rows"), std::string::npos);
    EXPECT_NE(svg.find(">bar 1<"), std::string::npos);
}

// Transitions written in rows and beats last as long as those rows and
// beats of the music where they start: on a module, 120 ms rows (speed 6,
// tempo 125) in order 0 and 100 ms rows after its tempo 150 in order 1; on a
// stream, the rows of its beat grid (120 BPM, 4 rows a beat, from 0.5 s).
TEST_F(TimelineChartTest, DurationsInRowsAndBeatsFollowTheTempo) {
    const std::vector<uint8_t> mod =
        test::MakeMod({{{0, 0, 428, 1, 0xF, 0x06}}, {{0, 0, 428, 1, 0xF, 0x96}}}, {0, 1});
    WriteTestFile(dir / "song.mod", mod);
    const struct {
        std::string script;
        std::vector<ChartSpan> transitions;
    } cases[] = {
        {"0 0 - NEW LoadMusic song.mod\n"
         "0 0 a NEW ImagePanel \"\" -1 0 0 0 0 255 255 255 0\n"
         "0 0 - NEW PlayMusic\n"
         "0 0 a PLAY\n"
         "0 8 a SETRGB 16r 255 255 255 255\n"  // 0.96 s, 16 x 120 ms
         "1 0 a SETRGB 16r 255 255 255 0\n"    // 7.68 s, 16 x 100 ms
         "1 32 a SETPOS 2b 10 10\n"            // 10.88 s, 8 x 100 ms
         "1 48 - NEW DemoEnd\n",
         {{0.96, 2.88}, {7.68, 9.28}, {10.88, 11.68}}},
        {"0 0 - NEW LoadMusic beat.wav\n"
         "0 0 - NEW SetBeatGrid 120 4 4 500\n"
         "0 0 a NEW ImagePanel \"\" -1 0 2b 9 9 255 255 255 255\n"  // slides in at PLAY
         "0 0 - NEW PlayMusic\n"
         "1 0 a PLAY\n"            // 2.5 s, 2 beats of 0.5 s
         "2 4 a SETPOS 16r 0 0\n"  // 5 s, 16 x 125 ms
         "3 8 - NEW DemoEnd\n",
         {{2.5, 3.5}, {5.0, 7.0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        Record(c.script);
        ASSERT_EQ(chart.rows.size(), 2u);
        const std::vector<ChartSpan>& spans = chart.rows[1].bars.at(0).transitions;
        ASSERT_EQ(spans.size(), c.transitions.size());
        for (size_t i = 0; i < spans.size(); ++i) {
            EXPECT_NEAR(spans[i].from, c.transitions[i].from, kPass) << i;
            EXPECT_NEAR(spans[i].to, c.transitions[i].to, kPass) << i;
        }
    }
}

TEST_F(TimelineChartTest, ScriptThatDoesNotLoadSaysWhy) {
    std::string error;
    EXPECT_FALSE(RecordTimelineChart("none.txt", chart, error));
    EXPECT_NE(error.find("none.txt:0: "), std::string::npos) << error;
    std::ofstream(dir / "bad.txt") << "0 0 a NEW ImagePanel x\n0 0\n";
    EXPECT_FALSE(RecordTimelineChart("bad.txt", chart, error));
    EXPECT_NE(error.find("bad.txt:2: line has no target name"), std::string::npos) << error;
}

}  // namespace
}  // namespace corvale
