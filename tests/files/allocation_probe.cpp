// Replaces the global operator new of the test program to feed the probe.
#include "files/allocation_probe.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> watching{false};
std::atomic<size_t> largest{0};
// Sizes of the requests worth telling apart; small ones are not kept.
constexpr size_t kKeptFrom = 1024;
std::array<std::atomic<size_t>, 4096> kept{};
std::atomic<size_t> keptCount{0};

void Record(size_t bytes) {
    if (!watching.load(std::memory_order_relaxed)) return;
    size_t seen = largest.load();
    while (bytes > seen && !largest.compare_exchange_weak(seen, bytes)) {
    }
    if (bytes < kKeptFrom) return;
    const size_t slot = keptCount++;
    if (slot < kept.size()) kept[slot] = bytes;
}

}  // namespace

// Every form of the plain (not over-aligned) operators is replaced, so that
// whatever a library allocates with one form and frees with another still
// meets malloc and free.
void* operator new(size_t bytes) {
    Record(bytes);
    if (void* p = std::malloc(bytes == 0 ? 1 : bytes)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t bytes) {
    return operator new(bytes);
}
void* operator new(size_t bytes, const std::nothrow_t&) noexcept {
    Record(bytes);
    return std::malloc(bytes == 0 ? 1 : bytes);
}
void* operator new[](size_t bytes, const std::nothrow_t& tag) noexcept {
    return operator new(bytes, tag);
}

void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace corvale {

AllocationProbe::AllocationProbe() {
    largest = 0;
    keptCount = 0;
    watching = true;
}

AllocationProbe::~AllocationProbe() {
    watching = false;
}

size_t AllocationProbe::Largest() const {
    return largest.load();
}

size_t AllocationProbe::CountAtLeast(size_t bytes) const {
    const size_t n = std::min(keptCount.load(), kept.size());
    size_t count = 0;
    for (size_t i = 0; i < n; ++i) count += kept[i] >= bytes ? 1 : 0;
    return count;
}

}  // namespace corvale
