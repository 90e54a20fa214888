// Scene conversion: gathering textures, materials, meshes, nodes, camera and
// lights from an imported scene, sampling its animation, writing the text.
//
// Sections: helpers; Converter (gathering, sampling, writing); entry points.
#include "scene_converter.h"

#include <assimp/GltfMaterial.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "mesh_builder.h"
#include "pose_sampler.h"

namespace corvale::sceneconv {
namespace {

// --- helpers

constexpr size_t kNameLength = 31;
// Samples per controller at most (an hour at 30 frames a second is 108000).
constexpr int kMaxSamples = 200000;
// The player's view: a horizontal field of pi / 4, drawn between 1 and 1025
// units from the camera.
constexpr float kDefaultFieldOfView = 0.7853982f;
constexpr float kPi = 3.14159265f;
constexpr float kNearPlane = 1.0f;
constexpr float kFarPlane = 1025.0f;

// Packs a colour as 0xAARRGGBB, the order the scene text uses: red 1, green 0.5, blue 0 and alpha
// 1 give 0xFFFF8000.
uint32_t ColorWord(const aiColor4D& c) {
    auto channel = [](float v) {
        return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
    };
    return channel(c.a) << 24 | channel(c.r) << 16 | channel(c.g) << 8 | channel(c.b);
}

// A record name the player keeps: 31 characters of letters, digits, '_', '-', '.'.
std::string RecordName(const std::string& source, const std::string& fallback) {
    // Works byte by byte, so a letter stored as several UTF-8 bytes becomes several underscores;
    // "Left arm" becomes "Left_arm". The fallback is cut to length but not filtered, so callers
    // must pass plain characters.
    std::string name;
    for (char c : source) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
        name += plain ? c : '_';
    }
    if (name.empty()) name = fallback;
    if (name.size() > kNameLength) name.resize(kNameLength);
    return name;
}

// A value token: quoted (backslashes and quotes escaped) when it holds blanks
// or quotes, so the scene reader takes it as one token.
std::string Quoted(const std::string& value) {
    // An empty value is quoted as well, or it would leave no token behind. A backslash alone is
    // reason enough to quote: a\b.png is written as "a\\b.png".
    if (!value.empty() && value.find_first_of(" \t\"'\\") == std::string::npos) return value;
    std::string out = "\"";
    for (char c : value) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

// A texture path as the file system takes it: "./" dropped, and no "//" or
// "/*" that the reader would take for a comment.
std::string TexturePath(std::string path) {
    while (path.rfind("./", 0) == 0 || path.rfind(".\\", 0) == 0) path.erase(0, 2);
    // One slash is erased at a time and the search starts again, so longer runs shrink too:
    // "a///b" becomes "a//b", then "a/b".
    for (size_t at; (at = path.find("//")) != std::string::npos;) path.erase(at, 1);
    for (size_t at; (at = path.find("/*")) != std::string::npos;) path[at] = '\\';
    return path;
}

void AppendFloat(std::string& out, float value) {
    char buffer[32];
    // NaN and infinity are written as 0, because the text has to hold a plain number. Nine
    // significant digits are enough to read the same float back.
    if (!std::isfinite(value) || value == 0.0f) value = 0.0f;  // no "-0"
    std::snprintf(buffer, sizeof buffer, "%.9g", value);
    out += buffer;
}

void AppendFloats(std::string& out, std::initializer_list<float> values) {
    bool first = true;
    for (float v : values) {
        if (!first) out += ' ';
        AppendFloat(out, v);
        first = false;
    }
}

std::string Hex(uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08X", value);
    return buffer;
}

bool SamePose(const Pose& a, const Pose& b) {
    const float dot = a.rotation.x * b.rotation.x + a.rotation.y * b.rotation.y +
                      a.rotation.z * b.rotation.z + a.rotation.w * b.rotation.w;
    return (a.position - b.position).Length() < 1e-5f && (a.scale - b.scale).Length() < 1e-5f &&
           std::fabs(dot) > 1.0f - 1e-6f;
}

// Neighbouring keys on the same side of the quaternion sphere, so the player
// blends the short way between them.
void AppendKey(std::vector<Pose>& keys, Pose pose) {
    if (!keys.empty()) {
        const aiQuaternion& last = keys.back().rotation;
        const float dot = last.x * pose.rotation.x + last.y * pose.rotation.y +
                          last.z * pose.rotation.z + last.w * pose.rotation.w;
        // Negating all four parts leaves the rotation as it is and makes the dot product positive.
        // The constructor takes w first, unlike the x, y, z, w order in which the rotation is
        // written.
        if (dot < 0)
            pose.rotation = {-pose.rotation.w, -pose.rotation.x, -pose.rotation.y,
                             -pose.rotation.z};
    }
    keys.push_back(pose);
}

// --- Converter

struct OutNode {
    std::string name;
    // Null for a node made here. Its maker sets the rest pose, and sampling and bounds skip it.
    const aiNode* source = nullptr;
    aiMatrix4x4 frame;  // left-handed, applied before the node's world transform
    // When set, PoseAt gives a scale of 1 because the vertices carry the scale already, or because
    // a camera or light needs none.
    bool bakeScale = false;
    Pose rest;
    // One pose per frame, or empty for a node that stands still, which then gets no controller.
    std::vector<Pose> keys;
};

struct OutTexture {
    std::string name;
};

class Converter {
public:
    // An animation number past the end gives null, the same as a scene without animation;
    // SampleAnimation tells the two apart. sampler_ is built from animation_, so animation_ must
    // stay declared before it.
    Converter(const aiScene& scene, const ConvertOptions& options, ConvertReport& report)
        : scene_(scene),
          options_(options),
          report_(report),
          animation_(options.animation < scene.mNumAnimations ? scene.mAnimations[options.animation]
                                                              : nullptr),
          sampler_(scene, animation_) {}

    bool Run(std::string& text, std::string& error);

private:
    int TextureIndex(const aiString& path);
    std::optional<std::string> WriteEmbedded(const aiTexture& texture, const std::string& path);
    void GatherMaterials();
    void GatherMeshNodes(const aiNode& node);
    void GatherCamera();
    void GatherLights();
    // The camera and light a file without them gets.
    void MakeDefaultCamera();
    void MakeDefaultLight();
    // The rest-pose bounds of every mesh, left-handed; false without vertices.
    bool Bounds(aiVector3D& low, aiVector3D& high) const;
    void CheckScaleIsShown(const OutNode& node);
    void SampleAnimation();
    // Keys that turn every mesh node once around the vertical axis through
    // the bounds' centre.
    void SampleTurntable();
    Pose PoseAt(const OutNode& node, double seconds) const;

    void WriteGeneral(std::string& out) const;
    void WriteMeshes(std::string& out) const;
    void WriteControllers(std::string& out) const;

    // The scene, options and report are held by reference and must outlive the converter.
    const aiScene& scene_;
    const ConvertOptions& options_;
    ConvertReport& report_;
    const aiAnimation* animation_;
    PoseSampler sampler_;
    int frameRate_ = 30;
    // Keys per moving node, shared by the whole scene. It is 0 while nothing moves.
    int samples_ = 0;

    std::vector<OutTexture> textures_;
    // Holds -1 for a picture that could not be used, so it is tried and warned about once.
    std::map<std::string, int> textureByPath_;
    std::vector<std::string> materials_;  // each a whole Material block
    // A node's place here is its number in instances, cameras, lights and controllers, so entries
    // are appended and not reordered or removed.
    std::vector<OutNode> nodes_;
    std::vector<SceneMesh> meshes_;
    std::vector<std::pair<int, std::string>> instances_;  // node, mesh name
    // Scene meshes already made for a list of imported meshes at one scale.
    std::map<std::string, std::vector<std::string>> meshesByKey_;
    // The finished block, empty while there is no camera; Run decides by this whether to make one.
    std::string camera_;
    std::vector<std::string> lights_;
    aiVector3D cameraPosition_;  // of the made camera
    float viewDistance_ = 0;     // from the made camera to the bounds' centre
};

// Turns an imported path into its place in the Textures list, or -1 for no texture. Materials
// sharing a path share one entry, and an embedded picture is written out once.
int Converter::TextureIndex(const aiString& source) {
    const std::string path = source.C_Str();
    if (path.empty()) return -1;
    const auto known = textureByPath_.find(path);
    if (known != textureByPath_.end()) return known->second;

    std::optional<std::string> name;
    // This check does no more than warn. The texture is still listed below under its prefixed
    // name, since the player looks for it in its own data directory and not where the source file
    // lies. Paths starting with '*' name embedded pictures and have no file to look for.
    if (!options_.sourceDirectory.empty() && !path.empty() && path[0] != '*' &&
        !scene_.GetEmbeddedTexture(source.C_Str())) {
        std::error_code error;
        const std::filesystem::path file = std::filesystem::path(options_.sourceDirectory) / path;
        if (!std::filesystem::exists(file, error)) {
            report_.warnings.push_back("texture " + path + " not found (looked for " +
                                       file.string() + "): copy it below data\\ as " +
                                       options_.texturePrefix + TexturePath(path));
        }
    }
    if (const aiTexture* embedded = scene_.GetEmbeddedTexture(source.C_Str())) {
        name = WriteEmbedded(*embedded, path);
    } else {
        name = options_.texturePrefix + TexturePath(path);
    }
    // The index is the list's size before the push: the first texture gets 0.
    const int index = name ? static_cast<int>(textures_.size()) : -1;
    if (name) textures_.push_back({*name});
    textureByPath_.emplace(path, index);
    return index;
}

// Writes the picture beside the scene file and returns the name the scene should use, or nothing
// when there is no directory or the write fails. The material then goes without that texture.
std::optional<std::string> Converter::WriteEmbedded(const aiTexture& texture,
                                                    const std::string& path) {
    if (options_.embeddedDirectory.empty()) {
        report_.warnings.push_back("embedded picture " + path + " dropped");
        return std::nullopt;
    }
    // Assimp marks a picture kept in its file format with height 0. Then mWidth is the number of
    // bytes, and they are written unchanged, with the format hint as the extension, or "bin" when
    // the hint is empty.
    const bool compressed = texture.mHeight == 0;
    std::string extension = compressed ? RecordName(texture.achFormatHint, "bin") : "tga";
    // Numbers follow the count of files written so far: with stem "hall" the first PNG is
    // hall_tex0.png. The count grows after a successful write, so a failed one does not use up its
    // number.
    const std::string file = options_.embeddedStem + "_tex" +
                             std::to_string(report_.writtenFiles.size()) + "." + extension;
    const std::filesystem::path target = std::filesystem::path(options_.embeddedDirectory) / file;
    std::ofstream stream(target, std::ios::binary);
    if (compressed) {
        stream.write(reinterpret_cast<const char*>(texture.pcData), texture.mWidth);
    } else {
        // Uncompressed texels (B, G, R, A bytes) as a 32-bit TGA, top row first.
        char header[18] = {};
        // Type 2 is uncompressed true colour, whose B, G, R, A byte order matches the texels, so
        // they can be written without conversion.
        header[2] = 2;
        // TGA sizes are 16-bit with the low byte first: a width of 800, 0x0320, is stored as 0x20,
        // 0x03.
        header[12] = char(texture.mWidth), header[13] = char(texture.mWidth >> 8);
        header[14] = char(texture.mHeight), header[15] = char(texture.mHeight >> 8);
        // 32 bits a pixel; 0x28 gives 8 of them to alpha and puts the first row at the top.
        header[16] = 32, header[17] = 0x28;
        stream.write(header, sizeof header);
        stream.write(reinterpret_cast<const char*>(texture.pcData),
                     std::streamsize(texture.mWidth) * texture.mHeight * 4);
    }
    // One test covers the open and the writes, since a stream that failed stays failed.
    if (!stream) {
        report_.warnings.push_back("cannot write " + target.string());
        return std::nullopt;
    }
    report_.writtenFiles.push_back(target.string());
    return options_.texturePrefix + file;
}

// Writes one block for each imported material, in the file's order. Subsets carry the imported
// material index unchanged, so leaving one out here would shift those after it to the wrong
// material.
void Converter::GatherMaterials() {
    for (unsigned i = 0; i < scene_.mNumMaterials; ++i) {
        const aiMaterial& m = *scene_.mMaterials[i];
        aiColor4D diffuse(1, 1, 1, 1), ambient(0, 0, 0, 0), specular(0, 0, 0, 0);
        // The base colour of physically based materials is preferred to the classic diffuse
        // colour. When both are absent the white set above remains.
        if (m.Get(AI_MATKEY_BASE_COLOR, diffuse) != AI_SUCCESS) {
            m.Get(AI_MATKEY_COLOR_DIFFUSE, diffuse);
        }
        // A black ambient colour counts as none, so such a material takes its diffuse colour
        // further down instead of staying dark in ambient light.
        const bool hasAmbient = m.Get(AI_MATKEY_COLOR_AMBIENT, ambient) == AI_SUCCESS &&
                                (ambient.r > 0 || ambient.g > 0 || ambient.b > 0);
        const bool hasSpecular = m.Get(AI_MATKEY_COLOR_SPECULAR, specular) == AI_SUCCESS;
        // Without a strength in the file, a specular colour counts fully and a missing one not at
        // all. The later Get calls overwrite these values when the file has its own.
        float opacity = 1.0f, shininess = 0.0f, strength = hasSpecular ? 1.0f : 0.0f;
        // Some importers give the alpha as an opacity of its own, others
        // (glTF) in both places.
        if (m.Get(AI_MATKEY_OPACITY, opacity) != AI_SUCCESS) opacity = diffuse.a;
        m.Get(AI_MATKEY_SHININESS, shininess);
        m.Get(AI_MATKEY_SHININESS_STRENGTH, strength);
        // The diffuse alpha goes through Opacity: the file's alpha byte stays FF.
        diffuse.a = 1.0f;
        // Without an ambient colour of its own a material reflects ambient light
        // in its diffuse colour.
        if (!hasAmbient) ambient = diffuse;
        ambient.a = specular.a = 1.0f;

        aiString path;
        int diffuseTex = -1, envTex = -1;
        bool opacityTex = m.GetTextureCount(aiTextureType_OPACITY) > 0;
        if (m.GetTexture(aiTextureType_BASE_COLOR, 0, &path) == AI_SUCCESS ||
            m.GetTexture(aiTextureType_DIFFUSE, 0, &path) == AI_SUCCESS) {
            diffuseTex = TextureIndex(path);
        }
        if (m.GetTexture(aiTextureType_REFLECTION, 0, &path) == AI_SUCCESS) {
            envTex = TextureIndex(path);
        }
        aiString alphaMode;
        // The glTF modes other than OPAQUE take their transparency from the base colour picture's
        // alpha, so they set the same flag as a separate opacity texture.
        if (m.Get(AI_MATKEY_GLTF_ALPHAMODE, alphaMode) == AI_SUCCESS &&
            std::string(alphaMode.C_Str()) != "OPAQUE") {
            opacityTex = true;
        }

        aiString sourceName;
        m.Get(AI_MATKEY_NAME, sourceName);
        std::string block =
            "Material { Name = " + RecordName(sourceName.C_Str(), "material" + std::to_string(i)) +
            " AmbientClr = " + Hex(ColorWord(ambient)) +
            " DiffuseClr = " + Hex(ColorWord(diffuse)) +
            " SpecularClr = " + Hex(ColorWord(specular)) + " Shininess = ";
        // The player's specular power is Shininess x 128.
        AppendFloat(block, std::clamp(shininess, 0.0f, 128.0f) / 128.0f);
        block += " ShnStrength = ";
        AppendFloat(block, strength);
        block += " Opacity = ";
        AppendFloat(block, std::clamp(opacity, 0.0f, 1.0f));
        // OpacityTex is a flag, not an index. It is set only beside a usable diffuse texture, so a
        // dropped picture, with index -1, also turns it off.
        block += " DiffuseTex = " + std::to_string(diffuseTex) +
                 " EnvMapTex = " + std::to_string(envTex) +
                 " OpacityTex = " + (opacityTex && diffuseTex >= 0 ? "1" : "0") + " }";
        materials_.push_back(block);
    }
}

// Read right to left: the frame, already left-handed, places the camera or light within its node,
// then the mirrored world transform places the node. Mirroring has to come before the frame is
// applied. Mesh nodes have an identity frame.
Pose Converter::PoseAt(const OutNode& node, double seconds) const {
    Pose pose = Decompose(Mirror(sampler_.WorldAt(*node.source, seconds)) * node.frame);
    if (node.bakeScale) pose.scale = {1, 1, 1};
    return pose;
}

// Walks the tree depth first and lists the nodes that yield triangles. The hierarchy is not kept,
// since poses are world poses.
void Converter::GatherMeshNodes(const aiNode& node) {
    if (node.mNumMeshes > 0) {
        OutNode out;
        out.source = &node;
        out.name = RecordName(node.mName.C_Str(), "node" + std::to_string(nodes_.size()));
        // A scale that never changes is baked into the vertices.
        const aiVector3D scale = PoseAt(out, 0.0).scale;
        bool constant = true;
        // The scale is compared with its starting value at 64 evenly spaced times. The tolerance
        // grows with the scale: for (10, 10, 10), whose length is about 17.3, it is about 0.00017.
        if (sampler_.IsAnimated(node)) {
            const int probes = 64;
            for (int i = 1; i <= probes && constant; ++i) {
                const aiVector3D s = PoseAt(out, sampler_.Duration() * i / probes).scale;
                constant = (s - scale).Length() < 1e-5f * std::max(1.0f, scale.Length());
            }
        }
        out.bakeScale = constant;
        if (!constant) CheckScaleIsShown(out);
        // A changing scale stays in the node's keys, so the vertices are left unscaled.
        const aiVector3D baked = constant ? scale : aiVector3D(1, 1, 1);

        // Meshes by material, so that each material makes one subset.
        std::vector<unsigned> order(node.mMeshes, node.mMeshes + node.mNumMeshes);
        // Materials 2, 0, 2 are ordered 0, 2, 2, and MeshBuilder merges the neighbouring equal
        // ones. A stable sort keeps the file's order within a material, so the same input gives
        // the same output.
        std::stable_sort(order.begin(), order.end(), [&](unsigned a, unsigned b) {
            return scene_.mMeshes[a]->mMaterialIndex < scene_.mMeshes[b]->mMaterialIndex;
        });
        // The key joins mesh numbers and baked scale: meshes 3 and 5 at scale 1 give "3,5,1,1,1".
        // Nodes with equal keys share scene meshes and differ in their instances. Scales equal to
        // six significant digits count as the same.
        std::string key;
        for (unsigned m : order) key += std::to_string(m) + ",";
        char scaleText[64];
        std::snprintf(scaleText, sizeof scaleText, "%.6g,%.6g,%.6g", baked.x, baked.y, baked.z);
        key += scaleText;

        auto found = meshesByKey_.find(key);
        if (found == meshesByKey_.end()) {
            MeshBuilder builder(
                RecordName("m" + std::to_string(meshesByKey_.size()) + "_" + node.mName.C_Str(),
                           "m"),
                baked);
            for (unsigned m : order) {
                if (m < scene_.mNumMeshes) {
                    builder.Add(*scene_.mMeshes[m], int(scene_.mMeshes[m]->mMaterialIndex));
                }
            }
            std::vector<std::string> names;
            for (SceneMesh& mesh : builder.Finish()) {
                // Unique in any letter case: a short number goes before the name.
                mesh.name = RecordName(std::to_string(meshes_.size()) + "_" + mesh.name, "m");
                names.push_back(mesh.name);
                meshes_.push_back(std::move(mesh));
            }
            // An empty list is remembered too, so meshes that yield no triangles are not built
            // again for the next node.
            found = meshesByKey_.emplace(key, std::move(names)).first;
        }
        // A node without triangles is not listed. The instances take its number from the list's
        // size, so they must be added before the node itself. A mesh split for its vertex count
        // gives several instances of one node.
        if (!found->second.empty()) {
            for (const std::string& name : found->second) {
                instances_.emplace_back(static_cast<int>(nodes_.size()), name);
            }
            nodes_.push_back(std::move(out));
        }
    }
    // Children are visited even when this node has no meshes of its own.
    for (unsigned c = 0; c < node.mNumChildren; ++c) GatherMeshNodes(*node.mChildren[c]);
}

// The player applies a node's scale only when no axis of it is within 0.01
// of 1: an animated scale with one axis at 1 and another not (2, 1, 1) is
// drawn unscaled at those keys.
void Converter::CheckScaleIsShown(const OutNode& node) {
    // Needs a node whose bakeScale is false, since PoseAt would otherwise report 1 throughout. The
    // probes start at 0 to include the rest pose.
    const int probes = 64;
    for (int i = 0; i <= probes; ++i) {
        const aiVector3D s = PoseAt(node, sampler_.Duration() * i / probes).scale;
        int atOne = 0;
        for (const float axis : {s.x, s.y, s.z}) atOne += std::fabs(axis - 1.0f) <= 0.01f ? 1 : 0;
        // With no axis near 1 the scale is applied, and with three near 1 leaving it out makes no
        // visible difference. One or two near 1 are the bad cases, as in (2, 1, 1). The first such
        // time ends the search, so a node warns once.
        if (atOne == 1 || atOne == 2) {
            char text[96];
            std::snprintf(text, sizeof text, "%g, %g, %g", s.x, s.y, s.z);
            report_.warnings.push_back(std::string("node ") + node.source->mName.C_Str() +
                                       ": its animated scale reaches " + text +
                                       ", which the player cannot show (it draws a scale with "
                                       "an axis at 1 unscaled)");
            return;
        }
    }
}

// Measures the imported vertices under the full world transform at time 0. The scene meshes would
// not do here, as their vertices may have the scale baked in already.
bool Converter::Bounds(aiVector3D& low, aiVector3D& high) const {
    bool any = false;
    for (const OutNode& node : nodes_) {
        if (node.source == nullptr) continue;
        const aiMatrix4x4 world = sampler_.WorldAt(*node.source, 0.0);
        for (unsigned m = 0; m < node.source->mNumMeshes; ++m) {
            const unsigned index = node.source->mMeshes[m];
            if (index >= scene_.mNumMeshes) continue;
            const aiMesh& mesh = *scene_.mMeshes[index];
            for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
                const aiVector3D p = Mirror(world * mesh.mVertices[v]);
                // The first point sets both corners; starting from zero would stretch the box to
                // the origin.
                if (!any) low = high = p;
                low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
                high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
                any = true;
            }
        }
    }
    return any;
}

// In front of the model (its -z side, where a right-handed file's front
// faces), looking along +z with +y up, far enough that the bounds' sphere
// fits the narrower, vertical field of a 4:3 screen.
void Converter::MakeDefaultCamera() {
    aiVector3D low, high;
    // Without vertices there is nothing to frame, and the file goes without a camera.
    if (!Bounds(low, high)) return;
    const aiVector3D centre = (low + high) * 0.5f;
    // The lower limit keeps the camera off the centre when the model is a single point.
    const float radius = std::max((high - low).Length() * 0.5f, 1e-3f);
    const float fov = kDefaultFieldOfView;
    // A 45 degree horizontal field on a 4:3 screen is about 34.5 degrees high.
    const float vertical = 2.0f * std::atan(std::tan(fov / 2) * 3.0f / 4.0f);
    // A sphere touches the edges of the view where its radius is the distance times the sine of
    // half the angle. With 5 percent to spare this comes to about 3.54 radii: a radius of 10 puts
    // the camera about 35.4 units away.
    viewDistance_ = radius / std::sin(vertical / 2) * 1.05f;
    // Raised by the elevation on a circle around the centre, looking at it;
    // up stays in the plane of the view, so at 90 degrees it is +z.
    const float elevation = options_.elevationDegrees * kPi / 180.0f;
    // Elevation 0 gives (0, 0, 1), a level view from the -z side; 90 gives (0, -1, 0), straight
    // down from above.
    const aiVector3D forward(0, -std::sin(elevation), std::cos(elevation));
    const aiVector3D up(0, std::cos(elevation), std::sin(elevation));
    const aiVector3D right = up ^ forward;
    cameraPosition_ = centre - forward * viewDistance_;
    // The player draws only between 1 and 1025 units from the camera.
    if (viewDistance_ - radius < kNearPlane || viewDistance_ + radius > kFarPlane) {
        char size[32];
        std::snprintf(size, sizeof size, "%g", radius * 2);
        report_.warnings.push_back(std::string("the model is ") + size +
                                   " units across: the player draws only between 1 and 1025 "
                                   "units from the camera, so part of it is cut; scale it to "
                                   "between about 1 and 250 units");
    }
    OutNode out;
    out.name = "camera_framing";
    out.bakeScale = true;
    const aiVector3D& p = cameraPosition_;
    // The constructor takes rows, so right, up, forward and the position form the columns. This
    // turns the node's +z to the view direction and its +y to up.
    out.rest = Decompose(aiMatrix4x4(right.x, up.x, forward.x, p.x, right.y, up.y, forward.y, p.y,
                                     right.z, up.z, forward.z, p.z, 0, 0, 0, 1));
    // The node is pushed below, so the current size is the number it will get.
    std::string block = "Camera { NodeID = " + std::to_string(nodes_.size()) + " FOV = ";
    AppendFloat(block, fov);
    camera_ = block + " }";
    nodes_.push_back(std::move(out));
    report_.camera = report_.madeCamera = true;
}

// White, above and to the left of the camera: the player's lights do not fade
// with distance, so it lights the whole model.
void Converter::MakeDefaultLight() {
    aiVector3D low, high;
    if (!Bounds(low, high)) return;
    const aiVector3D centre = (low + high) * 0.5f;
    // Uses the made camera's distance, so this has to run after MakeDefaultCamera. With a camera
    // from the file the distance is the bounds' diagonal plus 1, which stays above zero even for a
    // single point.
    const float distance = viewDistance_ > 0 ? viewDistance_ : (high - low).Length() + 1.0f;
    OutNode out;
    out.name = "light_default";
    out.bakeScale = true;
    // At distance 10 the light stands 5 to the left of the centre, 7 above it and 10 in front.
    out.rest.position = centre + aiVector3D(-distance * 0.5f, distance * 0.7f, -distance);
    lights_.push_back("Light { NodeID = " + std::to_string(nodes_.size()) +
                      " IsOn = 1 Color = 0xFFFFFFFF Intensity = 1 DoDiffuse = 1 DoSpecular = 1 }");
    nodes_.push_back(std::move(out));
    report_.lights = static_cast<int>(lights_.size());
    report_.madeLight = true;
}

void Converter::GatherCamera() {
    if (scene_.mNumCameras == 0) return;
    const aiCamera& camera = *scene_.mCameras[0];
    // Assimp links a camera to its place in the tree by an equal name.
    const aiNode* node = scene_.mRootNode->FindNode(camera.mName);
    if (node == nullptr) {
        report_.warnings.push_back("camera without a node skipped");
        return;
    }
    // The player's camera looks down its node's +z with +y up: build that frame
    // from the camera's own position, direction and up (left-handed).
    aiVector3D forward = Mirror(camera.mLookAt).Normalize();
    aiVector3D up = Mirror(camera.mUp);
    // Here * between vectors is the dot product and ^ the cross product. Taking away the part of
    // up along forward leaves it perpendicular, as a rotation matrix needs.
    up = (up - forward * (up * forward));
    // Nothing is left when up is parallel to forward. World y takes its place, or z when the view
    // is itself nearly vertical, so the substitute is not parallel again.
    if (up.Length() < 1e-6f)
        up = std::fabs(forward.y) < 0.9f ? aiVector3D(0, 1, 0) : aiVector3D(0, 0, 1);
    // Repeated because the substitute need not be perpendicular to forward.
    up = (up - forward * (up * forward)).Normalize();
    const aiVector3D right = up ^ forward;
    // For a camera placed by its node alone the position is left at zero, so that it is not added
    // to the node's own.
    const aiVector3D p =
        options_.cameraAtNodeOrigin ? aiVector3D(0, 0, 0) : Mirror(camera.mPosition);
    OutNode out;
    out.source = node;
    out.name = RecordName(std::string("camera_") + node->mName.C_Str(), "camera");
    // The frame is relative to the node, so a camera on a moving node follows the motion when
    // PoseAt samples it.
    out.frame = aiMatrix4x4(right.x, up.x, forward.x, p.x, right.y, up.y, forward.y, p.y, right.z,
                            up.z, forward.z, p.z, 0, 0, 0, 1);
    out.bakeScale = true;  // a camera has no scale
    std::string block = "Camera { NodeID = " + std::to_string(nodes_.size()) + " FOV = ";
    // Assimp 5.2's importers give the whole horizontal angle here (whatever
    // its header says).
    AppendFloat(block, camera.mHorizontalFOV);
    camera_ = block + " }";
    nodes_.push_back(std::move(out));
    report_.camera = true;
    if (scene_.mNumCameras > 1) report_.warnings.push_back("only the first camera is used");
}

void Converter::GatherLights() {
    for (unsigned i = 0; i < scene_.mNumLights; ++i) {
        const aiLight& light = *scene_.mLights[i];
        // Directional, ambient and area lights have no counterpart here. A spot light is written
        // like a point light, without its cone.
        if (light.mType != aiLightSource_POINT && light.mType != aiLightSource_SPOT) {
            report_.warnings.push_back(std::string("light ") + light.mName.C_Str() +
                                       " is not a point light: skipped");
            continue;
        }
        const aiNode* node = scene_.mRootNode->FindNode(light.mName);
        if (node == nullptr) {
            report_.warnings.push_back("light without a node skipped");
            continue;
        }
        OutNode out;
        out.source = node;
        out.name = RecordName(std::string("light_") + node->mName.C_Str(), "light");
        const aiVector3D p = Mirror(light.mPosition);
        // A shift without rotation is enough, since the written light has a position but no
        // direction.
        out.frame = aiMatrix4x4(1, 0, 0, p.x, 0, 1, 0, p.y, 0, 0, 1, p.z, 0, 0, 0, 1);
        out.bakeScale = true;
        // The player's lights do not fade with distance: colours are brought
        // to full brightness at most.
        aiColor4D color(light.mColorDiffuse.r, light.mColorDiffuse.g, light.mColorDiffuse.b, 1);
        const float brightest = std::max({color.r, color.g, color.b});
        // Dividing by the largest part keeps the hue, where clamping would change it: (4, 2, 1)
        // becomes (1, 0.5, 0.25).
        if (brightest > 1.0f) color.r /= brightest, color.g /= brightest, color.b /= brightest;
        const bool specular =
            light.mColorSpecular.r > 0 || light.mColorSpecular.g > 0 || light.mColorSpecular.b > 0;
        lights_.push_back("Light { NodeID = " + std::to_string(nodes_.size()) +
                          " IsOn = 1 Color = " + Hex(ColorWord(color)) +
                          " Intensity = 1 DoDiffuse = 1 DoSpecular = " + (specular ? "1" : "0") +
                          " }");
        nodes_.push_back(std::move(out));
    }
    report_.lights = static_cast<int>(lights_.size());
}

void Converter::SampleAnimation() {
    // The caller's rate goes first, then the file's, then 30. The negated test also sends a NaN to
    // the default.
    double rate = options_.frameRate > 0 ? options_.frameRate : FileFrameRate(scene_);
    if (!(rate > 0)) rate = 30.0;
    // The file's FrameRate is a whole number: sample at the rate written.
    frameRate_ = static_cast<int>(std::clamp(std::lround(rate), 1L, 1000L));
    report_.frameRate = frameRate_;
    // Made nodes (a framing camera, a default light) have no source: their
    // rest pose is set already and never moves.
    for (OutNode& node : nodes_) {
        if (node.source != nullptr) node.rest = PoseAt(node, 0.0);
    }
    // The turntable replaces the animation, and the rest poses set above are what it turns.
    // Without an animation there is nothing to warn about.
    if (options_.turntableSeconds > 0) {
        if (animation_ != nullptr) {
            report_.warnings.push_back(
                "the file's animation is left out: --turntable turns the model at rest");
        }
        return SampleTurntable();
    }
    if (animation_ == nullptr) {
        // Number 0 on a file without animation is an ordinary still scene, so a warning is given
        // for higher numbers alone.
        if (options_.animation > 0) report_.warnings.push_back("no such animation");
        return;
    }
    // Both ends are sampled: 2 seconds at 30 frames a second are 60 steps and 61 samples.
    const double frames = std::round(sampler_.Duration() * frameRate_);
    // The limits are applied while the count is a double, because converting one too large for an
    // int is undefined.
    samples_ = static_cast<int>(std::clamp(frames + 1.0, 1.0, double(kMaxSamples)));
    if (frames + 1.0 > kMaxSamples) report_.warnings.push_back("animation cut short");

    bool any = false;
    for (OutNode& node : nodes_) {
        // Nodes that neither move nor have a moving parent get no keys and stay at their rest
        // pose.
        if (node.source == nullptr || !sampler_.IsAnimated(*node.source)) continue;
        any = true;
        node.keys.reserve(static_cast<size_t>(samples_));
        for (int i = 0; i < samples_; ++i) {
            AppendKey(node.keys, PoseAt(node, double(i) / frameRate_));
        }
    }
    // The animation may move nodes the scene does not list, such as bones. The scene is then
    // written as a still one.
    if (!any) {
        samples_ = 0;
        return;
    }
    // The player loops every channel, blending from the last key back to the
    // first: an animation that ends where it began drops its last sample.
    bool loops = samples_ > 1;
    for (const OutNode& node : nodes_) {
        // One node that ends elsewhere is enough to keep the last sample, because the nodes share
        // one length.
        if (!node.keys.empty() && !SamePose(node.keys.front(), node.keys.back())) loops = false;
    }
    if (loops) {
        // The closing sample repeats the first and would hold the pose for an extra frame at the
        // loop: 61 samples become 60.
        --samples_;
        for (OutNode& node : nodes_) {
            if (!node.keys.empty()) node.keys.pop_back();
        }
    }
    report_.frames = samples_;
}

// N keys a turn, key i at i/N of it: the player blends the last key back to
// the first, so the turn takes N frames and loops without a seam.
void Converter::SampleTurntable() {
    aiVector3D low, high;
    // Without bounds the sample count stays 0 and no node gets keys.
    if (!Bounds(low, high)) return;
    const aiVector3D centre = (low + high) * 0.5f;
    // At least three keys a turn, so each step is less than half a turn.
    const double frames = std::round(options_.turntableSeconds * frameRate_);
    samples_ = static_cast<int>(std::clamp(frames, 3.0, double(kMaxSamples)));
    if (frames > kMaxSamples) report_.warnings.push_back("turntable cut short");
    // Applied right to left, the model's centre is moved to the origin, turned there and moved
    // back. Turning without these shifts would swing an off-centre model around the world origin.
    aiMatrix4x4 toCentre, fromCentre;
    aiMatrix4x4::Translation(-centre, toCentre);
    aiMatrix4x4::Translation(centre, fromCentre);
    for (OutNode& node : nodes_) {
        // Cameras and lights on nodes without meshes stand still while the model turns before
        // them.
        if (node.source == nullptr || node.source->mNumMeshes == 0) continue;
        // The rest transform is the same for the whole turn, so it is worked out once per node.
        const aiMatrix4x4 rest = Mirror(sampler_.WorldAt(*node.source, 0.0)) * node.frame;
        node.keys.reserve(static_cast<size_t>(samples_));
        for (int i = 0; i < samples_; ++i) {
            aiMatrix4x4 turn;
            // With 4 samples the keys lie at 0, 90, 180 and 270 degrees; key 0 is the rest pose.
            aiMatrix4x4::RotationY(static_cast<float>(2 * kPi * i / samples_), turn);
            Pose pose = Decompose(fromCentre * turn * toCentre * rest);
            if (node.bakeScale) pose.scale = {1, 1, 1};
            AppendKey(node.keys, pose);
        }
    }
    report_.frames = samples_;
    // Reports the time the turn really takes after rounding and the limits: 0.01 seconds asked for
    // at 30 frames a second becomes 3 frames, or 0.1 seconds.
    report_.turnSeconds = double(samples_) / frameRate_;
}

void Converter::WriteGeneral(std::string& out) const {
    out += "// Written by sceneconv.\n";
    // End is the number of the last frame, so 60 samples give 59 and a still scene 0. The counts
    // are read from the finished lists, so gathering and sampling must be over.
    out += "General {\n  Start = 0\n  End = " + std::to_string(std::max(samples_ - 1, 0)) +
           "\n  FrameRate = " + std::to_string(frameRate_) +
           "\n  BackgroundColor = 0xFF000000\n  AmbientColor = " + Hex(options_.ambientColor) +
           "\n  Textures = " + std::to_string(textures_.size()) +
           "\n  Materials = " + std::to_string(materials_.size()) +
           "\n  Nodes = " + std::to_string(nodes_.size()) +
           "\n  Meshes = " + std::to_string(meshes_.size()) +
           "\n  Instances = " + std::to_string(instances_.size()) +
           "\n  Cameras = " + std::string(camera_.empty() ? "0" : "1") +
           "\n  Lights = " + std::to_string(lights_.size()) + "\n}\n";
    out += "Textures {\n";
    // Texture names come from paths and may hold blanks. Node, mesh and material names have been
    // through RecordName and need no quotes.
    for (const OutTexture& texture : textures_) out += "  Texture = " + Quoted(texture.name) + "\n";
    out += "}\nMaterials {\n";
    for (const std::string& material : materials_) out += "  " + material + "\n";
    out += "}\nNodes {\n";
    for (const OutNode& node : nodes_) {
        const Pose& p = node.rest;
        // The parent is -1 because the poses are world poses; naming a real parent would claim a
        // relation the numbers do not have.
        out += "  Node { ParentId = -1 Name = " + node.name + " Position { ";
        AppendFloats(out, {p.position.x, p.position.y, p.position.z});
        out += " } Rotation { ";
        AppendFloats(out, {p.rotation.x, p.rotation.y, p.rotation.z, p.rotation.w});
        out += " } Scale { ";
        AppendFloats(out, {p.scale.x, p.scale.y, p.scale.z});
        out += " } }\n";
    }
    out += "}\n";
}

void Converter::WriteMeshes(std::string& out) const {
    out += "Meshes {\n";
    for (const SceneMesh& mesh : meshes_) {
        out += "  Mesh {\n    Name = " + mesh.name +
               "\n    NVerts = " + std::to_string(mesh.vertices.size()) +
               "\n    NFaces = " + std::to_string(mesh.indices.size() / 3) +
               "\n    NSubsets = " + std::to_string(mesh.subsets.size()) + "\n";
        // The player tries a subset's keys once each, in exactly this order.
        for (const SceneSubset& s : mesh.subsets) {
            out += "    Subset { MatId = " + std::to_string(s.material) +
                   " StartV = " + std::to_string(s.firstVertex) +
                   " NVerts = " + std::to_string(s.vertexCount) +
                   " StartF = " + std::to_string(s.firstFace) +
                   " NFaces = " + std::to_string(s.faceCount) + " }\n";
        }
        out += "    Verts {\n";
        for (const SceneVertex& v : mesh.vertices) {
            out += "      ";
            // A line holds position, normal, colour and texture coordinates, in that order.
            AppendFloats(out, {v.position[0], v.position[1], v.position[2], v.normal[0],
                               v.normal[1], v.normal[2]});
            out += " " + Hex(v.color) + " ";
            AppendFloats(out, {v.uv[0], v.uv[1]});
            out += "\n";
        }
        out += "    }\n    Faces {\n";
        // Corner numbers count from the start of the mesh's vertices, not from the subset's
        // StartV.
        for (size_t i = 0; i < mesh.indices.size(); i += 3) {
            out += "      " + std::to_string(mesh.indices[i]) + " " +
                   std::to_string(mesh.indices[i + 1]) + " " + std::to_string(mesh.indices[i + 2]) +
                   "\n";
        }
        out += "    }\n  }\n";
    }
    out += "}\nInstances {\n";
    for (const auto& [node, mesh] : instances_) {
        out += "  Instance { Node = " + std::to_string(node) + " MeshName = " + mesh +
               " WireColor = 0xFFFFFFFF }\n";
    }
    out += "}\n";
}

void Converter::WriteControllers(std::string& out) const {
    out += "Controllers {\n";
    for (size_t n = 0; n < nodes_.size(); ++n) {
        const OutNode& node = nodes_[n];
        // Nodes without keys stay at the rest pose written in the Nodes section.
        if (node.keys.empty()) continue;
        out += "  Controller {\n    OwnerID = " + std::to_string(n) +
               "\n    KeyType = POS_ROT_SCALE\n    SampleRate = 1\n    NumSamples = " +
               std::to_string(node.keys.size()) + "\n    Samples {\n";
        for (const Pose& p : node.keys) {
            out += "      ";
            // Ten numbers a sample, in the order KeyType names: three for position, four for
            // rotation and three for scale.
            AppendFloats(out, {p.position.x, p.position.y, p.position.z, p.rotation.x, p.rotation.y,
                               p.rotation.z, p.rotation.w, p.scale.x, p.scale.y, p.scale.z});
            out += "\n";
        }
        out += "    }\n  }\n";
    }
    out += "}\n";
}

// Gathers first, samples next and writes last. The file's camera and lights come before the made
// ones, which fill in where none was found. Sampling follows them all because it needs the
// complete node list. On failure the text is left as it was and the error is set.
bool Converter::Run(std::string& text, std::string& error) {
    if (scene_.mRootNode == nullptr) {
        error = "the file holds no scene";
        return false;
    }
    GatherMaterials();
    GatherMeshNodes(*scene_.mRootNode);
    if (meshes_.empty()) {
        error = "the file holds no triangles";
        return false;
    }
    GatherCamera();
    GatherLights();
    if (camera_.empty() && options_.defaultCamera) MakeDefaultCamera();
    if (lights_.empty() && options_.defaultLight) MakeDefaultLight();
    SampleAnimation();

    text.clear();
    WriteGeneral(text);
    WriteMeshes(text);
    text += "Cameras {\n";
    if (!camera_.empty()) text += "  " + camera_ + "\n";
    text += "}\nLights {\n";
    for (const std::string& light : lights_) text += "  " + light + "\n";
    text += "}\n";
    WriteControllers(text);

    report_.meshes = static_cast<int>(meshes_.size());
    report_.instances = static_cast<int>(instances_.size());
    report_.materials = static_cast<int>(materials_.size());
    report_.textures = static_cast<int>(textures_.size());
    return true;
}

}  // namespace

