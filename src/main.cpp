// Process entry: hands the command line to the demo runner.
#include <cstdio>

int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    std::puts("corvale: the player shell is not built yet");
    return 0;
}
