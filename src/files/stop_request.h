// A request to stop the run, made from a signal handler and read anywhere:
// the file system refuses new work once it is made, so that a pass that is
// loading files ends within moments and the run can stop after it.
#pragma once

namespace corvale {

// Notes `signal` as the reason to stop, unless one is noted already; true
// when this was the first request. Safe to call from a signal handler and
// from any thread.
bool RequestStop(int signal);
// The signal of the first stop request, 0 while none came.
int StopRequested();
// Forgets the request (tests).
void ClearStopRequest();

}  // namespace corvale
