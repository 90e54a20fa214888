// The few platform services the shell uses beyond its window: a millisecond
// tick count that wraps at 2^32, and a short sleep.
#pragma once

#include <cstdint>

namespace corvale {

// Milliseconds since an arbitrary start, wrapping at 2^32.
uint32_t GetTickCount();
// Gives up the processor for about `milliseconds`.
void SleepMs(uint32_t milliseconds);

}  // namespace corvale
