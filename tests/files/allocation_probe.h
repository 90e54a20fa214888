// Watches the allocations made through operator new while a probe is alive,
// so that tests can tell a large buffer from a small one.
#pragma once

#include <cstddef>

namespace corvale {

class AllocationProbe {
public:
    AllocationProbe();
    ~AllocationProbe();
    AllocationProbe(const AllocationProbe&) = delete;
    AllocationProbe& operator=(const AllocationProbe&) = delete;

    // The largest single request seen.
    size_t Largest() const;
    // How many requests were at least `bytes` long (counted from 1 KiB up).
    size_t CountAtLeast(size_t bytes) const;
};

}  // namespace corvale
