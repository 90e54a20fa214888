// The corvale-pak command line: options, usage text and the run itself.
#pragma once

#include <string>
#include <vector>

#include "common/tool_command_line.h"

namespace corvale {

struct PakCommand {
    std::string demoDirectory;
    std::string outputPath;  // empty: check only
    std::vector<std::string> scripts;
    bool check = false;  // errors fail the run and no archive is written
    ToolQuery query;     // -h, --help or --version
};

// Parses the arguments after the program name. False with a message on a
// bad option or missing paths.
bool ParsePakArguments(const std::vector<std::string>& arguments, PakCommand& command,
                       std::string& error);

const char* PakUsage();

// Runs the tool: 0 on success, 1 when the archive cannot be made (or, with
// --check, a script has errors), 2 on a usage error. Messages go to stderr.
int RunPak(const std::vector<std::string>& arguments);

}  // namespace corvale
