// What --timeline draws: a script played through over its music, without a
// display. The script runs exactly as a capture runs it (the music rendered
// offline, the timeline dispatching on the frame clock), but its layers are
// stand-ins that only keep time, so nothing is loaded or drawn. Every event
// is kept with the second it ran at, every layer with the seconds it lived,
// played and moved, the music with its positions and loudness, and the
// findings of --check with the place they belong.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvale {

class MusicPlayer;

// What the music positions along the top count.
enum class ChartAxis {
    Orders,   // a module: orders and rows
    Seconds,  // a stream: whole seconds and tenths
    Bars,     // music read on a beat grid: bars and the rows within them
};

// The axis a music player's positions are read on.
ChartAxis ChartAxisOf(const MusicPlayer& music);

struct ChartSpan {
    double from = 0;
    double to = 0;
};

// An event as it ran on a row.
struct ChartMark {
    double seconds = 0;
    int line = 0;
    std::string command;  // the verb or command, or the global command's name
    std::string text;     // the script line's target, command and arguments
};

// One layer, from the NEW that made it to its DELETE or the end.
struct ChartBar {
    double from = 0;
    double to = 0;
    bool deleted = false;
    std::string className;
    std::vector<ChartSpan> playing;      // between PLAY and PAUSE
    std::vector<ChartSpan> transitions;  // while a panel's transition runs
};

// A layer name's row: its layers one after the other (a name made again
// while its layer still lives gets a row of its own), and the events that
// reached them. Row 0 holds the global lines.
struct ChartRow {
    std::string name;  // the layer's name (upper case, as scripts keep it); empty for row 0
    std::vector<ChartBar> bars;
    std::vector<ChartMark> marks;
};

// A --check finding (or an event that never runs) where it happens.
struct ChartProblem {
    size_t row = 0;
    double seconds = 0;
    int line = 0;
    bool error = false;
    std::string text;
};

// The music position from `seconds` on.
struct ChartPosition {
    double seconds = 0;
    int32_t major = 0;
    int32_t minor = 0;
};

struct TimelineChart {
    std::string scriptName;
    ChartAxis axis = ChartAxis::Seconds;
    int32_t rowsPerBeat = 4;  // orders and bars: the rows of a beat, drawn as faint lines
    int eventCount = 0;
    double seconds = 0;  // how long the demo ran
    // Why it stopped: the demo ended (DemoEnd, the last line), the music
    // stopped moving with events still waiting, or the time limit came.
    std::string ending;
    std::vector<ChartRow> rows;
    std::vector<ChartPosition> positions;  // each change of the music position
    double loudnessStep = 0.05;            // seconds per loudness value
    std::vector<float> loudness;           // RMS of the sound heard, dB below full scale
    std::vector<ChartProblem> problems;
};

// The longest demo drawn, in seconds of demo time.
inline constexpr double kLongestChart = 15 * 60;

// Plays the script `scriptName` through (the file system set up as for
// playing it) into `chart`. False, with `error` saying why as --check would,
// when the script cannot be loaded.
bool RecordTimelineChart(const std::string& scriptName, TimelineChart& chart, std::string& error);

}  // namespace corvale