// --- entry points

double FileFrameRate(const aiScene& scene) {
    // 0 stands for a rate that is missing or unknown; SampleAnimation then falls back to 30.
    if (scene.mMetaData == nullptr) return 0.0;
    int32_t mode = -1;
    if (!scene.mMetaData->Get("FrameRate", mode)) return 0.0;
    // FBX time modes.
    static const double kRates[] = {0,     120, 100, 60,   50,     48, 30, 30, 29.97,
                                    29.97, 25,  24,  1000, 23.976, 0,  96, 72, 59.94};
    // Mode 14 means the rate is a number of its own, stored under a second key. Other modes index
    // the table: 6 gives 30 and 11 gives 24.
    if (mode == 14) {
        float custom = 0.0f;
        return scene.mMetaData->Get("CustomFrameRate", custom) ? double(custom) : 0.0;
    }
    return mode >= 0 && mode < int(std::size(kRates)) ? kRates[mode] : 0.0;
}

bool ConvertScene(const aiScene& scene, const ConvertOptions& options, std::string& text,
                  ConvertReport& report, std::string& error) {
    // Clearing the report keeps counts and warnings of an earlier conversion out of this one. The
    // file count also numbers embedded pictures, so these start from 0.
    report = ConvertReport{};
    return Converter(scene, options, report).Run(text, error);
}

