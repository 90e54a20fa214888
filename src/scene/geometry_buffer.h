// An indexed triangle mesh in one vertex buffer and one 16-bit index buffer,
// split into subsets drawn one at a time (each scene subset has its own
// material).
//
// Like a managed-pool resource, the buffer keeps its vertices and indices in
// memory as well as on the device: locks hand out that copy and unlocks send
// what was locked to the device. So a buffer survives device resets, the
// loader can check indices after writing them, and a buffer made without a
// device (null Display, or a Display without a device) works for everything
// but drawing.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace corvale {

class Device;
class Display;
class IndexBuffer;
class VertexBuffer;
struct Material;

struct Subset {
    const Material* material = nullptr;  // not owned; null outside scenes
    int32_t firstVertex = 0;             // smallest vertex index the subset's faces use
    int32_t vertexCount = 0;             // vertices from firstVertex that they reach
    int32_t firstFace = 0;               // first triangle in the index buffer
    int32_t faceCount = 0;               // 0: the subset draws nothing
};

// The two vertex layouts in use.
inline constexpr uint32_t kSceneVertexFvf = 0x152;  // XYZ | NORMAL | DIFFUSE | TEX1
inline constexpr int32_t kSceneVertexStride = 36;
inline constexpr uint32_t kScreenVertexFvf = 0x144;  // XYZRHW | DIFFUSE | TEX1
inline constexpr int32_t kScreenVertexStride = 28;

// 16-bit indices reach 65536 vertices at most.
inline constexpr int32_t kMaxGeometryVertices = 65536;

class GeometryBuffer {
public:
    GeometryBuffer() = default;
    ~GeometryBuffer() { Destroy(); }
    GeometryBuffer(const GeometryBuffer&) = delete;
    GeometryBuffer& operator=(const GeometryBuffer&) = delete;

    // Makes zero-filled buffers for `vertexCount` vertices of `stride` bytes
    // and `faceCount` triangles, and `subsetCount` subsets of which subset 0
    // spans everything. Returns 0, or 1 (and holds nothing) when a count is not
    // positive, vertexCount exceeds kMaxGeometryVertices, memory runs out or
    // the device refuses a buffer.
    int Create(Display* display, uint32_t fvf, int32_t vertexCount, int32_t faceCount,
               int32_t stride, int32_t subsetCount);
    // Releases both buffers and the subsets. Harmless when empty.
    void Destroy();

    // Vertex bytes from vertex `first`, `count` vertices (count < 1: to the
    // end), or null without buffers or for a range outside them.
    uint8_t* LockVertices(int32_t first, int32_t count);
    // Sends the locked vertices to the device.
    void UnlockVertices();
    // Indices from face `first` (three per face), as LockVertices.
    uint16_t* LockFaces(int32_t first, int32_t count);
    void UnlockFaces();

    // Sets the ranges of subset `index` (a negative vertexCount means the rest
    // of the buffer from firstVertex); the material is left alone. Ignored
    // without buffers or for an index outside the subsets.
    void SetSubset(int32_t index, int32_t firstFace, int32_t faceCount, int32_t firstVertex,
                   int32_t vertexCount);
    // Draws subset `index` with whatever states and transforms are set; sets
    // only the vertex format (through the Display), the stream and the indices.
    void DrawSubset(Display* display, int32_t index);

    bool HasBuffers() const { return created_; }
    bool HasDeviceBuffers() const { return vertexBuffer_ != nullptr; }
    int32_t VertexCount() const { return vertexCount_; }
    int32_t FaceCount() const { return faceCount_; }
    int32_t Stride() const { return stride_; }
    uint32_t Fvf() const { return fvf_; }
    int32_t SubsetCount() const { return static_cast<int32_t>(subsets_.size()); }
    // Subset `index` (below SubsetCount()).
    const Subset& GetSubset(int32_t index) const { return subsets_[static_cast<size_t>(index)]; }
    const Material* SubsetMaterial(int32_t index) const;
    void SetSubsetMaterial(int32_t index, const Material* material);
    // The memory copy, for checks: VertexCount() * Stride() bytes and
    // 3 * FaceCount() indices.
    const uint8_t* Vertices() const { return vertices_.data(); }
    const uint16_t* Faces() const { return indices_.data(); }

private:
    // Device buffers holding the memory copy; false (and none) when refused.
    bool CreateDeviceBuffers(Device& device);
    void SendVertices(size_t offset, size_t size);
    void SendFaces(size_t offset, size_t size);

    bool created_ = false;
    std::shared_ptr<VertexBuffer> vertexBuffer_;
    std::shared_ptr<IndexBuffer> indexBuffer_;
    std::vector<uint8_t> vertices_;
    std::vector<uint16_t> indices_;
    int32_t vertexCount_ = 0;
    int32_t faceCount_ = 0;
    uint32_t fvf_ = 0;
    int32_t stride_ = 0;
    std::vector<Subset> subsets_;
    // Byte ranges of the open locks (offset, size), sent at unlock.
    size_t vertexLockOffset_ = 0, vertexLockSize_ = 0;
    size_t faceLockOffset_ = 0, faceLockSize_ = 0;
};

}  // namespace corvale
