// Stop requests on Windows: the console's Ctrl+C and Ctrl+Break, and the
// console window closing, arrive on a thread of their own. They set the flag
// the loops look at; a second Ctrl+C ends the process at once. A closing
// console ends the process when the handler returns, so the handler waits
// there for the run to end its frame and the program to exit. During
// start-up a stop ends the process at once.
#include <signal.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "app/stop_signal.h"
#include "files/stop_request.h"

namespace corvale {
namespace {

std::atomic<bool> gEndAtOnce{false};

void EndIfAtOnce(int signal) {
    if (!gEndAtOnce.load()) return;
    std::fputs("corvale: stopped while loading\n", stderr);
    std::fflush(stderr);
    std::_Exit(StopStatus(signal));
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            EndIfAtOnce(SIGINT);
            // The default handling of a second one ends the process.
            return RequestStop(SIGINT) ? TRUE : FALSE;
        case CTRL_CLOSE_EVENT:
            EndIfAtOnce(SIGTERM);
            RequestStop(SIGTERM);
            // Windows gives a closing console's programs five seconds.
            Sleep(4500);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

void InstallStopSignals() {
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void SetStopEndsAtOnce(bool atOnce) {
    gEndAtOnce.store(atOnce);
}

int StopSignal() {
    return StopRequested();
}

}  // namespace corvale
