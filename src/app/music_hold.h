// Space in --dev: the music and the timeline pause together. The music stops
// where it is heard and, on resuming, starts again from there: a module at
// the row it had reached (a stream with a beat grid likewise), a plain stream
// at the whole second (the player's streams are placed by whole seconds, so
// up to 0.9 s is heard again).
#pragma once

#include <cstdint>

#include "music/music_player.h"

namespace corvale {

class MusicHold {
public:
    // Stops or resumes `music` when `paused` differs from the last call.
    void Follow(MusicPlayer& music, bool paused);
    // The music was started afresh (a restart of the script): nothing is held.
    void Forget() { held_ = false; }
    bool Held() const { return held_; }

private:
    bool held_ = false;
    bool wasPlaying_ = false;
    int32_t major_ = 0;
    int32_t minor_ = 0;
};

}  // namespace corvale
