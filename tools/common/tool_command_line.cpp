// What every tool's command line does alike.
#include "common/tool_command_line.h"

#include <cstdio>

namespace corvale {

// Meant to be called on each argument before a tool's own options: false leaves `query` untouched,
// so the caller can go on to read the argument itself.
bool ReadToolQuery(const std::string& argument, ToolQuery& query) {
    if (argument == "-h" || argument == "--help") {
        query.help = true;
    } else if (argument == "--version") {
        query.version = true;
    } else {
        return false;
    }
    return true;
}

// Call it only after Asked() is true: without `help` it prints the version. Help wins when both
// are set.
int AnswerToolQuery(const char* tool, const ToolQuery& query, const char* usage) {
    if (query.help) {
        std::fputs(usage, stdout);
    } else {
        std::printf("%s %s\n", tool, CORVALE_VERSION);
    }
    return 0;
}

int RefuseToolArguments(const char* tool, const std::string& error, const char* usage) {
    std::fprintf(stderr, "%s: %s\n%s", tool, error.c_str(), usage);
    return 2;
}

}  // namespace corvale
