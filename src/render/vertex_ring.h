// A dynamic vertex buffer filled front to back: each lock takes the next free
// vertices without overwriting those earlier draws may still use, and a
// request that does not fit starts again at vertex 0 with fresh memory
// (discard), so the driver never waits for vertices in flight.
#pragma once

#include <cstdint>
#include <memory>

#include "display/device.h"

namespace corvale {

class Display;

class VertexRing {
public:
    VertexRing() = default;
    ~VertexRing() { ReleaseRing(); }
    VertexRing(const VertexRing&) = delete;
    VertexRing& operator=(const VertexRing&) = delete;

    // Makes the buffer (default pool, dynamic, write-only) for `capacity`
    // vertices of `stride` bytes in format `fvf`: 0 on success, 1 on failure
    // (then there is no buffer and every lock fails).
    int CreateRing(Display& display, uint32_t fvf, uint32_t capacity, uint32_t stride);
    // Unlocks and drops the buffer.
    void ReleaseRing();
    // Locks `count` vertices: their memory, with `first` the index of the first
    // one; null (first 0) with no buffer, while locked, or when count exceeds
    // the capacity.
    void* LockRing(uint32_t count, uint32_t& first);
    // Ends a lock.
    void UnlockRing();

    VertexBuffer* Buffer() const { return buffer_.get(); }
    uint32_t Capacity() const { return capacity_; }
    uint32_t Next() const { return next_; }
    uint32_t Stride() const { return stride_; }
    uint32_t Fvf() const { return fvf_; }
    bool Locked() const { return locked_; }

private:
    std::shared_ptr<VertexBuffer> buffer_;
    uint32_t capacity_ = 0;
    uint32_t next_ = 0;
    uint32_t stride_ = 0;
    uint32_t fvf_ = 0;
    bool locked_ = false;
    bool restart_ = true;
};

}  // namespace corvale
