// fontgen: makes a bitmap font file for the player from a TrueType/OpenType font.
#include <string>
#include <vector>

#include "fontgen/fontgen_command.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return corvale::RunFontGen(arguments);
}
