/*
 * Converts between row numbers, seconds and sample frames, and reads and writes a grid as script
 * arguments. RowFirstFrame alone decides on which sample a row begins; RowAt and FirstFrameOf
 * build on it, so they cannot disagree. The conversions divide by the tempo and the rows per beat,
 * so they need a grid that passes Valid.
 */
#include "music/beat_grid.h"

#include <cmath>
#include <cstdio>

#include "tokens/tokens.h"

namespace corvale {

namespace {

// Sample positions are products of decimals: a row that starts exactly on a
// sample must not be pushed to the next one by a rounding error.
constexpr double kSampleTolerance = 1e-6;

// `value` printed with up to `decimals` decimals, trailing zeros dropped.
std::string Trimmed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string out = text;
    // Zeros are dropped only after a decimal point: "128.000" becomes "128", but "100" must not
    // become "1".
    if (out.find('.') != std::string::npos) {
        out.erase(out.find_last_not_of('0') + 1);
        if (out.back() == '.') out.pop_back();
    }
    // A small negative value such as -0.04 at one decimal prints as "-0.0" and is trimmed to "-0".
    return out == "-0" ? "0" : out;
}

}  // namespace

bool BeatGrid::Valid() const {
    return std::isfinite(bpm) && bpm > 0 && bpm <= kMaxBeatGridBpm && beatsPerBar >= 1 &&
           beatsPerBar <= kMaxBeatsPerBar && rowsPerBeat >= 1 && rowsPerBeat <= kMaxRowsPerBeat &&
           std::isfinite(offsetMs) && std::fabs(offsetMs) <= kMaxBeatGridOffsetMs;
}

double BeatGrid::RowSeconds(int64_t index) const {
    return offsetMs / 1000.0 + static_cast<double>(index) * 60.0 / (bpm * rowsPerBeat);
}

int64_t BeatGrid::RowFirstFrame(int64_t index, uint32_t rate) const {
    // At 120 BPM, 4 rows a beat and 44100 Hz a row lasts 5512.5 frames, so row 1 begins on sample
    // 5513 and row 2 on 11025.
    const double frames =
        offsetMs * rate / 1000.0 + static_cast<double>(index) * (60.0 * rate) / (bpm * rowsPerBeat);
    return static_cast<int64_t>(std::ceil(frames - kSampleTolerance));
}

int64_t BeatGrid::RowAt(uint64_t frame, uint32_t rate) const {
    const auto at = static_cast<int64_t>(frame);
    const double rowFrames = (60.0 * rate) / (bpm * rowsPerBeat);
    auto index = static_cast<int64_t>(
        std::floor((static_cast<double>(at) - offsetMs * rate / 1000.0) / rowFrames));
    // The estimate is within a row; the first samples decide.
    while (RowFirstFrame(index + 1, rate) <= at) ++index;
    while (index > 0 && RowFirstFrame(index, rate) > at) --index;
    return index < 0 ? 0 : index;
}

uint64_t BeatGrid::FirstFrameOf(int64_t index, uint32_t rate) const {
    // With that grid and an offset of -250 ms, sample 0 already lies in row 2, so rows up to 2
    // give 0 and row 3 gives 5513.
    if (index <= RowAt(0, rate)) return 0;
    return static_cast<uint64_t>(RowFirstFrame(index, rate));
}

void BeatGrid::Split(int64_t index, int32_t& bar, int32_t& row) const {
    const int64_t perBar = RowsPerBar();
    int64_t whole = index / perBar;
    int64_t rest = index % perBar;
    // Division truncates towards zero, so row -1 with 16 rows a bar first gives bar 0, row -1;
    // this turns it into bar -1, row 15.
    if (rest < 0) {
        rest += perBar;
        --whole;
    }
    bar = static_cast<int32_t>(whole);
    row = static_cast<int32_t>(rest);
}

bool ReadBeatGrid(const char* arguments, BeatGrid& grid, std::string& why) {
    const char* cursor = arguments != nullptr ? arguments : "";
    // Values are read into a local grid, so the caller's stays unchanged on failure.
    BeatGrid read;
    read.bpm = ReadFloat(cursor, 0.0f);
    read.beatsPerBar = ReadInt(cursor, 4);
    read.rowsPerBeat = ReadInt(cursor, 4);
    read.offsetMs = ReadFloat(cursor, 0.0f);
    // Written as a negation so that NaN is refused as well.
    if (!(read.bpm > 0) || read.bpm > kMaxBeatGridBpm) {
        why = "the tempo must be above 0 and at most 1000 BPM, not " + Trimmed(read.bpm, 3);
    } else if (read.beatsPerBar < 1 || read.beatsPerBar > kMaxBeatsPerBar) {
        why = "beats per bar must be 1 to 64, not " + std::to_string(read.beatsPerBar);
    } else if (read.rowsPerBeat < 1 || read.rowsPerBeat > kMaxRowsPerBeat) {
        why = "rows per beat must be 1 to 64, not " + std::to_string(read.rowsPerBeat);
    } else if (!read.Valid()) {
        // The other values have passed by now, so only the offset can be at fault.
        why = "the first beat must lie within an hour of the start, not at " +
              Trimmed(read.offsetMs, 1) + " ms";
    } else {
        grid = read;
        return true;
    }
    return false;
}

std::string BeatGridArguments(const BeatGrid& grid) {
    // The order matches ReadBeatGrid's. Rounding loses finer digits: 128.0004 BPM is written as
    // 128.
    return Trimmed(grid.bpm, 3) + " " + std::to_string(grid.beatsPerBar) + " " +
           std::to_string(grid.rowsPerBeat) + " " + Trimmed(grid.offsetMs, 1);
}

}  // namespace corvale
