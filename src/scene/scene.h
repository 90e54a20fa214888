// A complete 3D set loaded from one scene file: transform nodes with sampled
// animation keys, materials with textures, indexed triangle meshes, mesh
// instances placed at nodes, cameras and point lights.
//
// The Scene owns every record. Records refer to each other by pointer (a
// node's parent, an instance's node and mesh, a material's textures, a
// subset's material); the lists are deques, so these references stay valid
// however far a list grows. Loading (scene_loader.cpp) builds everything at
// once; animation (animation.h) writes the nodes' current poses and drawing
// (scene_renderer.h) only reads.
//
// Loading needs no device: without a Display the meshes keep their vertices
// and faces in memory only, which is what the fuzz target, --check and the
// loader tests use.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "scene/render_queue.h"
#include "scene/transform.h"

namespace corvale {

class Display;
class GeometryBuffer;
class InstanceObject;
class ManagedTexture;
class TextureCache;

// Record names are kept to 31 characters (a 32-byte buffer).
inline constexpr int kSceneNameCapacity = 32;
// The largest scene file read: meshes of millions of vertices as text.
inline constexpr uint32_t kMaxSceneFileSize = 256u << 20;

// One entry of the Textures section: the name as written and the cache's
// texture for it (null when the scene has no texture cache).
struct SceneTexture {
    std::string name;
    ManagedTexture* texture = nullptr;
};

struct Node {
    char name[kSceneNameCapacity] = {};
    // Stored only: a node's pose is complete in itself, nothing composes it
    // with its parent's.
    Node* parent = nullptr;

    // Rest pose as read from the file; a node without a Rotation key has
    // (1, 0, 0, 0) in x, y, z, w order and one without Scale has scale 0.
    Vector3 restPosition;
    Quaternion restRotation{1.0f, 0.0f, 0.0f, 0.0f};
    Vector3 restScale{0.0f, 0.0f, 0.0f};

    // Current pose: the rest pose after loading, rewritten by animation.
    Vector3 position;
    Quaternion rotation{1.0f, 0.0f, 0.0f, 0.0f};
    Vector3 scale{0.0f, 0.0f, 0.0f};

    int32_t positionKeyCount = 0;
    int32_t rotationKeyCount = 0;
    int32_t scaleKeyCount = 0;  // 0 for POS_ROT keys
    int32_t sampleRate = 0;     // frames per key; 0 or less acts as 1

    // The keys the file wrote. A channel has its count of keys; those the
    // Samples block left out are all zero and are not stored (see KeyAt).
    std::vector<Vector3> positionKeys;
    std::vector<Quaternion> rotationKeys;
    std::vector<Vector3> scaleKeys;
};

struct Material {
    char name[kSceneNameCapacity] = {};
    uint32_t ambient = 0;
    uint32_t diffuse = 0;  // ARGB, alpha already scaled by the file's Opacity
    uint32_t specular = 0;
    const SceneTexture* diffuseTexture = nullptr;
    const SceneTexture* environmentTexture = nullptr;
    float shininess = 0.0f;
    float shininessStrength = 0.0f;
    // Subsets with this material are drawn in the back-to-front pass.
    bool transparent = false;
};

struct Mesh {
    Mesh();
    ~Mesh();
    Mesh(Mesh&&) noexcept;
    Mesh& operator=(Mesh&&) noexcept;

    char name[kSceneNameCapacity] = {};
    // Made at the mesh's first Subset block; none when the counts were missing,
    // refused, or the buffers could not be made.
    std::unique_ptr<GeometryBuffer> geometry;
};

struct Instance {
    Instance();
    ~Instance();
    Instance(Instance&&) noexcept;
    Instance& operator=(Instance&&) noexcept;

