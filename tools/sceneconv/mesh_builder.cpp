// Building scene meshes: vertex conversion, subsets, splitting at 65536 vertices.
#include "mesh_builder.h"

#include <algorithm>
#include <cmath>

namespace corvale::sceneconv {
namespace {

// Clamping comes before the conversion so that a value above 1 cannot wrap in the byte: 1.2 gives
// 255, and 0.5 gives 127.5, which lround takes to 128.
uint8_t Channel(float value) {
    return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

}  // namespace

// Opens an empty mesh at the back of meshes_, where Add writes. The first keeps the base name and
// later ones get a number: "wall", "wall_1", "wall_2".
void MeshBuilder::StartMesh() {
    SceneMesh& mesh = meshes_.emplace_back();
    mesh.name = baseName_;
    if (meshes_.size() > 1) mesh.name += "_" + std::to_string(meshes_.size() - 1);
}

SceneVertex MeshBuilder::Convert(const aiMesh& mesh, unsigned index) const {
    SceneVertex v{};
    const aiVector3D p = mesh.mVertices[index];
    // Mirroring z turns the right-handed import left-handed.
    v.position[0] = p.x * scale_.x;
    v.position[1] = p.y * scale_.y;
    v.position[2] = -p.z * scale_.z;
    if (mesh.mNormals != nullptr) {
        // Normals take the inverse scale, then their length back.
        aiVector3D n = mesh.mNormals[index];
        // Dividing keeps a normal perpendicular to its surface under an uneven scale: with scale
        // (2, 1, 1) the normal (0.707, 0.707, 0) becomes (0.354, 0.707, 0), then (0.447, 0.894, 0)
        // at length 1.
        n = {n.x / scale_.x, n.y / scale_.y, n.z / scale_.z};
        const float length = n.Length();
        if (length > 0.0f && std::isfinite(length)) n /= length;
        v.normal[0] = n.x, v.normal[1] = n.y, v.normal[2] = -n.z;
    }
    v.color = 0xFFFFFFFFu;
    if (mesh.mColors[0] != nullptr) {
        const aiColor4D& c = mesh.mColors[0][index];
        v.color = uint32_t{Channel(c.a)} << 24 | uint32_t{Channel(c.r)} << 16 |
                  uint32_t{Channel(c.g)} << 8 | Channel(c.b);
    }
    if (mesh.mTextureCoords[0] != nullptr) {
        // Importers put v = 0 at the bottom of the picture; the player at the top.
        v.uv[0] = mesh.mTextureCoords[0][index].x;
        v.uv[1] = 1.0f - mesh.mTextureCoords[0][index].y;
    }
    return v;
}

// Copies a vertex when a kept face first uses it, so vertices without such a face are left out.
// The remap table lasts for one call: two imported meshes share no vertices, even inside a merged
// subset.
void MeshBuilder::Add(const aiMesh& mesh, int material) {
    if (meshes_.empty()) StartMesh();
    // Index of each imported vertex in the current scene mesh, or -1.
    std::vector<int32_t> remap(mesh.mNumVertices, -1);
    bool newSubset = true;
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
        const aiFace& face = mesh.mFaces[f];
        if (face.mNumIndices != 3) continue;
        bool valid = true;
        size_t fresh = 0;
        for (unsigned k = 0; k < 3; ++k) {
            const unsigned i = face.mIndices[k];
            if (i >= mesh.mNumVertices)
                valid = false;
            else if (remap[i] < 0)
                ++fresh;
        }
        if (!valid) continue;
        // The whole face is tested before a corner is stored, so no triangle spans two meshes.
        // With 65535 vertices and two fresh corners the sum is 65537 and a new mesh starts.
        // Vertices the old mesh holds must be copied again there, hence the cleared table.
        if (meshes_.back().vertices.size() + fresh > maxVertices_) {
            StartMesh();
            std::fill(remap.begin(), remap.end(), -1);
            newSubset = true;
        }
        SceneMesh& out = meshes_.back();
        if (newSubset) {
            const bool merge = !out.subsets.empty() && out.subsets.back().material == material;
            if (!merge) {
                SceneSubset& subset = out.subsets.emplace_back();
                subset.material = material;
                subset.firstVertex = static_cast<int>(out.vertices.size());
                subset.firstFace = static_cast<int>(out.indices.size() / 3);
            }
            newSubset = false;
        }
        uint16_t corner[3];
        for (unsigned k = 0; k < 3; ++k) {
            const unsigned i = face.mIndices[k];
            if (remap[i] < 0) {
                remap[i] = static_cast<int32_t>(out.vertices.size());
                out.vertices.push_back(Convert(mesh, i));
            }
            corner[k] = static_cast<uint16_t>(remap[i]);
        }
        // Mirroring reverses the winding (the player's front faces are
        // clockwise), and so does a baked scale that mirrors.
        if (swapWinding_) {
            out.indices.insert(out.indices.end(), {corner[0], corner[2], corner[1]});
        } else {
            out.indices.insert(out.indices.end(), {corner[0], corner[1], corner[2]});
        }
        // The counts are brought up to date after each face, so the subset is complete whether the
        // loop ends or a split follows.
        SceneSubset& subset = out.subsets.back();
        subset.faceCount = static_cast<int>(out.indices.size() / 3) - subset.firstFace;
        subset.vertexCount = static_cast<int>(out.vertices.size()) - subset.firstVertex;
    }
}

// Hands the meshes over and empties the builder. A mesh that received no face is left out.
std::vector<SceneMesh> MeshBuilder::Finish() {
    std::vector<SceneMesh> done;
    for (SceneMesh& mesh : meshes_) {
        if (!mesh.indices.empty()) done.push_back(std::move(mesh));
    }
    meshes_.clear();
    return done;
}

}  // namespace corvale::sceneconv
