// --music-info's estimate of a stream's tempo and first beat, by the beat
// tracker of the aubio library. The player is not linked to aubio (it
// would bring a whole codec stack into the portable, browser and Windows
// builds): the library is loaded when asked for, and without it there is
// simply no estimate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "music/beat_grid.h"

namespace corvale {

// The library loaded at run time.
inline constexpr const char* kAubioLibrary = "libaubio.so.5";

// Whether the beat tracker can be used; when not, `why` says so.
bool BeatTrackerAvailable(std::string& why);

// Tracks the beats of the stream in `data` (decoded and mixed to mono, in
// steps of about 6 ms) and fits a grid of 4 beats a bar and 4 rows a beat
// to them (FitBeatGrid). False, with `why`, when there is no
// estimate: no library, no stream, too few beats.
bool EstimateTempo(const uint8_t* data, size_t size, BeatGrid& grid, std::string& why);

// The line --music-info prints after a stream's: the estimate as a ready
// SetBeatGrid line, or why there is none.
std::string TempoEstimateText(const uint8_t* data, size_t size);

}  // namespace corvale
