// Stop requests on Windows: the console's Ctrl+C and Ctrl+Break, and the
// console window closing, arrive on a thread of their own. They set the flag
// the loops look at; a second Ctrl+C ends the process at once. A closing
// console ends the process when the handler returns, so the handler waits
// there for the run to end its frame and the program to exit.
#include <signal.h>
#include <windows.h>

#include <atomic>

#include "app/stop_signal.h"

namespace corvale {
namespace {

std::atomic<int> gStopSignal{0};

BOOL WINAPI OnConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT: {
            int none = 0;
            // The default handling of a second one ends the process.
            return gStopSignal.compare_exchange_strong(none, SIGINT) ? TRUE : FALSE;
        }
        case CTRL_CLOSE_EVENT: {
            int none = 0;
            gStopSignal.compare_exchange_strong(none, SIGTERM);
            // Windows gives a closing console's programs five seconds.
            Sleep(4500);
            return TRUE;
        }
        default:
            return FALSE;
    }
}

}  // namespace

void InstallStopSignals() {
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

int StopSignal() {
    return gStopSignal.load();
}

}  // namespace corvale
