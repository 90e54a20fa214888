#include "app/stop_signal.h"

#include <signal.h>
#include <unistd.h>

#include "files/stop_request.h"

namespace corvale {
namespace {

volatile sig_atomic_t gEndAtOnce = 0;

void OnStopSignal(int signal) {
    if (gEndAtOnce != 0) {
        static const char kLine[] = "corvale: stopped while loading\n";
        if (write(STDERR_FILENO, kLine, sizeof kLine - 1) < 0) {
            // Nothing more can be said.
        }
        _exit(StopStatus(signal));
    }
    RequestStop(signal);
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

void SetStopEndsAtOnce(bool atOnce) {
    gEndAtOnce = atOnce ? 1 : 0;
}

int StopSignal() {
    return StopRequested();
}

}  // namespace corvale
