// corvale-pak: packs a demo directory into one archive the player reads.
#include <string>
#include <vector>

#include "corvale-pak/pak_command.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return corvale::RunPak(arguments);
}
