// Runs the corvale program for end-to-end tests.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace corvale::test {

struct RunResult {
    int status;
    std::string output;  // stdout and stderr
};

// `corvale -C directory arguments`, waited for; -1 when it did not exit.
inline RunResult RunCorvale(const std::string& directory, const std::string& arguments) {
    const std::string command =
        std::string(CORVALE_BINARY) + " -C " + directory + " " + arguments + " 2>&1";
    RunResult run{-1, {}};
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, count);
    const int raw = pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

}  // namespace corvale::test
