// Stopping a run from outside: SIGINT and SIGTERM only set a flag, and the
// loops look at it once per pass, so a run always ends at a frame boundary
// with its files whole. The flag is the file system's stop request
// (files/stop_request.h), so a pass that is loading files refuses the rest and
// ends within moments. A second signal of the same kind ends the process at
// once (the handler resets itself), for a run that no longer answers. On
// Windows a console's Ctrl+C and Ctrl+Break count as SIGINT and a closing
// console as SIGTERM (app/posix/ and app/windows/ implement this).
#pragma once

namespace corvale {

// Installs the handlers for SIGINT and SIGTERM. Call before SDL_Init with
// SDL's own signal handlers turned off.
void InstallStopSignals();
// While set (start-up, before a run has anything of its own to finish), a
// stop signal ends the process at once with StopStatus and a line on stderr.
void SetStopEndsAtOnce(bool atOnce);
// The number of the first stop signal received, 0 while none came.
int StopSignal();
// The exit status of a run stopped by `signal`: 128 + its number, as shells do.
inline int StopStatus(int signal) {
    return 128 + signal;
}

}  // namespace corvale
