// A beat grid fitted to beat times a beat tracker found in a stream: the
// tempo and the time of the first beat, as a SetBeatGrid line would give
// them. The tracker's beats wander by a few milliseconds, miss some and find
// some that are not there; the grid is fitted to all of them at once, so no
// single beat decides.
#pragma once

#include <string>
#include <vector>

#include "music/beat_grid.h"

namespace corvale {

struct FittedBeats {
    BeatGrid grid;
    // How well the beats agree with the grid: from 0 (not at all) to 1
    // (every beat on it).
    double coherence = 0;
};

// Fits a grid of 4 beats a bar and 4 rows a beat to `beats` (seconds,
// ascending) that a tracker found at about `approximateBpm` (0: not known,
// the median interval is taken). The tempo within 5 % of it that the beats
// agree with best (the mean of their phases on the grid) is refined by the
// least-squares line through the beats numbered on it, without the beats
// more than an eighth of a period off; beats the tracker missed leave gaps,
// not errors. A whole BPM is taken when the beats agree with it nearly as
// well, else the BPM to the hundredth. The first beat is the grid's beat
// nearest `firstSoundSeconds` (where the music first makes a sound). False,
// with `why`, when too few beats are in time.
bool FitBeatGrid(const std::vector<double>& beats, double approximateBpm, double firstSoundSeconds,
                 FittedBeats& fitted, std::string& why);

}  // namespace corvale
