// How long a demo plays before it ends by itself, told from the script's
// times and the music's own timing, without playing it: what a capture's
// progress line counts down to.
#pragma once

#include "music/music_info.h"
#include "script/demo_script.h"

namespace corvale {

// Seconds of music from `start` (the beginning, or --start's position) until
// the timeline dispatches the script's last event or its first DemoEnd: the
// time at which the music reaches the latest position up to that event,
// following the SetMusicPos jumps on the way. Negative when that cannot be
// told: no music, music that cannot be read, or a position the music never
// reaches (the demo then ends only when stopped).
double ExpectedDemoSeconds(const DemoScript& script, MusicPosition start);

}  // namespace corvale
