// Scene meshes from imported meshes: triangles gathered into subsets per
// material, split so that no mesh needs more than 65536 vertices (16-bit
// indices), converted to the player's left-handed vertex layout.
#pragma once

#include <assimp/mesh.h>
#include <assimp/vector3.h>

#include <cstdint>
#include <string>
#include <vector>

namespace corvale::sceneconv {

struct SceneVertex {
    float position[3];
    float normal[3];
    uint32_t color;  // ARGB
    float uv[2];     // v = 0 at the top of the picture
};

struct SceneSubset {
    int material = -1;
    int firstVertex = 0, vertexCount = 0;
    int firstFace = 0, faceCount = 0;
};

struct SceneMesh {
    std::string name;
    std::vector<SceneVertex> vertices;
    std::vector<uint16_t> indices;  // three per face, clockwise when seen from the front
    std::vector<SceneSubset> subsets;
};

// Vertices a mesh may hold: 16-bit indices reach no further.
inline constexpr size_t kMaxMeshVertices = 65536;

// Adds imported meshes to scene meshes. Vertices are scaled by `scale` (a
// node's constant scale, baked so the player need not apply it), then
// mirrored to the left-handed space; faces other than triangles are dropped.
class MeshBuilder {
public:
    MeshBuilder(std::string baseName, const aiVector3D& scale,
                size_t maxVertices = kMaxMeshVertices)
        : baseName_(std::move(baseName)),
          scale_(scale),
          maxVertices_(maxVertices),
          swapWinding_(scale.x * scale.y * scale.z >= 0) {}

    // Appends `mesh`'s triangles as a subset of material `material` (merged
    // with the previous subset when that has the same material).
    void Add(const aiMesh& mesh, int material);
    // The meshes made, each with at most the maximum vertices.
    std::vector<SceneMesh> Finish();

private:
    void StartMesh();
    SceneVertex Convert(const aiMesh& mesh, unsigned index) const;

    std::string baseName_;
    aiVector3D scale_;
    size_t maxVertices_;
    bool swapWinding_;  // false when the baked scale mirrors too, undoing the z mirror
    std::vector<SceneMesh> meshes_;
};

}  // namespace corvale::sceneconv
