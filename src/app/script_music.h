// Which music file a script has loaded at a point of its timeline.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "script/script_parser.h"

namespace corvale {

// The file of the last LoadMusic among the first `count` events; empty when
// none of them loads music.
std::string MusicLoadedBy(const std::vector<ScriptEvent>& events, size_t count);

// Whether `event` runs the global command `name` (ignoring case).
bool RunsGlobalCommand(const ScriptEvent& event, const char* name);

}  // namespace corvale
