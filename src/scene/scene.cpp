// Scene records: lifetime, clearing, problem texts and the scene's textures.
#include "scene/scene.h"

#include "scene/geometry_buffer.h"
#include "scene/instance_object.h"
#include "textures/texture_cache.h"

namespace corvale {

// Manages what a scene holds between loads: its records, its textures and the cache they come
// from. AttachTextureCache has to run before AddTexture, which takes one cache reference per slot;
// ReleaseTextures gives those references back. ClearScene undoes all of it in dependency order and
// restores the default settings, and the destructor ends with the same call.
Mesh::Mesh() = default;
Mesh::~Mesh() = default;
Mesh::Mesh(Mesh&&) noexcept = default;
Mesh& Mesh::operator=(Mesh&&) noexcept = default;

Instance::Instance() = default;
Instance::~Instance() = default;
// Being noexcept lets a std::vector move these records when it grows.
Instance::Instance(Instance&&) noexcept = default;
Instance& Instance::operator=(Instance&&) noexcept = default;

// The texts are string literals, so callers may keep the pointer and must not free it. The switch
// has no default label; a value outside the listed codes reaches the last return.
const char* SceneProblemText(SceneProblemCode code) {
    switch (code) {
        case SceneProblemCode::FileUnreadable:
            return "scene file cannot be read";
        case SceneProblemCode::NoGeneralSection:
            return "no General section: the scene is empty";
        case SceneProblemCode::InvalidReference:
            return "index refers to no record read before it";
        case SceneProblemCode::MeshCountsMissing:
            return "Subset before positive NVerts, NFaces and NSubsets: mesh has no geometry";
        case SceneProblemCode::MeshTooManyVertices:
            // The number repeats kMaxGeometryVertices and has to change with it.
            return "mesh has more than 65536 vertices: refused";
        case SceneProblemCode::MeshTooLarge:
            return "mesh counts exceed what the file describes: refused";
        case SceneProblemCode::MeshIndexOutOfRange:
            return "face index at or above the vertex count: mesh refused";
        case SceneProblemCode::MeshSubsetOutOfRange:
            return "subset range outside the mesh: subset left empty";
        case SceneProblemCode::MeshExtraSubset:
            return "more Subset blocks than NSubsets: skipped";
        case SceneProblemCode::MeshGeometryFailed:
            return "mesh buffers cannot be created";
        case SceneProblemCode::InstanceNodeInvalid:
            return "instance has no valid node: not drawn";
        case SceneProblemCode::InstanceMeshNotFound:
            return "instance mesh not found: not drawn";
        case SceneProblemCode::InstanceMeshWithoutGeometry:
            return "instance mesh has no geometry: not drawn";
        case SceneProblemCode::ControllerOwnerInvalid:
            return "controller has no valid owner node: samples ignored";
        case SceneProblemCode::ControllerKeyTypeUnknown:
            return "controller KeyType is neither POS_ROT nor POS_ROT_SCALE: samples ignored";
    }
    return "unknown scene problem";
}

Scene::Scene() = default;

Scene::~Scene() {
    ClearScene();
}

void Scene::ClearScene() {
    // Nothing is undone while loaded_ is false, which also makes a repeated call harmless.
    if (!loaded_) return;
    // Objects first: the queue only refers to them.
    nodes.clear();
    // An InstanceObject keeps a reference to its geometry, so instances go before meshes.
    instances.clear();
    // This needs both the slots and the cache: clearing textures or dropping textureCache_ first
    // would lose the references still to be given back.
    ReleaseTextures();
    textures.clear();
    materials.clear();
    cameras.clear();
    lights.clear();
    meshes.clear();
    renderQueue.DestroyQueue();
    // Empty when the cache was passed in; a shared cache stays with its owner.
    ownedCache_.reset();
    textureCache_ = nullptr;
    display_ = nullptr;
    length = 0;
    frameRate = 30;
    backgroundColor = 0;
    ambientColor = 0xFFFFFFFFu;
    loaded_ = false;
}

// --- textures (through the texture cache)

void Scene::AttachTextureCache(Display* display, TextureCache* cache) {
    // Without a shared cache the scene makes its own and keeps it until ClearScene.
    if (cache == nullptr) {
        ownedCache_ = std::make_unique<TextureCache>();
        cache = ownedCache_.get();
    }
    textureCache_ = cache;
    // A cache that already has a display keeps it.
    if (display != nullptr && cache->GetDisplay() == nullptr) cache->Attach(*display);
}

void Scene::AddTexture(const char* name) {
    // The cache pointer is used unchecked. Every call adds a slot, even for a repeated name or a
    // null texture, so slot numbers follow the order of calls.
    textures.push_back({name, textureCache_->Acquire(name, 0)});
}

void Scene::CreateTextures() {
    if (display_ != nullptr && textureCache_ != nullptr) textureCache_->OnDeviceRestored(*display_);
}

void Scene::ReleaseTextures() {
    if (textureCache_ == nullptr) return;
    for (SceneTexture& slot : textures) {
        if (slot.texture != nullptr) textureCache_->Release(slot.texture);
        // Nulling the slot keeps a second call from releasing the same reference twice.
        slot.texture = nullptr;
    }
}

}  // namespace corvale
