// Command-line handling of the scene converter, as the player's: --help and
// --version on stdout with status 0, a refused option named with status 2.
#pragma once

#include <string>
#include <vector>

namespace corvale::sceneconv {

const char* SceneConvUsage();

// Runs the converter with `arguments` (without the program name); returns the
// process status: 0, 1 when the conversion fails, 2 for a bad command line.
int RunSceneConv(const std::vector<std::string>& arguments);

}  // namespace corvale::sceneconv
