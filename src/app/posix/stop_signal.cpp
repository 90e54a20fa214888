#include "app/stop_signal.h"

#include <signal.h>

namespace corvale {
namespace {

volatile sig_atomic_t gStopSignal = 0;

void OnStopSignal(int signal) {
    if (gStopSignal == 0) gStopSignal = signal;
}

}  // namespace

void InstallStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // Restarted system calls keep the loops' file writes and sleeps whole;
    // the reset makes a second signal end the process.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int StopSignal() {
    return gStopSignal;
}

}  // namespace corvale
