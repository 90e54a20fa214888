#include "files/stop_request.h"

#include <atomic>

namespace corvale {
namespace {

// Set from a signal handler (POSIX) or a console handler's thread (Windows).
std::atomic<int> gStopRequest{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler sets it");

}  // namespace

bool RequestStop(int signal) {
    int none = 0;
    return gStopRequest.compare_exchange_strong(none, signal);
}

int StopRequested() {
    return gStopRequest.load();
}

void ClearStopRequest() {
    gStopRequest.store(0);
}

}  // namespace corvale
