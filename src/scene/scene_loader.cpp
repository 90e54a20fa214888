// Scene loading: the sections of a scene file and the records they hold.
//
// References between records are resolved while reading, by 0-based index into
// the records read so far (meshes by name), so a file lists General, Textures,
// Materials, Nodes, Meshes, Instances, Cameras, Lights, Controllers in that
// order. Nothing but an unreadable file fails the load; what cannot be used is
// left out and noted in the scene's problems.
//
// Counts from the file are checked before they size anything: a mesh may not
// declare more values (9 per vertex, 3 per face, 5 per subset) than the text
// still has room for, counted over the whole scene, and animation keys are
// stored only as far as the file writes them.
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "files/brace_number.h"
#include "files/brace_reader.h"
#include "files/file_system.h"
#include "scene/geometry_buffer.h"
#include "scene/instance_object.h"
#include "scene/scene.h"
#include "tokens/tokens.h"

namespace corvale {

// Does one load: LoadFromText makes a loader as a temporary for a scene already cleared, calls
// Read once and drops it. As a friend of Scene it appends to the public record lists and also
// reaches the private problems, display and AddTexture.
class SceneLoader {
public:
    // Half the text size is the number of values it can hold: 1000 bytes give a budget of 500. A
    // mesh of 50 vertices, 16 faces and 1 subset needs 450 + 48 + 5 = 503 values and is refused.
    SceneLoader(Scene& scene, size_t textSize)
        : scene_(scene), valueBudget_(static_cast<int64_t>(textSize / 2)) {}

    // Expects `top` freshly loaded, with no token taken yet; Read takes the first one itself.
    void Read(BraceReader& top);

private:
    void ReadGeneral(BraceReader& top);
    void ReadSection(BraceReader& top, const char* name);
    void ReadTexture(BraceReader& section);
    void ReadMaterial(BraceReader& section);
    void ReadNode(BraceReader& section);
    void ReadMesh(BraceReader& section);
    void ReadInstance(BraceReader& section);
    void ReadCamera(BraceReader& section);
    void ReadLight(BraceReader& section);
    void ReadController(BraceReader& section);

    // Per-mesh reading state.
    struct MeshState {
        // Position in the scene's mesh list, used to name the mesh in problem details.
        int32_t index = 0;
        // Taken into account at the first Subset block; a count that is read after it no longer
        // changes the geometry.
        int32_t vertexCount = 0, faceCount = 0, subsetCount = 0;
        // Counts each Subset block met, including those of a mesh whose geometry was refused, so
        // the buffers are attempted once per mesh.
        int32_t subsetsRead = 0;
        // Set by ReadFaces and never cleared; ReadMesh acts on it after the whole mesh block has
        // been read.
        bool badIndex = false;
    };
    // False when reading the mesh has to stop (its buffers failed).
    bool ReadSubset(BraceReader& mesh, Mesh& record, MeshState& state);
    void ReadVertices(BraceReader& mesh, GeometryBuffer& geometry);
    void ReadFaces(BraceReader& mesh, GeometryBuffer& geometry, MeshState& state);
    void ReadSamples(BraceReader& controller, Node& node, bool withScale, int32_t count);

    // The record `index` of `list` when it names one read so far, else null
    // (noting a problem unless the index is -1, the file's "none").
    template <typename List>
    auto Resolve(List& list, int32_t index, const char* what) -> decltype(&list[0]);

    void Note(SceneProblemCode code, std::string detail) {
        scene_.problems_.push_back({code, std::move(detail)});
    }

