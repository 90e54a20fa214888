#include "music/beat_fit.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace corvale {

namespace {

// Fewer beats than this say too little about a tempo.
constexpr size_t kMinBeats = 8;
// The tempi tried around the tracker's own, and the step between them.
constexpr double kSearchSpan = 0.05;
constexpr double kSearchStepBpm = 0.005;
// A whole BPM is taken when the beats agree with it nearly as well.
constexpr double kWholeBpmCoherence = 0.95;

// How well the beats agree with a grid of `period`: the length of the mean
// of the unit vectors at each beat's phase (1: every beat on the grid, near
// 0: no agreement), and the grid's phase in seconds.
double Coherence(const std::vector<double>& beats, double period, double& phase) {
    double c = 0, s = 0;
    for (const double t : beats) {
        const double angle = 2 * std::numbers::pi * t / period;
        c += std::cos(angle);
        s += std::sin(angle);
    }
    phase = std::atan2(s, c) / (2 * std::numbers::pi) * period;
    return std::hypot(c, s) / static_cast<double>(beats.size());
}

// The least-squares line seconds = phase + number x period through the
// beats within an eighth of a period of the grid given, numbered on it.
bool FitLine(const std::vector<double>& beats, double& period, double& phase) {
    double n = 0, sk = 0, st = 0, skk = 0, skt = 0;
    const double gridPeriod = period, gridPhase = phase;
    for (const double t : beats) {
        const double k = std::round((t - gridPhase) / gridPeriod);
        if (std::fabs(t - (gridPhase + k * gridPeriod)) > gridPeriod / 8) continue;
        n += 1;
        sk += k;
        st += t;
        skk += k * k;
        skt += k * t;
    }
    const double spread = n * skk - sk * sk;
    if (n < kMinBeats || spread <= 0) return false;
    period = (n * skt - sk * st) / spread;
    phase = (st - period * sk) / n;
    return period > 0;
}

}  // namespace

bool FitBeatGrid(const std::vector<double>& beats, double approximateBpm, double firstSoundSeconds,
                 FittedBeats& fitted, std::string& why) {
    if (beats.size() < kMinBeats) {
        why = "too few beats found (" + std::to_string(beats.size()) + ")";
        return false;
    }
    if (!(approximateBpm > 0) || !std::isfinite(approximateBpm)) {
        std::vector<double> intervals;
        for (size_t i = 1; i < beats.size(); ++i) intervals.push_back(beats[i] - beats[i - 1]);
        std::nth_element(intervals.begin(), intervals.begin() + intervals.size() / 2,
                         intervals.end());
        const double median = intervals[intervals.size() / 2];
        approximateBpm = median > 0 ? 60.0 / median : 0;
    }
    if (!(approximateBpm > 0) || approximateBpm > kMaxBeatGridBpm) {
        why = "the beats found are not in time";
        return false;
    }
    // The tempo the beats agree with best, near the tracker's.
    double bestBpm = 0, bestCoherence = -1, phase = 0;
    for (double bpm = approximateBpm * (1 - kSearchSpan); bpm <= approximateBpm * (1 + kSearchSpan);
         bpm += kSearchStepBpm) {
        double at = 0;
        const double coherence = Coherence(beats, 60.0 / bpm, at);
        if (coherence > bestCoherence) {
            bestCoherence = coherence;
            bestBpm = bpm;
            phase = at;
        }
    }
    double period = 60.0 / bestBpm;
    if (!FitLine(beats, period, phase)) {
        why = "too few beats found in time";
        return false;
    }
    double coherence = Coherence(beats, period, phase);
    double bpm = std::round(6000.0 / period) / 100;
    const double whole = std::round(60.0 / period);
    double wholePhase = 0;
    const double wholeCoherence = Coherence(beats, 60.0 / whole, wholePhase);
    if (wholeCoherence >= kWholeBpmCoherence * coherence) {
        bpm = whole;
        coherence = wholeCoherence;
        phase = wholePhase;
    } else {
        coherence = Coherence(beats, 60.0 / bpm, phase);
    }
    period = 60.0 / bpm;
    const double first = phase + std::round((firstSoundSeconds - phase) / period) * period;
    BeatGrid grid;
    grid.bpm = bpm;
    grid.beatsPerBar = 4;
    grid.rowsPerBeat = 4;
    grid.offsetMs = std::round(first * 10000) / 10;
    if (!grid.Valid()) {
        why = "the tempo found is out of range";
        return false;
    }
    fitted.grid = grid;
    fitted.coherence = coherence;
    return true;
}

}  // namespace corvale
