// For the Windows test under Wine: a program that crashes, to show that a
// crash under the test's Wine set-up ends with a failure status instead of a
// debugger's dialog that nobody answers.
#include <cstdio>

int main() {
    std::puts("crashing");
    std::fflush(stdout);
    volatile int* nowhere = nullptr;
    *nowhere = 1;
    return 0;
}
