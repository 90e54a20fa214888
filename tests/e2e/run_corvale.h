// Runs the corvale program, and other commands, for end-to-end tests.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace corvale::test {

// The bundled demo's build directory, or null when the build made no demo.
#ifdef CORVALE_DEMO_DIR
inline constexpr const char* kDemoDir = CORVALE_DEMO_DIR;
#else
inline constexpr const char* kDemoDir = nullptr;
#endif

struct RunResult {
    int status;
    std::string output;  // stdout and stderr
};

// A shell command, waited for; status -1 when it did not exit.
inline RunResult RunShell(const std::string& command) {
    RunResult run{-1, {}};
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.output.append(buffer, count);
    const int raw = pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

// `corvale -C directory arguments`, run from that directory: relative paths
// in the arguments mean the same from there and from -C.
inline RunResult RunCorvale(const std::string& directory, const std::string& arguments) {
    return RunShell("cd " + directory + " && " + std::string(CORVALE_BINARY) + " -C " + directory +
                    " " + arguments);
}

}  // namespace corvale::test