bool ConvertFile(const std::string& input, const std::string& output, ConvertOptions options,
                 ConvertReport& report, std::string& error) {
    Assimp::Importer importer;
    // SortByPType puts points, lines and triangles into meshes of their own, and this setting
    // makes it drop the first two. With Triangulate cutting up larger polygons, MeshBuilder gets
    // the triangles it accepts.
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE,
                                aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    // The importer owns the scene, so it has to live until the conversion is done.
    const aiScene* scene =
        importer.ReadFile(input, aiProcess_Triangulate | aiProcess_JoinIdenticalVertices |
                                     aiProcess_GenSmoothNormals | aiProcess_SortByPType |
                                     aiProcess_ValidateDataStructure);
    if (scene == nullptr) {
        error = importer.GetErrorString();
        return false;
    }
    const std::filesystem::path target(output);
    std::string extension = std::filesystem::path(input).extension().string();
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes above 127 can be.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".gltf" || extension == ".glb") options.cameraAtNodeOrigin = true;
    if (options.sourceDirectory.empty()) {
        const std::filesystem::path source(input);
        // A bare file name has an empty parent path, and an empty directory would switch the
        // search for textures off, so "." stands for the current one.
        options.sourceDirectory =
            source.has_parent_path() ? source.parent_path().string() : std::string(".");
    }
    if (options.embeddedDirectory.empty()) {
        options.embeddedDirectory =
            target.has_parent_path() ? target.parent_path().string() : std::string(".");
        // An output of out/hall.txt puts pictures into "out" under names starting with "hall". The
        // stem is filled in only when the directory was left open too.
        if (options.embeddedStem.empty()) options.embeddedStem = target.stem().string();
    }
    std::string text;
    // The output is opened after the conversion, so a failed one leaves an existing file as it
    // was. Embedded pictures may have been written by then.
    if (!ConvertScene(*scene, options, text, report, error)) return false;
    std::ofstream stream(output, std::ios::binary);
    stream << text;
    // Flushing brings out errors still hidden in the buffer, such as a full disk. A file that
    // could not be opened fails here as well.
    if (!stream.flush()) {
        error = "cannot write " + output;
        return false;
    }
    return true;
}

}  // namespace corvale::sceneconv
