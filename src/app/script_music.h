// Which music file a script has loaded at a point of its timeline, and the
// beat grid it lays over that music.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "music/beat_grid.h"
#include "script/script_parser.h"

namespace corvale {

// The file of the last LoadMusic among the first `count` events; empty when
// none of them loads music.
std::string MusicLoadedBy(const std::vector<ScriptEvent>& events, size_t count);

// Whether `event` runs the global command `name` (ignoring case).
bool RunsGlobalCommand(const ScriptEvent& event, const char* name);

// The beat grid the events lay over the music file `musicName` (any music
// when empty): the first SetBeatGrid, in file order, whose values are in
// range and that follows a LoadMusic of that file (names compared ignoring
// letter case, with / and \ alike; `musicName` may also lead to the file
// through folders above it, such as data/). `line` is its line. False when
// there is none.
bool FindScriptBeatGrid(const std::vector<ScriptEvent>& events, const std::string& musicName,
                        BeatGrid& grid, int& line);

}  // namespace corvale
