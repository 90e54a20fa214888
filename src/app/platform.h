// The few platform services the shell uses beyond its window: a millisecond
// tick count that wraps at 2^32, a short sleep, and the allocator's setting
// for a long-running player.
#pragma once

#include <cstdint>

namespace corvale {

// Milliseconds since an arbitrary start, wrapping at 2^32.
uint32_t GetTickCount();
// Gives up the processor for about `milliseconds`.
void SleepMs(uint32_t milliseconds);
// Keeps every allocation of a megabyte or more in memory of its own, handed
// back to the system when freed. By default the C library raises that
// threshold each time such a block is freed, and the pictures, surfaces and
// driver buffers a script makes again at every restart then fragment the heap
// (the bundled demo, looping, grew from 169 to 220 MB in ten minutes).
void KeepLargeAllocationsMapped();

}  // namespace corvale
