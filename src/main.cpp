// Process entry: options, then the demo runner.
#include <cstdio>
#include <string>

#include "app/demo_runner.h"
#include "app/options.h"
#include "app/platform.h"

int main(int argc, char** argv) {
    // Runs before the parsing because each early exit below prints text.
    corvale::AttachParentConsole();
    corvale::Options options;
    std::string error;
    // Bad options exit with 2 and send the usage to stderr, while requested help goes to stdout
    // with 0.
    if (!corvale::ParseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "corvale: %s\n%s", error.c_str(), corvale::UsageText());
        return 2;
    }
    // Help wins when both flags are set.
    if (options.help) {
        std::fputs(corvale::UsageText(), stdout);
        return 0;
    }
    if (options.version) {
        std::puts("corvale " CORVALE_VERSION);
        return 0;
    }
    return corvale::RunDemo(options);
}
