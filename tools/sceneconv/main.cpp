// sceneconv: writes a scene file for the player from a 3D file assimp reads.
#include <string>
#include <vector>

#include "sceneconv_command.h"

int main(int argc, char** argv) {
    return corvale::sceneconv::RunSceneConv(std::vector<std::string>(argv + 1, argv + argc));
}
