// The fontgen command line: options, usage text and the run itself.
#pragma once

#include <string>
#include <vector>

#include "common/tool_command_line.h"
#include "fontgen/font_generator.h"

namespace corvale {

// What the command line asks for.
struct FontGenCommand {
    FontGenOptions options;
    std::string outputPath;
    ToolQuery query;  // -h, --help or --version
};

// Parses the arguments after the program name. False with a message on a
// bad option or a missing font or output path.
bool ParseFontGenArguments(const std::vector<std::string>& arguments, FontGenCommand& command,
                           std::string& error);

// The usage text.
const char* FontGenUsage();

// Runs the tool: 0 on success, 1 when the font cannot be made or written, 2
// on a usage error. Messages go to stderr.
int RunFontGen(const std::vector<std::string>& arguments);

}  // namespace corvale
