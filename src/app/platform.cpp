// Tick count and sleep on the steady clock; the allocator setting.
#include "app/platform.h"

#include <malloc.h>

#include <chrono>
#include <thread>

namespace corvale {

uint32_t GetTickCount() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void SleepMs(uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void KeepLargeAllocationsMapped() {
#if defined(M_MMAP_THRESHOLD)  // glibc; a web page's or Windows' heap has no such setting
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}

}  // namespace corvale
