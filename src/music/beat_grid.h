// A beat grid laid over a stream: its positions read like a module's, in bars
// and rows. Rows are equal steps of a beat, counted from the first beat
// (bar 0, row 0); the position at a time is the row whose first sample is at
// or before it. Before the second row's first sample the position is 0 0, so
// the start of the music (a lead-in before the first beat included) reads as
// bar 0, row 0, as a module's start does.
//
// Every conversion between rows, samples and seconds goes through the
// functions here, so the player, --music-info, --start and the timeline
// picture agree to the sample.
#pragma once

#include <cstdint>
#include <string>

namespace corvale {

struct BeatGrid {
    double bpm = 0;           // beats per minute
    int32_t beatsPerBar = 4;  // beats in one bar
    int32_t rowsPerBeat = 4;  // rows in one beat: the position's steps
    double offsetMs = 0;      // the first beat's time; negative: before the music starts

    // Whether the numbers make a grid the player can use (see ReadBeatGrid).
    bool Valid() const;
    int32_t RowsPerBar() const { return beatsPerBar * rowsPerBeat; }
    double RowSeconds() const { return 60.0 / (bpm * rowsPerBeat); }
    double BeatSeconds() const { return 60.0 / bpm; }

    // Start time of row `index` (counted from the first beat, may be
    // negative) in seconds, and its first sample at `rate`: the first sample
    // at or after that time.
    double RowSeconds(int64_t index) const;
    int64_t RowFirstFrame(int64_t index, uint32_t rate) const;
    // The row of sample `frame`: the last one whose first sample is at or
    // before it, 0 before the second row.
    int64_t RowAt(uint64_t frame, uint32_t rate) const;
    // The first sample at which the position reads row `index`: its first
    // sample, or 0 for rows that start before the music (or for row 0).
    uint64_t FirstFrameOf(int64_t index, uint32_t rate) const;

    // A row index as (bar, row within the bar), and back.
    void Split(int64_t index, int32_t& bar, int32_t& row) const;
    int64_t Index(int32_t bar, int32_t row) const { return int64_t{bar} * RowsPerBar() + row; }
};

// The limits ReadBeatGrid holds a grid to.
inline constexpr double kMaxBeatGridBpm = 1000;
inline constexpr int32_t kMaxBeatsPerBar = 64;
inline constexpr int32_t kMaxRowsPerBeat = 64;
inline constexpr double kMaxBeatGridOffsetMs = 3600000;

// Reads SetBeatGrid's arguments: BPM (decimal), beats per bar and rows per
// beat (integers, default 4 each) and the first beat's time in milliseconds
// (decimal, default 0). False, with `why`, when a value is out of range:
// BPM above 0 up to 1000, 1 to 64 beats and rows, an offset within an hour.
bool ReadBeatGrid(const char* arguments, BeatGrid& grid, std::string& why);

// The grid as a script line's arguments: "128 4 4 250" (BPM with up to three
// decimals, the offset to the tenth of a millisecond, both without trailing
// zeros).
std::string BeatGridArguments(const BeatGrid& grid);

}  // namespace corvale