    Node* node = nullptr;
    uint32_t wireColor = 0;
    Mesh* mesh = nullptr;
    // Its entry in the render queue; none for an instance that is not drawn.
    std::unique_ptr<InstanceObject> object;
};

struct Camera {
    Node* node = nullptr;  // none: the camera counts as absent
    float fov = 0.0f;      // horizontal field of view, radians
};

struct Light {
    Node* node = nullptr;  // none: the light is skipped
    uint32_t color = 0;
    float intensity = 0.0f;
    uint8_t isOn = 0;
    uint8_t doDiffuse = 0;
    uint8_t doSpecular = 0;
};

// What made a scene load less than it describes. Loading goes on after each
// (only an unreadable file fails the load); --check reports them.
enum class SceneProblemCode {
    FileUnreadable,               // the file cannot be read: the load failed
    NoGeneralSection,             // the text ended before "General": the scene is empty
    InvalidReference,             // an index (not -1) that names no record read so far
    MeshCountsMissing,            // a Subset block before positive NVerts, NFaces, NSubsets
    MeshTooManyVertices,          // more than 65536 vertices: 16-bit indices cannot reach them
    MeshTooLarge,                 // counts larger than the file's text could describe
    MeshIndexOutOfRange,          // a face index at or above the vertex count: mesh refused
    MeshSubsetOutOfRange,         // a subset's faces or vertices outside the mesh: subset empty
    MeshExtraSubset,              // more Subset blocks than NSubsets: the extra ones are skipped
    MeshGeometryFailed,           // the device refused the mesh's buffers
    InstanceNodeInvalid,          // the instance is not drawn
    InstanceMeshNotFound,         // no mesh of that name read before the instance
    InstanceMeshWithoutGeometry,  // the mesh has no geometry: the instance is not drawn
    ControllerOwnerInvalid,       // the samples are ignored
    ControllerKeyTypeUnknown,     // neither POS_ROT nor POS_ROT_SCALE: the samples are ignored
};

struct SceneProblem {
    SceneProblemCode code;
    std::string detail;  // what and where: a record index, a name, a key
};

// Stable text of a problem code, for reports.
const char* SceneProblemText(SceneProblemCode code);

class Scene {
public:
    Scene();
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // Replaces whatever the scene held with the scene file at `path` (a file
    // system path). Textures come from `cache`, or from a cache the scene makes
    // and owns when `cache` is null. `display` may be null: the scene then
    // loads without device buffers or textures. Returns 0, or 1 when the file
    // cannot be read (the scene is then empty).
    int LoadScene(Display* display, const char* path, TextureCache* cache);
    // The same over scene text already in memory.
    int LoadSceneText(Display* display, std::string_view text, TextureCache* cache);
    // Releases everything; the scene is empty. Harmless when already empty.
    void ClearScene();

    bool IsLoaded() const { return loaded_; }
    Display* GetDisplay() const { return display_; }
    TextureCache* Textures() const { return textureCache_; }
    // Problems met by the last load, in file order.
    const std::vector<SceneProblem>& Problems() const { return problems_; }

    // --- the records, read by animation and drawing
    RenderQueue renderQueue;
    int32_t length = 0;       // End - Start, frames
    uint32_t frameRate = 30;  // animation frames per second
    uint32_t backgroundColor = 0;
    uint32_t ambientColor = 0xFFFFFFFFu;
    std::deque<Node> nodes;
    std::deque<Instance> instances;
    std::deque<Material> materials;
    std::deque<SceneTexture> textures;
    std::deque<Mesh> meshes;
    std::deque<Camera> cameras;
    std::deque<Light> lights;

private:
    friend class SceneLoader;

    int LoadFromText(Display* display, std::string_view text, TextureCache* cache);
    void AttachTextureCache(Display* display, TextureCache* cache);
    // The Textures section's entry for `name`.
    void AddTexture(const char* name);
    // Creates the device textures of every cache entry still without one.
    void CreateTextures();
    // Gives every texture reference back to the cache.
    void ReleaseTextures();

    bool loaded_ = false;
    Display* display_ = nullptr;
    TextureCache* textureCache_ = nullptr;
    std::unique_ptr<TextureCache> ownedCache_;
    std::vector<SceneProblem> problems_;
};

}  // namespace corvale
