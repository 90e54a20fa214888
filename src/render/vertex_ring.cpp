// The streaming vertex buffer text is drawn through.
#include "render/vertex_ring.h"

#include "display/display.h"

namespace corvale {

int VertexRing::CreateRing(Display& display, uint32_t fvf, uint32_t capacity, uint32_t stride) {
    ReleaseRing();
    capacity_ = capacity;
    stride_ = stride;
    fvf_ = fvf;
    next_ = 0;
    restart_ = true;
    locked_ = false;
    Device* device = display.GetDevice();
    // Multiplied in 64 bits: 65536 vertices of 65536 bytes would wrap to 0 in 32 bits, but are
    // refused here. Later byte offsets within the capacity therefore fit as well.
    if (device == nullptr || uint64_t{capacity} * stride > UINT32_MAX) return 1;
    if (device->CreateVertexBuffer(capacity * stride, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, fvf,
                                   D3DPOOL_DEFAULT, buffer_) != D3D_OK) {
        buffer_.reset();
    }
    return buffer_ ? 0 : 1;
}

void VertexRing::ReleaseRing() {
    if (!buffer_) return;
    UnlockRing();
    buffer_.reset();
}

void* VertexRing::LockRing(uint32_t count, uint32_t& first) {
    first = 0;
    if (!buffer_ || locked_ || count > capacity_) return nullptr;
    uint32_t flags = D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK;
    // With capacity 100 and next_ at 90, a request for 10 still fits exactly; one for 20 discards,
    // starts at vertex 0 and leaves next_ at 20.
    if (restart_ || next_ + count > capacity_) {
        restart_ = false;
        next_ = 0;
        flags = D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK;
    }
    void* data = nullptr;
    if (buffer_->Lock(next_ * stride_, count * stride_, data, flags) != D3D_OK || !data) {
        return nullptr;
    }
    first = next_;
    locked_ = true;
    next_ += count;
    return data;
}

// Does nothing without a lock, so ReleaseRing can call it whether or not one is held.
void VertexRing::UnlockRing() {
    if (!buffer_ || !locked_) return;
    buffer_->Unlock();
    locked_ = false;
}

}  // namespace corvale