    Scene& scene_;
    // Values the text can still describe (each takes at least two bytes).
    int64_t valueBudget_;
};

namespace {

// Exact comparison, case included. Section names and keys matched here have to be spelled as in
// the code; mesh names and key types go through NamesEqual instead.
bool Is(std::string_view token, std::string_view word) {
    return token == word;
}

// Runs `read` once per item of a block whose key is `keyword`; other items
// are skipped. `read` gets the block's reader positioned on the keyword.
template <typename Read>
void ForEachItem(BraceReader& block, const char* keyword, Read read) {
    // The item readers passed in close their own block but do not advance `block`, so the SkipItem
    // below moves on after a read item as well as after an unknown one. The check after `read`
    // ends the loop when the item was the last one.
    while (!block.IsFinished()) {
        if (Is(block.Token(), keyword)) {
            read(block);
            if (block.IsFinished()) break;
        }
        block.SkipItem();
    }
}

// The next value of a run of numbers as a float; 0 once the block has run
// out, which clears `more`.
float NextFloat(BraceReader& block, bool& more) {
    // Once `more` is false the reader is not touched again, so a caller can ask for a fixed number
    // of values without testing each. Three calls on a run with "1 2" left give 1, 2 and 0, and
    // leave `more` false.
    more = more && block.NextToken();
    return more ? BraceFloat(block.Token()) : 0.0f;
}

// Describe("mesh", 3, "Wall") gives: mesh 3 "Wall". Without a name the quoted part is left out.
std::string Describe(const char* kind, size_t index, const char* name = nullptr) {
    std::string text = std::string(kind) + " " + std::to_string(index);
    if (name != nullptr && name[0] != '\0') text += std::string(" \"") + name + "\"";
    return text;
}

}  // namespace

// `&list[0]` only names the return type and is never evaluated, so an empty list is fine. The
// pointer returned goes into another record and relies on the list being a deque, which does not
// move its elements when it grows at the end.
template <typename List>
auto SceneLoader::Resolve(List& list, int32_t index, const char* what) -> decltype(&list[0]) {
    // With 5 records read so far, index 4 resolves, while 5 gives null and a problem even if a
    // sixth record follows later in the file.
    if (index >= 0 && static_cast<size_t>(index) < list.size()) {
        return &list[static_cast<size_t>(index)];
    }
    if (index != -1) {
        Note(SceneProblemCode::InvalidReference, std::string(what) + " " + std::to_string(index));
    }
    return nullptr;
}

// --- top level

void SceneLoader::Read(BraceReader& top) {
    // Walks token by token, not item by item, so whatever stands before "General" is passed over
    // without having to be well formed.
    bool more = top.NextToken();
    while (more && !Is(top.Token(), "General")) more = top.NextToken();
    // This does not fail the load: LoadFromText still returns 0, and the scene counts as loaded
    // with no records.
    if (!more) {
        Note(SceneProblemCode::NoGeneralSection, "");
        return;
    }
    ReadGeneral(top);

    static const char* const kSections[] = {"Textures",  "Materials", "Nodes",  "Meshes",
                                            "Instances", "Cameras",   "Lights", "Controllers"};
    // Sections are taken as they come. One that appears twice is read twice, with its records
    // added behind the earlier ones, so indices run on across both.
    while (!top.IsFinished()) {
        for (const char* name : kSections) {
            if (Is(top.Token(), name)) {
                ReadSection(top, name);
                break;
            }
        }
        // Runs after a known section too: ReadSection closes the block but leaves moving `top` on
        // to this call. The first turn steps past General the same way.
        top.SkipItem();
    }
}

void SceneLoader::ReadGeneral(BraceReader& top) {
    BraceReader general;
    general.OpenBlock(top);
    // These values stand for missing keys and are written to the scene in any case, so an empty
    // General block gives length 0, 30 frames per second, a background of 0 and an ambient colour
    // with all bits set.
    int32_t start = 0, end = 0, frameRate = 30;
    int32_t background = 0, ambient = static_cast<int32_t>(0xFFFFFFFFu);
    // The record counts only size lists, which grow as needed anyway.
    static const char* const kCounts[] = {"Nodes",  "Materials", "Textures", "Instances",
                                          "Meshes", "Cameras",   "Lights"};
    while (!general.IsFinished()) {
        // Each ReadIntKey consumes the item when its key matches and otherwise leaves it for the
        // next attempt; the chain stops at the first match. The other key loops below work the
        // same way.
        if (general.ReadIntKey("Start", &start) || general.ReadIntKey("End", &end) ||
            general.ReadIntKey("FrameRate", &frameRate) ||
            general.ReadIntKey("BackgroundColor", &background) ||
            general.ReadIntKey("AmbientColor", &ambient)) {
            continue;
        }
        bool count = false;
        // The null target reads past the value without keeping it. After a match `count` stops
        // further attempts, so one turn consumes one item.
        for (const char* key : kCounts) count = count || general.ReadIntKey(key, nullptr);
        if (!count) general.SkipItem();
    }
    general.CloseBlock();
    // Start 10 and End 110 give 100. The subtraction is unsigned because extreme values from the
    // file could overflow a signed one, which is undefined behaviour; an End before Start gives a
    // negative length.
    scene_.length = static_cast<int32_t>(static_cast<uint32_t>(end) - static_cast<uint32_t>(start));
    scene_.frameRate = static_cast<uint32_t>(frameRate);
    // Colours are read as signed integers and only their bits matter: -1 becomes 0xFFFFFFFF.
    scene_.backgroundColor = static_cast<uint32_t>(background);
    scene_.ambientColor = static_cast<uint32_t>(ambient);
}

// Opens the section's block and hands each item to its reader. The names have to match kSections
// in Read: one listed there without a branch here would be opened and closed with nothing read.
void SceneLoader::ReadSection(BraceReader& top, const char* name) {
    BraceReader section;
    section.OpenBlock(top);
    if (Is(name, "Textures")) {
        // Textures are plain string keys, not blocks, so ForEachItem does not fit: ReadStringKey
        // already moves past the entry, and a SkipItem after it would lose the next one.
        while (!section.IsFinished()) {
            char texture[500] = {};
            if (section.ReadStringKey("Texture", texture, sizeof texture)) {
                // Materials refer to textures by their position in this list, so the order of
                // these calls matters.
                scene_.AddTexture(texture);
            } else {
                section.SkipItem();
            }
        }
    } else if (Is(name, "Materials")) {
        ForEachItem(section, "Material", [this](BraceReader& s) { ReadMaterial(s); });
    } else if (Is(name, "Nodes")) {
        ForEachItem(section, "Node", [this](BraceReader& s) { ReadNode(s); });
    } else if (Is(name, "Meshes")) {
        ForEachItem(section, "Mesh", [this](BraceReader& s) { ReadMesh(s); });
    } else if (Is(name, "Instances")) {
        ForEachItem(section, "Instance", [this](BraceReader& s) { ReadInstance(s); });
    } else if (Is(name, "Cameras")) {
        ForEachItem(section, "Camera", [this](BraceReader& s) { ReadCamera(s); });
    } else if (Is(name, "Lights")) {
        ForEachItem(section, "Light", [this](BraceReader& s) { ReadLight(s); });
    } else if (Is(name, "Controllers")) {
        ForEachItem(section, "Controller", [this](BraceReader& s) { ReadController(s); });
    }
    section.CloseBlock();
}

// --- materials and nodes

void SceneLoader::ReadMaterial(BraceReader& section) {
    // The record is added before its block is read, so an empty or partly unknown block still
    // takes an index and later references keep their numbering. The other record readers do the
    // same.
    Material& material = scene_.materials.emplace_back();
    const size_t index = scene_.materials.size() - 1;
    int32_t ambient = 0, diffuse = 0, specular = 0;
    // OpacityTex is never looked up as a texture; what counts is whether it is non-zero. The other
    // two are indices, with -1 for none.
    int32_t diffuseTex = -1, envMapTex = -1, opacityTex = 0;
    float opacity = 1.0f;

    BraceReader block;
    block.OpenBlock(section);
    while (!block.IsFinished()) {
        if (!block.ReadStringKey("Name", material.name, kSceneNameCapacity) &&
            !block.ReadIntKey("AmbientClr", &ambient) &&
            !block.ReadIntKey("DiffuseClr", &diffuse) &&
            !block.ReadIntKey("SpecularClr", &specular) &&
            !block.ReadIntKey("DiffuseTex", &diffuseTex) &&
            !block.ReadIntKey("EnvMapTex", &envMapTex) &&
            !block.ReadIntKey("OpacityTex", &opacityTex) &&
            !block.ReadFloatKey("Shininess", &material.shininess) &&
            !block.ReadFloatKey("ShnStrength", &material.shininessStrength) &&
            !block.ReadFloatKey("Opacity", &opacity)) {
            block.SkipItem();
        }
    }
    block.CloseBlock();

    material.ambient = static_cast<uint32_t>(ambient);
    material.specular = static_cast<uint32_t>(specular);
    // The integer part of alpha x Opacity, kept to its low 8 bits; a product
    // beyond 32 bits has no integer part to keep and gives 0.
    const float scaled = static_cast<float>(static_cast<uint32_t>(diffuse) >> 24) * opacity;
    // The bound keeps the conversion defined, and it also sends a NaN to 0 because the comparison
    // is then false. Alpha 255 with Opacity 0.5 gives 127.5, so 127; with Opacity 2 it gives 510,
    // whose low 8 bits are 254.
    const int64_t alpha =
        std::fabs(scaled) < 2147483648.0f ? static_cast<int64_t>(scaled) : int64_t{0};
    // Only the top byte is replaced: 0xFF102030 at Opacity 0.5 becomes 0x7F102030.
    material.diffuse = (static_cast<uint32_t>(diffuse) & 0x00FFFFFFu) |
                       (static_cast<uint32_t>(alpha & 0xFF) << 24);

    // Built after the block has been read, so the name is known wherever in the block it stood.
    const std::string where = Describe("material", index, material.name);
    material.diffuseTexture = Resolve(scene_.textures, diffuseTex, (where + " DiffuseTex").c_str());
    // An opacity texture counts only together with a diffuse texture that resolved.
    if (material.diffuseTexture != nullptr && opacityTex != 0) material.transparent = true;
    // Tests the scaled alpha, so either the colour or Opacity can cause it. A material without
    // DiffuseClr has alpha 0 and is transparent as well.
    if ((material.diffuse >> 24) != 0xFF) material.transparent = true;
    material.environmentTexture =
        Resolve(scene_.textures, envMapTex, (where + " EnvMapTex").c_str());
}

void SceneLoader::ReadNode(BraceReader& section) {
    Node& node = scene_.nodes.emplace_back();
    const size_t index = scene_.nodes.size() - 1;
    int32_t parent = -1;
    float rotation[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    float position[3] = {}, scale[3] = {};

    BraceReader block;
    block.OpenBlock(section);
    while (!block.IsFinished()) {
        if (!block.ReadIntKey("ParentId", &parent) &&
            !block.ReadStringKey("Name", node.name, kSceneNameCapacity) &&
            !block.ReadVector3Key("Position", position) &&
            !block.ReadVector4Key("Rotation", rotation) && !block.ReadVector3Key("Scale", scale)) {
            block.SkipItem();
        }
    }
    block.CloseBlock();

    node.restPosition = {position[0], position[1], position[2]};
    node.restRotation = {rotation[0], rotation[1], rotation[2], rotation[3]};
    node.restScale = {scale[0], scale[1], scale[2]};
    // Starting at the rest pose lets the scene be drawn before any animation has run.
    node.position = node.restPosition;
    node.rotation = node.restRotation;
    node.scale = node.restScale;
    // Only nodes up to this one are in the list, so a parent written further down resolves to null
    // and is noted.
    node.parent =
        Resolve(scene_.nodes, parent, (Describe("node", index, node.name) + " ParentId").c_str());
}

// --- meshes

void SceneLoader::ReadMesh(BraceReader& section) {
    Mesh& mesh = scene_.meshes.emplace_back();
    MeshState state;
    state.index = static_cast<int32_t>(scene_.meshes.size() - 1);

    BraceReader block;
    block.OpenBlock(section);
    while (!block.IsFinished()) {
        // The three counts have to come before the first Subset block, which sizes the buffers
        // from them.
        if (block.ReadStringKey("Name", mesh.name, kSceneNameCapacity) ||
            block.ReadIntKey("NVerts", &state.vertexCount) ||
            block.ReadIntKey("NFaces", &state.faceCount) ||
            block.ReadIntKey("NSubsets", &state.subsetCount)) {
            continue;
        }
        const std::string_view key = block.Token();
        // ReadSubset, ReadVertices and ReadFaces move `block` past their item themselves, so no
        // SkipItem follows them. Verts or Faces that come before the first Subset find no geometry
        // yet and are skipped.
        if (Is(key, "Subset")) {
            if (!ReadSubset(block, mesh, state)) break;
        } else if (Is(key, "Verts") && mesh.geometry) {
            ReadVertices(block, *mesh.geometry);
        } else if (Is(key, "Faces") && mesh.geometry) {
            ReadFaces(block, *mesh.geometry, state);
        } else {
            block.SkipItem();
        }
    }
    block.CloseBlock();

    // The geometry is dropped here, before any instance read later can take a reference to it. The
    // mesh stays in the list by name, so such an instance is reported as having a mesh without
    // geometry.
    if (mesh.geometry && state.badIndex) {
        mesh.geometry.reset();
        Note(SceneProblemCode::MeshIndexOutOfRange,
             Describe("mesh", static_cast<size_t>(state.index), mesh.name));
    }
}

bool SceneLoader::ReadSubset(BraceReader& mesh, Mesh& record, MeshState& state) {
    const std::string where = Describe("mesh", static_cast<size_t>(state.index), record.name);
    const bool first = state.subsetsRead++ == 0;
    // The one attempt to make the geometry. The three refusals below do not return: the Subset
    // block is still read, so that the mesh's reader stays in step.
    if (first) {
        if (state.vertexCount <= 0 || state.faceCount <= 0 || state.subsetCount <= 0) {
            Note(SceneProblemCode::MeshCountsMissing, where);
        } else if (state.vertexCount > kMaxGeometryVertices) {
            Note(SceneProblemCode::MeshTooManyVertices, where);
        } else {
            // The weights match what is read: 9 numbers per vertex, 3 indices per face, 5 keys per
            // subset. A quad of 4 vertices, 2 faces and 1 subset takes 36 + 6 + 5 = 47. The sum is
            // 64-bit because a face count near the 32-bit limit times 3 would overflow.
            const int64_t values = int64_t{state.vertexCount} * 9 + int64_t{state.faceCount} * 3 +
                                   int64_t{state.subsetCount} * 5;
            if (values > valueBudget_) {
                Note(SceneProblemCode::MeshTooLarge, where);
            } else {
                // Taken from the budget shared by all meshes, so many meshes cannot each claim the
                // full size of the text. It is not given back if Create fails.
                valueBudget_ -= values;
                record.geometry = std::make_unique<GeometryBuffer>();
                if (record.geometry->Create(scene_.display_, kSceneVertexFvf, state.vertexCount,
                                            state.faceCount, kSceneVertexStride,
                                            state.subsetCount) != 0) {
                    // The mesh keeps its name; the rest of its block is passed over.
                    record.geometry.reset();
                    Note(SceneProblemCode::MeshGeometryFailed, where);
                    // The Subset block has not been opened at this point; ReadMesh leaves its loop
                    // and closes the whole mesh block.
                    return false;
                }
            }
        }
    }

    // The subset's keys are tried once each, in this order.
    int32_t matId = -1, startV = 0, nVerts = 0, startF = 0, nFaces = 0;
    BraceReader block;
    block.OpenBlock(mesh);
    // Puts the reader on the first key. From there a key that does not match keeps its default and
    // the next one is tried on the same token. A block that starts with StartF before StartV gets
    // StartF only: StartV was already tried, and NFaces then meets StartV.
    block.NextToken();
    block.ReadIntKey("MatId", &matId);
    block.ReadIntKey("StartV", &startV);
    block.ReadIntKey("NVerts", &nVerts);
    block.ReadIntKey("StartF", &startF);
    block.ReadIntKey("NFaces", &nFaces);
    block.NextToken();
    block.CloseBlock();
    // Steps past the closed block, since ReadMesh goes straight to its next turn after this call.
    mesh.NextToken();

    GeometryBuffer* geometry = record.geometry.get();
    if (geometry == nullptr) return true;
    // Later Subset blocks fill subsets 1, 2, ... while the mesh has room.
    const int32_t index = state.subsetsRead - 1;
    // With NSubsets 2, the third block has index 2 and is noted; its values have been read and are
    // dropped.
    if (index >= geometry->SubsetCount()) {
        Note(SceneProblemCode::MeshExtraSubset, where);
        return true;
    }
    // A negative NVerts means all vertices from StartV to the end: StartV 40 in a mesh of 100
    // makes 60. This count serves the range check; SetSubset is given nVerts as written.
    const int64_t vertices = nVerts < 0 ? int64_t{geometry->VertexCount()} - startV : nVerts;
    // The sums are 64-bit so that large values cannot wrap around and pass. In a mesh of 12 faces,
    // StartF 10 with 3 faces ends at 13 and is outside.
    const bool inside = startF >= 0 && nFaces >= 0 &&
                        int64_t{startF} + nFaces <= geometry->FaceCount() && startV >= 0 &&
                        vertices >= 0 && startV + vertices <= geometry->VertexCount();
    if (inside) {
        geometry->SetSubset(index, startF, nFaces, startV, nVerts);
    } else {
        // The subset keeps its index with no faces, so the ones after it are not shifted, and it
        // still gets its material below.
        geometry->SetSubset(index, 0, 0, 0, 0);
        Note(SceneProblemCode::MeshSubsetOutOfRange, where + " subset " + std::to_string(index));
    }
    // MatId -1 leaves the subset without a material and is not noted; other unknown indices are.
    geometry->SetSubsetMaterial(
        index, Resolve(scene_.materials, matId,
                       (where + " subset " + std::to_string(index) + " MatId").c_str()));
    return true;
}

void SceneLoader::ReadVertices(BraceReader& mesh, GeometryBuffer& geometry) {
    BraceReader block;
    block.OpenBlock(mesh);
    // Locks the whole buffer. If that gives null, the block is still closed and passed over, so
    // the rest of the mesh reads on normally.
    if (uint8_t* bytes = geometry.LockVertices(0, -1)) {
        for (int32_t v = 0; v < geometry.VertexCount(); ++v) {
            if (!block.NextToken()) break;  // later vertices stay as they are
            // Holds the eight floats; the colour between the sixth and the seventh is kept apart
            // because it is an integer, and a float cannot hold every 32-bit value exactly.
            float values[8];
            values[0] = BraceFloat(block.Token());
            bool more = true;
            for (int i = 1; i < 6; ++i) values[i] = NextFloat(block, more);
            int32_t color = 0;
            more = more && block.NextToken();
            if (more) BraceInt(block.Token(), color);
            values[6] = NextFloat(block, more);
            values[7] = NextFloat(block, more);

            uint8_t* vertex = bytes + static_cast<size_t>(v) * kSceneVertexStride;
            // Lays out 36 bytes: six floats at 0, the colour at 24, two floats at 28. These
            // offsets have to agree with kSceneVertexFvf and kSceneVertexStride, which ReadSubset
            // passes to Create.
            std::memcpy(vertex, values, 6 * sizeof(float));
            std::memcpy(vertex + 24, &color, sizeof color);
            std::memcpy(vertex + 28, values + 6, 2 * sizeof(float));
            // A vertex cut short is still written, its missing values as zero, before the loop
            // ends: a run that stops after 3 of the 9 numbers gives those three and zeros.
            if (!more) break;
        }
        geometry.UnlockVertices();
    }
    block.CloseBlock();
    mesh.NextToken();
}

void SceneLoader::ReadFaces(BraceReader& mesh, GeometryBuffer& geometry, MeshState& state) {
    BraceReader block;
    block.OpenBlock(mesh);
    if (uint16_t* indices = geometry.LockFaces(0, -1)) {
        const int64_t count = int64_t{geometry.FaceCount()} * 3;
        for (int64_t i = 0; i < count; ++i) {
            if (!block.NextToken()) break;
            int32_t value = 0;
            BraceInt(block.Token(), value);
            // Checked before narrowing to 16 bits, where 65536 would become 0 and pass for a valid
            // index. The value is stored regardless, because ReadMesh discards the geometry once
            // badIndex is set.
            if (value < 0 || value >= geometry.VertexCount()) state.badIndex = true;
            indices[i] = static_cast<uint16_t>(value);
        }
        geometry.UnlockFaces();
    }
    block.CloseBlock();
    mesh.NextToken();
}

// --- instances, cameras, lights

void SceneLoader::ReadInstance(BraceReader& section) {
    // The instance stays in the list through each early return below, with the node and mesh found
    // so far but no object, so it is not drawn.
    Instance& instance = scene_.instances.emplace_back();
    const size_t index = scene_.instances.size() - 1;
    int32_t node = -1, wireColor = 0;
    char meshName[500] = {};

    BraceReader block;
    block.OpenBlock(section);
    while (!block.IsFinished()) {
        if (!block.ReadIntKey("Node", &node) &&
            !block.ReadStringKey("MeshName", meshName, sizeof meshName) &&
            !block.ReadIntKey("WireColor", &wireColor)) {
            block.SkipItem();
        }
    }
    block.CloseBlock();
    instance.wireColor = static_cast<uint32_t>(wireColor);

    const std::string where = Describe("instance", index, meshName);
    // Resolve is not used because here -1 is a problem too: an instance cannot do without a node.
    if (node < 0 || static_cast<size_t>(node) >= scene_.nodes.size()) {
        Note(SceneProblemCode::InstanceNodeInvalid, where + " Node " + std::to_string(node));
        return;
    }
    instance.node = &scene_.nodes[static_cast<size_t>(node)];
    // The first mesh of that name wins; later ones with the same name cannot be reached by an
    // instance.
    for (Mesh& mesh : scene_.meshes) {
        if (NamesEqual(mesh.name, meshName)) {
            instance.mesh = &mesh;
            break;
        }
    }
    if (instance.mesh == nullptr) {
        Note(SceneProblemCode::InstanceMeshNotFound, where);
        return;
    }
    if (!instance.mesh->geometry) {
        Note(SceneProblemCode::InstanceMeshWithoutGeometry, where);
        return;
    }
    // The object is built from this instance and the mesh's geometry, so both have to stay at
    // their addresses: the deque and the unique_ptr see to that.
    instance.object = std::make_unique<InstanceObject>(scene_, instance, *instance.mesh->geometry);
    // The queue gets a plain pointer while the instance owns the object, so the object must not be
    // destroyed while the queue may still use it. LoadFromText has set up the queue before reading
    // starts.
    scene_.renderQueue.AddObject(instance.object.get(), 0);
}

void SceneLoader::ReadCamera(BraceReader& section) {
    Camera& camera = scene_.cameras.emplace_back();
    const size_t index = scene_.cameras.size() - 1;
    int32_t node = -1;
    BraceReader block;
    block.OpenBlock(section);
    while (!block.IsFinished()) {
        if (!block.ReadIntKey("NodeID", &node) && !block.ReadFloatKey("FOV", &camera.fov)) {
            block.SkipItem();
        }
    }
    block.CloseBlock();
    // A missing NodeID stays -1 and leaves the camera without a node, with no problem noted.
    camera.node = Resolve(scene_.nodes, node, (Describe("camera", index) + " NodeID").c_str());
}

void SceneLoader::ReadLight(BraceReader& section) {
    Light& light = scene_.lights.emplace_back();
    const size_t index = scene_.lights.size() - 1;
    int32_t node = -1, color = 0;
    BraceReader block;
    block.OpenBlock(section);
    while (!block.IsFinished()) {
        // The flags are read straight into the record and stay 0 when their key is missing, so a
        // light without IsOn is off.
        if (!block.ReadIntKey("NodeID", &node) && !block.ReadBoolKey("IsOn", &light.isOn) &&
            !block.ReadIntKey("Color", &color) &&
            !block.ReadFloatKey("Intensity", &light.intensity) &&
            !block.ReadBoolKey("DoDiffuse", &light.doDiffuse) &&
            !block.ReadBoolKey("DoSpecular", &light.doSpecular)) {
            block.SkipItem();
        }
    }
    block.CloseBlock();
    light.color = static_cast<uint32_t>(color);
    light.node = Resolve(scene_.nodes, node, (Describe("light", index) + " NodeID").c_str());
}

// --- controllers

void SceneLoader::ReadController(BraceReader& section) {
    // A Samples block uses the values read before it, so OwnerID, KeyType and NumSamples have to
    // come first. They carry over to a further Samples block in the same controller.
    int32_t owner = -1, sampleRate = 1, numSamples = 0;
    char keyType[500] = {};
    BraceReader block;
    block.OpenBlock(section);
    while (!block.IsFinished()) {
        if (block.ReadIntKey("OwnerID", &owner) ||
            block.ReadStringKey("KeyType", keyType, sizeof keyType) ||
            block.ReadIntKey("SampleRate", &sampleRate) ||
            block.ReadIntKey("NumSamples", &numSamples)) {
            continue;
        }
        if (!Is(block.Token(), "Samples")) {
            block.SkipItem();
            continue;
        }
        const bool ownerValid = owner >= 0 && static_cast<size_t>(owner) < scene_.nodes.size();
        // Only a bad owner is noted; a missing KeyType or a NumSamples of 0 or less skips the
        // block quietly.
        if (!ownerValid || keyType[0] == '\0' || numSamples <= 0) {
            if (!ownerValid) {
                Note(SceneProblemCode::ControllerOwnerInvalid,
                     "controller OwnerID " + std::to_string(owner));
            }
            block.SkipItem();
            continue;
        }
        const bool withScale = NamesEqual(keyType, "POS_ROT_SCALE");
        if (!withScale && !NamesEqual(keyType, "POS_ROT")) {
            Note(SceneProblemCode::ControllerKeyTypeUnknown,
                 std::string("controller KeyType ") + keyType);
            block.SkipItem();
            continue;
        }
        Node& node = scene_.nodes[static_cast<size_t>(owner)];
        // These are the declared counts, not the stored ones: NumSamples 100 with 10 samples
        // written gives a count of 100 and 10 keys in each vector.
        node.positionKeyCount = node.rotationKeyCount = numSamples;
        // POS_ROT sets this to 0, which also overrides the count from an earlier controller of the
        // same node.
        node.scaleKeyCount = withScale ? numSamples : 0;
        node.sampleRate = sampleRate;
        ReadSamples(block, node, withScale, numSamples);
    }
    block.CloseBlock();
}

void SceneLoader::ReadSamples(BraceReader& controller, Node& node, bool withScale, int32_t count) {
    // A later controller for the same node replaces the earlier keys instead of adding to them.
    node.positionKeys.clear();
    node.rotationKeys.clear();
    node.scaleKeys.clear();
    BraceReader block;
    block.OpenBlock(controller);
    // Only the samples written are stored: the rest are zero (see KeyAt), so a
    // count the text does not back costs nothing.
    for (int32_t s = 0; s < count; ++s) {
        // The block ending between two samples stores nothing more; ending inside one stores that
        // sample with zeros for the missing values and then stops. A sample is 7 numbers, or 10
        // with scale.
        if (!block.NextToken()) break;
        bool more = true;
        Vector3 position;
        position.x = BraceFloat(block.Token());
        position.y = NextFloat(block, more);
        position.z = NextFloat(block, more);
        Quaternion rotation;
        rotation.x = NextFloat(block, more);
        rotation.y = NextFloat(block, more);
        rotation.z = NextFloat(block, more);
        rotation.w = NextFloat(block, more);
        node.positionKeys.push_back(position);
        node.rotationKeys.push_back(rotation);
        // Without scale the vector stays empty, in step with a scale key count of 0.
        if (withScale) {
            Vector3 scale;
            scale.x = NextFloat(block, more);
            scale.y = NextFloat(block, more);
            scale.z = NextFloat(block, more);
            node.scaleKeys.push_back(scale);
        }
        if (!more) break;
    }
    block.CloseBlock();
    controller.NextToken();
}

// --- Scene entry points

int Scene::LoadScene(Display* display, const char* path, TextureCache* cache) {
    // Emptied before the file is opened, so a failed read leaves an empty scene and not the
    // previous one.
    ClearScene();
    problems_.clear();
    std::optional<FileData> data;
    try {
        // Binary mode reads the same tokens as text mode (cleaning turns CR
        // and LF alike into blanks) without folding line ends byte by byte.
        data = FileSystem::LoadFile(path, "rb", kMaxSceneFileSize);
    } catch (const std::bad_alloc&) {
        // A file too large for memory is reported like one that cannot be read.
        data.reset();
    }
    if (!data) {
        // A std::string must not be built from a null pointer, so a null path is noted as empty
        // text.
        problems_.push_back({SceneProblemCode::FileUnreadable, path != nullptr ? path : ""});
        return 1;
    }
    // The view points into `data`, which lives until this call has returned.
    return LoadFromText(display,
                        std::string_view(reinterpret_cast<const char*>(data->data()), data->size()),
                        cache);
}

int Scene::LoadSceneText(Display* display, std::string_view text, TextureCache* cache) {
    ClearScene();
    problems_.clear();
    return LoadFromText(display, text, cache);
}

// Expects a scene already cleared, with no problems left from the last load; both public entry
// points see to that.
int Scene::LoadFromText(Display* display, std::string_view text, TextureCache* cache) {
    try {
        // The order counts: the cache is attached before texture entries are added, the queue is
        // set up before instances join it, and display_ is set before ReadSubset passes it to
        // Create.
        AttachTextureCache(display, cache);
        renderQueue.InitQueue(display, 1);
        display_ = display;
        loaded_ = true;

        BraceReader top;
        top.LoadBraceText(text);
        SceneLoader(*this, text.size()).Read(top);
        top.CloseBlock();
    } catch (const std::bad_alloc&) {
        // The text or what it describes cannot be held in memory.
        loaded_ = true;
        // Memory can run out before loaded_ was set above, so it is set first and ClearScene
        // starts from the same state wherever the load stopped.
        ClearScene();
        problems_.push_back({SceneProblemCode::FileUnreadable, "out of memory"});
        return 1;
    }
    // Runs after all the text is read, so the device textures are made in one pass over the
    // entries.
    CreateTextures();
    return 0;
}

}  // namespace corvale
