// Fuzzes scene loading without a device: any text loads, and what it loads
// keeps the loader's contracts. References point into the scene's own lists,
// every drawn instance has a node and geometry, every face index reaches a
// vertex, every subset lies inside its buffers, stored keys never outnumber
// their counts; animating and queue drawing then run on it, and clearing
// empties it.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string_view>

#include "render/render_context.h"
#include "scene/animation.h"
#include "scene/geometry_buffer.h"
#include "scene/instance_object.h"
#include "scene/scene.h"

namespace {

using namespace corvale;

// Aborts rather than using assert, so a broken contract still stops the run in builds that define
// NDEBUG.
void Check(bool condition) {
    if (!condition) std::abort();
}

// Compares addresses, not values: a pointer to an equal copy outside the list fails. The search is
// linear, so each reference checked costs up to one pass over its list.
template <typename T>
bool In(const std::deque<T>& list, const T* item) {
    for (const T& entry : list) {
        if (&entry == item) return true;
    }
    return false;
}

void CheckGeometry(const Scene& scene, const GeometryBuffer& g) {
    Check(g.HasBuffers());
    Check(g.VertexCount() > 0 && g.VertexCount() <= kMaxGeometryVertices);
    Check(g.FaceCount() > 0 && g.SubsetCount() > 0);
    // The index count is formed in 64 bits because three times a 32-bit face count can overflow:
    // 800,000,000 faces give 2,400,000,000 indices.
    for (int64_t i = 0; i < int64_t{g.FaceCount()} * 3; ++i) Check(g.Faces()[i] < g.VertexCount());
    for (int32_t s = 0; s < g.SubsetCount(); ++s) {
        const Subset& subset = g.GetSubset(s);
        Check(subset.material == nullptr || In(scene.materials, subset.material));
        // An empty subset may carry any ranges, since it has no faces; its material has already
        // been checked.
        if (subset.faceCount == 0) continue;
        // The sum is widened before adding, so a large start cannot wrap round and pass. With
        // firstFace 10 and faceCount 2, the buffer needs at least 12 faces.
        Check(subset.firstFace >= 0 && subset.faceCount > 0 &&
              int64_t{subset.firstFace} + subset.faceCount <= g.FaceCount());
        Check(subset.firstVertex >= 0 && subset.vertexCount >= 0 &&
              int64_t{subset.firstVertex} + subset.vertexCount <= g.VertexCount());
    }
}

void CheckScene(const Scene& scene) {
    Check(scene.IsLoaded());
    for (const Node& node : scene.nodes) {
        Check(node.parent == nullptr || In(scene.nodes, node.parent));
        // Must precede the size checks: a negative count cast to size_t becomes huge and would let
        // any number of keys through.
        Check(node.positionKeyCount >= 0 && node.rotationKeyCount >= 0 && node.scaleKeyCount >= 0);
        Check(node.positionKeys.size() <= size_t(node.positionKeyCount));
        Check(node.rotationKeys.size() <= size_t(node.rotationKeyCount));
        Check(node.scaleKeys.size() <= size_t(node.scaleKeyCount));
    }
    for (const Material& m : scene.materials) {
        Check(m.diffuseTexture == nullptr || In(scene.textures, m.diffuseTexture));
        Check(m.environmentTexture == nullptr || In(scene.textures, m.environmentTexture));
        // Holds one way only: 0x80FFFFFF requires the transparent flag, while a top byte of 0xFF
        // leaves it free.
        if ((m.diffuse >> 24) != 0xFF) Check(m.transparent);
    }
    for (const Mesh& mesh : scene.meshes) {
        if (mesh.geometry) CheckGeometry(scene, *mesh.geometry);
    }
    size_t objects = 0;
    for (const Instance& instance : scene.instances) {
        Check(instance.node == nullptr || In(scene.nodes, instance.node));
        Check(instance.mesh == nullptr || In(scene.meshes, instance.mesh));
        // Without an object, a null node or mesh is acceptable; such instances are not counted
        // against the queue.
        if (instance.object == nullptr) continue;
        ++objects;
        Check(instance.node != nullptr && instance.mesh != nullptr && instance.mesh->geometry);
        Check(instance.object->PartCount() == instance.mesh->geometry->SubsetCount());
        // Only the two lowest bits may be set, and at least one must be: 1, 2 and 3 pass, 0 and 4
        // fail.
        Check(instance.object->PartKinds() != 0 && (instance.object->PartKinds() & ~3u) == 0);
    }
    // Row 0 is read only if it exists; no rows counts as nothing queued.
    const size_t queued = scene.renderQueue.RowCount() > 0 ? scene.renderQueue.Row(0).size() : 0;
    Check(queued == objects && scene.renderQueue.RowCount() <= 1);
    for (const Camera& camera : scene.cameras) {
        Check(camera.node == nullptr || In(scene.nodes, camera.node));
    }
    for (const Light& light : scene.lights) {
        Check(light.node == nullptr || In(scene.nodes, light.node));
        Check(light.isOn <= 1 && light.doDiffuse <= 1 && light.doSpecular <= 1);
    }
    for (const SceneProblem& problem : scene.Problems()) {
        Check(SceneProblemText(problem.code) != nullptr);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Scene scene;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Check(scene.LoadSceneText(nullptr, text, nullptr) == 0);
    CheckScene(scene);

    // The times run on one scene in this order, ending with a jump back to before zero. No result
    // is compared here.
    for (float seconds : {0.0f, 0.51f, 7.3f, 1e6f, -2.0f}) EvaluateAnimation(scene, seconds);
    // Without a display the objects draw nothing, but the queue still sorts them.
    RenderContext context;
    scene.renderQueue.DrawQueue(context);

    // Loading again replaces everything; clearing empties.
    Check(scene.LoadSceneText(nullptr, text, nullptr) == 0);
    // The scene was animated and queued before this second load, so entries left over from the
    // first would upset the object count.
    CheckScene(scene);
    scene.ClearScene();
    // Stricter than CheckScene, which accepts one empty row: after clearing, no row may remain.
    Check(!scene.IsLoaded() && scene.nodes.empty() && scene.meshes.empty() &&
          scene.instances.empty() && scene.renderQueue.RowCount() == 0);
    return 0;
}
