// What every tool's command line does alike: -h, --help and --version are
// answered wherever they stand, and a refused command line is told with the
// usage text.
#pragma once

#include <string>

namespace corvale {

// The questions any tool answers instead of doing its work.
struct ToolQuery {
    bool help = false;
    bool version = false;

    bool Asked() const { return help || version; }
};

// True when `argument` is -h, --help or --version, noting which in `query`.
bool ReadToolQuery(const std::string& argument, ToolQuery& query);

// Prints `usage` on stdout for --help, or "TOOL VERSION" for --version;
// returns the status 0.
int AnswerToolQuery(const char* tool, const ToolQuery& query, const char* usage);

// Prints "TOOL: ERROR" and `usage` on stderr; returns the status 2 of a
// usage error.
int RefuseToolArguments(const char* tool, const std::string& error, const char* usage);

}  // namespace corvale
