// What an author needs to time a script to a music file: a module's orders
// with their patterns, row counts and start times, or a stream's length. Read
// from the file's bytes without a sound device.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "music/beat_grid.h"

namespace corvale {

// A music position: (order, row) of a module, (seconds, tenths) of a
// stream, compared as the timeline compares them.
struct MusicPosition {
    int32_t major = 0;
    int32_t minor = 0;
    auto operator<=>(const MusicPosition&) const = default;
};

struct MusicOrder {
    int32_t pattern = -1;  // -1: a separator
    int32_t rows = 0;
    // Whether the song plays this order when it plays once, from the start
    // (jumps and breaks may pass an order by; orders may follow its end).
    bool reached = false;
    double startSeconds = 0;  // where the player puts row 0 of a reached order
};

struct MusicInfo {
    bool module = false;             // else a stream
    std::string title;               // a module's title, may be empty
    double seconds = 0;              // the whole length as played once
    std::vector<MusicOrder> orders;  // modules only
    // Modules: the order the position stays at once the song has played (one
    // past the last order played; row 0).
    int32_t endOrder = 0;
    // Why the player plays nothing of it, when ReadMusicInfo says false.
    std::string problem;
    // Streams: the sample rate and the length in sample frames.
    uint32_t rate = 0;
    uint64_t frames = 0;
};

// Reads what the player would play from `data`: a module first, else a
// stream. False, with `problem`, when the player would play nothing.
bool ReadMusicInfo(const uint8_t* data, size_t size, MusicInfo& info);

// Decodes a stream the player would play, each frame mixed to mono (the
// mean of its channels), and hands it to `take` in pieces of at most
// `piece` frames at the stream's rate (MusicInfo::rate). False when `data`
// is no such stream.
bool ReadStreamMono(const uint8_t* data, size_t size, size_t piece,
                    const std::function<void(const float* mono, size_t frames)>& take);

// The info as the --music-info listing prints it.
std::string MusicInfoText(const MusicInfo& info);

// How long the music plays from `from` (where a seek puts it: order and row
// of a module, second and tenth of a stream) until the timeline reads `to`
// or a later position, the song's end included (a module then stays one
// order past the last one played, a stream at its last tenth, or the last
// row of `grid`, its beat grid). Negative when it never does or `data` is no
// music.
double SecondsUntilPosition(const uint8_t* data, size_t size, MusicPosition from, MusicPosition to,
                            const BeatGrid* grid = nullptr);

// A stream's bars by `grid`, each with its start time, as the --music-info
// listing prints them after the stream's line.
std::string BeatGridListing(const MusicInfo& info, const BeatGrid& grid);

// Whether music position (major, minor) lies inside the music: an order of
// the song and a row of its pattern, or a time before a stream's end (a bar
// and a row starting before it, with a beat grid). When not, `why` says where
// the music ends.
bool PositionInMusic(const MusicInfo& info, int32_t major, int32_t minor, std::string& why,
                     const BeatGrid* grid = nullptr);

}  // namespace corvale
