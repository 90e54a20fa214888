// Stopping a run from outside: SIGINT and SIGTERM only set a flag, and the
// loops look at it once per pass, so a run always ends at a frame boundary
// with its files whole. A second signal of the same kind ends the process at
// once (the handler resets itself), for a run that no longer answers. On
// Windows a console's Ctrl+C and Ctrl+Break count as SIGINT and a closing
// console as SIGTERM (app/posix/ and app/windows/ implement this).
#pragma once

namespace corvale {

// Installs the handlers for SIGINT and SIGTERM. Call before SDL_Init with
// SDL's own signal handlers turned off.
void InstallStopSignals();
// The number of the first stop signal received, 0 while none came.
int StopSignal();
// The exit status of a run stopped by `signal`: 128 + its number, as shells do.
inline int StopStatus(int signal) {
    return 128 + signal;
}

}  // namespace corvale
