// Geometry buffers: memory copy plus managed-pool device buffers, subsets,
// locks and subset drawing.
#include "scene/geometry_buffer.h"

#include <cstring>
#include <new>

#include "display/display.h"

namespace corvale {
namespace {

// Holds a mesh's vertices and indices in memory and mirrors them to the device. Create sizes the
// memory copy and, given a device, makes the device buffers; otherwise the first DrawSubset that
// finds one does so. A lock turns an item range into a byte range, stores it and returns a pointer
// into the memory copy, and the matching unlock sends those bytes on. Data flows one way, from
// memory to device. SetSubset stores ranges unchecked, so DrawSubset tests them before each draw.
constexpr size_t kFaceBytes = 6;  // three 16-bit indices

Device* DeviceOf(Display* display) {
    return display != nullptr ? display->GetDevice() : nullptr;
}

// (offset, size) of `count` items from `first` among `total` items of `itemSize`
// bytes (count < 1: to the end); false for a range outside the buffer.
bool LockRange(int32_t first, int32_t count, int32_t total, size_t itemSize, size_t& offset,
               size_t& size) {
    // With total 10, first 4, count 0 and 36-byte items, 6 items remain, giving offset 144 and
    // size 216. A first equal to total passes only with count below 1 and yields an empty range.
    // On failure the outputs keep their old values.
    if (first < 0 || first > total) return false;
    const int64_t items = count < 1 ? int64_t{total} - first : int64_t{count};
    if (items > int64_t{total} - first) return false;
    offset = static_cast<size_t>(first) * itemSize;
    size = static_cast<size_t>(items) * itemSize;
    return true;
}

}  // namespace

int GeometryBuffer::Create(Display* display, uint32_t fvf, int32_t vertexCount, int32_t faceCount,
                           int32_t stride, int32_t subsetCount) {
    // Starting from empty means that a refused Create leaves nothing of the earlier mesh behind.
    Destroy();
    if (vertexCount <= 0 || vertexCount > kMaxGeometryVertices || faceCount <= 0 || stride <= 0 ||
        subsetCount <= 0) {
        return 1;
    }
    const size_t vertexBytes = static_cast<size_t>(vertexCount) * static_cast<size_t>(stride);
    try {
        subsets_.assign(static_cast<size_t>(subsetCount), Subset{});
        vertices_.assign(vertexBytes, 0);
        indices_.assign(static_cast<size_t>(faceCount) * 3, 0);
    } catch (const std::bad_alloc&) {
        Destroy();
        return 1;
    }
    // The other subsets keep a faceCount of 0, so they draw nothing until SetSubset gives them a
    // range.
    subsets_[0].vertexCount = vertexCount;
    subsets_[0].faceCount = faceCount;

    vertexCount_ = vertexCount;
    faceCount_ = faceCount;
    stride_ = stride;
    fvf_ = fvf;
    created_ = true;
    // Without a device this still succeeds, with the memory copy alone. The fields above must be
    // set first, because CreateDeviceBuffers reads fvf_ and both vectors.
    if (Device* device = DeviceOf(display)) {
        if (!CreateDeviceBuffers(*device)) {
            Destroy();
            return 1;
        }
    }
    return 0;
}

// Both buffers exist afterwards or neither does. DrawSubset and HasDeviceBuffers test only
// vertexBuffer_, so a vertex buffer left without its index buffer would pass for a complete pair.
bool GeometryBuffer::CreateDeviceBuffers(Device& device) {
    const size_t faceBytes = indices_.size() * sizeof(uint16_t);
    if (vertices_.size() > UINT32_MAX || faceBytes > UINT32_MAX ||
        device.CreateVertexBuffer(static_cast<uint32_t>(vertices_.size()), D3DUSAGE_WRITEONLY, fvf_,
                                  D3DPOOL_MANAGED, vertexBuffer_) != D3D_OK ||
        device.CreateIndexBuffer(static_cast<uint32_t>(faceBytes), D3DUSAGE_WRITEONLY,
                                 D3DFMT_INDEX16, D3DPOOL_MANAGED, indexBuffer_) != D3D_OK ||
        !vertexBuffer_ || !indexBuffer_) {
        vertexBuffer_.reset();
        indexBuffer_.reset();
        return false;
    }
    // The device buffers start as the memory copy (zeroed, or filled while
    // there was no device).
    SendVertices(0, vertices_.size());
    SendFaces(0, faceBytes);
    return true;
}

void GeometryBuffer::Destroy() {
    vertexBuffer_.reset();
    indexBuffer_.reset();
    // Swapping with an empty temporary gives the memory back, whereas clear() would keep the
    // capacity.
    std::vector<uint8_t>().swap(vertices_);
    std::vector<uint16_t>().swap(indices_);
    std::vector<Subset>().swap(subsets_);
    vertexCount_ = faceCount_ = stride_ = 0;
    fvf_ = 0;
    created_ = false;
    // A range left from an open lock must not be sent into buffers that a later Create makes.
    vertexLockSize_ = faceLockSize_ = 0;
}

// One range is remembered, so a second lock before the unlock replaces the first and only the
// later range is sent. The pointer stays valid until Create or Destroy.
uint8_t* GeometryBuffer::LockVertices(int32_t first, int32_t count) {
    if (!created_ || !LockRange(first, count, vertexCount_, static_cast<size_t>(stride_),
                                vertexLockOffset_, vertexLockSize_)) {
        return nullptr;
    }
    return vertices_.data() + vertexLockOffset_;
}

void GeometryBuffer::UnlockVertices() {
    if (!created_) return;
    SendVertices(vertexLockOffset_, vertexLockSize_);
    // A second unlock without a new lock now sends nothing.
    vertexLockSize_ = 0;
}

uint16_t* GeometryBuffer::LockFaces(int32_t first, int32_t count) {
    if (!created_ ||
        !LockRange(first, count, faceCount_, kFaceBytes, faceLockOffset_, faceLockSize_)) {
        return nullptr;
    }
    // The offset is in bytes but the pointer steps in 16-bit indices: face 5 starts at byte 30,
    // which is index 15.
    return indices_.data() + faceLockOffset_ / sizeof(uint16_t);
}

void GeometryBuffer::UnlockFaces() {
    if (!created_) return;
    SendFaces(faceLockOffset_, faceLockSize_);
    faceLockSize_ = 0;
}

void GeometryBuffer::SendVertices(size_t offset, size_t size) {
    // Direct3D 9 takes offset 0 with size 0 as a lock of the whole buffer, so an empty range must
    // stop here. Without a device buffer the data simply stays in the memory copy.
    if (!vertexBuffer_ || size == 0) return;
    void* data = nullptr;
    if (vertexBuffer_->Lock(static_cast<uint32_t>(offset), static_cast<uint32_t>(size), data, 0) !=
            D3D_OK ||
        data == nullptr) {
        return;
    }
    std::memcpy(data, vertices_.data() + offset, size);
    vertexBuffer_->Unlock();
}

void GeometryBuffer::SendFaces(size_t offset, size_t size) {
    if (!indexBuffer_ || size == 0) return;
    void* data = nullptr;
    if (indexBuffer_->Lock(static_cast<uint32_t>(offset), static_cast<uint32_t>(size), data, 0) !=
            D3D_OK ||
        data == nullptr) {
        return;
    }
    // The offset counts bytes, so the index pointer is cast to bytes before it is added.
    std::memcpy(data, reinterpret_cast<const uint8_t*>(indices_.data()) + offset, size);
    indexBuffer_->Unlock();
}

void GeometryBuffer::SetSubset(int32_t index, int32_t firstFace, int32_t faceCount,
                               int32_t firstVertex, int32_t vertexCount) {
    if (!created_ || index < 0 || index >= SubsetCount()) return;
    Subset& subset = subsets_[static_cast<size_t>(index)];
    subset.firstVertex = firstVertex;
    // With 100 vertices, firstVertex 40 and vertexCount -1, the subset gets 60 vertices.
    subset.vertexCount =
        vertexCount < 0 ? static_cast<int32_t>(int64_t{vertexCount_} - firstVertex) : vertexCount;
    subset.firstFace = firstFace;
    subset.faceCount = faceCount;
}

const Material* GeometryBuffer::SubsetMaterial(int32_t index) const {
    if (index < 0 || index >= SubsetCount()) return nullptr;
    return subsets_[static_cast<size_t>(index)].material;
}

void GeometryBuffer::SetSubsetMaterial(int32_t index, const Material* material) {
    if (index < 0 || index >= SubsetCount()) return;
    subsets_[static_cast<size_t>(index)].material = material;
}

void GeometryBuffer::DrawSubset(Display* display, int32_t index) {
    if (!created_ || display == nullptr || index < 0 || index >= SubsetCount()) return;
    const Subset& subset = subsets_[static_cast<size_t>(index)];
    if (subset.faceCount <= 0) return;
    // Ranges set by hand are checked here too: a draw never reads past the buffers.
    if (subset.firstFace < 0 || int64_t{subset.firstFace} + subset.faceCount > faceCount_ ||
        subset.firstVertex < 0 || subset.vertexCount < 0 ||
        int64_t{subset.firstVertex} + subset.vertexCount > vertexCount_) {
        return;
    }
    Device* device = display->GetDevice();
    if (device == nullptr) return;
    // A buffer made before the device existed gets its device copy at first use.
    if (!vertexBuffer_ && !CreateDeviceBuffers(*device)) return;
    display->SetVertexFormat(fvf_);
    device->SetStreamSource(0, vertexBuffer_.get(), 0, static_cast<uint32_t>(stride_));
    device->SetIndices(indexBuffer_.get());
    // The base vertex is 0, so indices count from the start of the vertex buffer; firstVertex and
    // vertexCount only tell the device which vertices the faces use. The start is given in
    // indices: firstFace 10 begins at index 30.
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, static_cast<uint32_t>(subset.firstVertex),
                                 static_cast<uint32_t>(subset.vertexCount),
                                 static_cast<uint32_t>(subset.firstFace) * 3,
                                 static_cast<uint32_t>(subset.faceCount));
}

}  // namespace corvale
