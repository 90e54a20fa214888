// A passage played over and over while it is worked on: --loop-range A B,
// and in --dev the keys that set its start and end where the music is. The
// music plays from the start to the end and then goes back to the start,
// restarting the script there as a seek does.
#pragma once

#include <optional>
#include <string>

#include "music/music_info.h"

namespace corvale {

class LoopRange {
public:
    LoopRange() = default;
    LoopRange(MusicPosition start, MusicPosition end) : start_(start), end_(end) {}

    // Sets one end at `at`. An end that no longer comes after the start (or
    // a start no longer before the end) is dropped, so that the loop waits
    // for its other end again.
    void SetStart(MusicPosition at);
    void SetEnd(MusicPosition at);
    void Clear();

    // Both ends are set: the music goes round.
    bool Active() const { return start_ && end_; }
    const std::optional<MusicPosition>& Start() const { return start_; }
    const std::optional<MusicPosition>& End() const { return end_; }
    // True when music at `position` has reached the end: time to go back.
    bool Reached(MusicPosition position) const { return Active() && position >= *end_; }

    // The loop for the --dev overlay: "loop 4:0 to 6:0" ("loop 12.5 to 15.0 s"
    // for a `stream`), the one end set so far, or empty when none is.
    std::string Text(bool stream) const;

private:
    std::optional<MusicPosition> start_;
    std::optional<MusicPosition> end_;
};

}  // namespace corvale
