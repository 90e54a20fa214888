/*
 * Turns a scene description into text by having one function per group of sections append to a
 * single growing string. WriteSceneText calls them in file order: the totals come first, and
 * instances, camera, lights and controllers follow the nodes they refer to by number. Those
 * numbers are written as given, without a check against the lists. The small formatters at the top
 * give floats, colours, vectors and quaternions one spelling throughout.
 */
#include "scene_text.h"

#include <cstdio>

namespace corvale {

namespace {

std::string Number(float value) {
    char buffer[32];
    // Six significant digits without trailing zeros: 1.0f gives "1" and 0.1f gives "0.1". Even
    // with sign and exponent this stays well within the buffer.
    std::snprintf(buffer, sizeof buffer, "%.6g", static_cast<double>(value));
    return buffer;
}

std::string Hex(uint32_t value) {
    char buffer[16];
    // Zero padding keeps the alpha digits in place even when alpha is 0, as in 0x00FFFFFF.
    std::snprintf(buffer, sizeof buffer, "0x%08X", value);
    return buffer;
}

std::string Triple(Vec3 v) {
    return Number(v.x) + " " + Number(v.y) + " " + Number(v.z);
}

std::string Quad(Quat q) {
    return Number(q.x) + " " + Number(q.y) + " " + Number(q.z) + " " + Number(q.w);
}

void General(const SceneDescription& s, std::string& out) {
    // The totals come from the same vectors the later sections loop over, so they match the
    // records written. Filtering records in one of those loops would need the same change here.
    out += "General {\n  Start = 0\n  End = " + std::to_string(s.frames) +
           "\n  FrameRate = " + std::to_string(s.frameRate) +
           "\n  BackgroundColor = 0xFF000000\n  AmbientColor = " + Hex(s.ambient) +
           "\n  Textures = " + std::to_string(s.textures.size()) +
           "\n  Materials = " + std::to_string(s.materials.size()) +
           "\n  Nodes = " + std::to_string(s.nodes.size()) +
           "\n  Meshes = " + std::to_string(s.meshes.size()) +
           "\n  Instances = " + std::to_string(s.instances.size()) +
           "\n  Cameras = " + (s.cameraNode >= 0 ? "1" : "0") +
           "\n  Lights = " + std::to_string(s.lights.size()) + "\n}\n";
}

void Materials(const SceneDescription& s, std::string& out) {
    out += "Textures {\n";
    for (const std::string& texture : s.textures) out += "  Texture = " + texture + "\n";
    out += "}\nMaterials {\n";
    for (const SceneMaterial& m : s.materials) {
        // Names go in bare, without quotes or escapes. Opacity is fixed at 1, so transparency
        // rests on the alpha of the diffuse colour.
        out += "  Material { Name = " + m.name + " AmbientClr = " + Hex(m.ambient) +
               " DiffuseClr = " + Hex(m.diffuse) + " SpecularClr = " + Hex(m.specular) +
               " Shininess = " + Number(m.shininess) +
               " ShnStrength = " + Number(m.shininessStrength) +
               " Opacity = 1 DiffuseTex = " + std::to_string(m.diffuseTexture) +
               " EnvMapTex = " + std::to_string(m.environmentTexture) + " OpacityTex = 0 }\n";
    }
    out += "}\n";
}

void Nodes(const SceneDescription& s, std::string& out) {
    out += "Nodes {\n";
    for (const SceneNode& n : s.nodes) {
        // The parent is fixed at -1, as SceneNode has no field for one.
        out += "  Node { ParentId = -1 Name = " + n.name + " Position { " + Triple(n.position) +
               " } Rotation { " + Quad(n.rotation) + " } Scale { " + Triple(n.scale) + " } }\n";
    }
    out += "}\n";
}

void Meshes(const SceneDescription& s, std::string& out) {
    out += "Meshes {\n";
    for (const Mesh& mesh : s.meshes) {
        // Whole triangles only: seven indices give two faces, and the loop below also stops after
        // two, so the count and the lines agree.
        const size_t faces = mesh.indices.size() / 3;
        // One subset spans the whole mesh, so the vertex and face totals each appear twice and
        // must stay equal.
        out += "  Mesh {\n    Name = " + mesh.name +
               "\n    NVerts = " + std::to_string(mesh.vertices.size()) +
               "\n    NFaces = " + std::to_string(faces) + "\n    NSubsets = 1\n";
        // Subset keys are read in exactly this order.
        out += "    Subset { MatId = " + std::to_string(mesh.material) +
               " StartV = 0 NVerts = " + std::to_string(mesh.vertices.size()) +
               " StartF = 0 NFaces = " + std::to_string(faces) + " }\n    Verts {\n";
        for (const MeshVertex& v : mesh.vertices) {
            out += "      " + Triple(v.position) + " " + Triple(v.normal) + " " + Hex(v.color) +
                   " " + Number(v.u) + " " + Number(v.v) + "\n";
        }
        out += "    }\n    Faces {\n";
        // The test adds to i because size() - 2 is unsigned and would wrap to a huge number for an
        // empty list.
        for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
            out += "      " + std::to_string(mesh.indices[i]) + " " +
                   std::to_string(mesh.indices[i + 1]) + " " + std::to_string(mesh.indices[i + 2]) +
                   "\n";
        }
        out += "    }\n  }\n";
    }
    out += "}\n";
}

void Placement(const SceneDescription& s, std::string& out) {
    out += "Instances {\n";
    for (const SceneInstance& instance : s.instances) {
        out += "  Instance { Node = " + std::to_string(instance.node) +
               " MeshName = " + instance.mesh + " WireColor = 0xFFFFFFFF }\n";
    }
    out += "}\nCameras {\n";
    // The same test gives General its camera count of 1 or 0. The surrounding block is written
    // even when it stays empty.
    if (s.cameraNode >= 0) {
        out += "  Camera { NodeID = " + std::to_string(s.cameraNode) +
               " FOV = " + Number(s.cameraFov) + " }\n";
    }
    out += "}\nLights {\n";
    for (const SceneLight& light : s.lights) {
        out += "  Light { NodeID = " + std::to_string(light.node) +
               " IsOn = 1 Color = " + Hex(light.color) + " Intensity = " + Number(light.intensity) +
               " DoDiffuse = 1 DoSpecular = " + (light.specular ? "1" : "0") + " }\n";
    }
    out += "}\n";
}

void Controllers(const SceneDescription& s, std::string& out) {
    out += "Controllers {\n";
    for (const SceneController& c : s.controllers) {
        // Owner, type, rate and count come before the samples that need them.
        out += "  Controller {\n    OwnerID = " + std::to_string(c.node) +
               "\n    KeyType = " + (c.withScale ? "POS_ROT_SCALE" : "POS_ROT") +
               "\n    SampleRate = " + std::to_string(c.sampleRate) +
               "\n    NumSamples = " + std::to_string(c.keys.size()) + "\n    Samples {\n";
        for (const SceneKey& key : c.keys) {
            out += "      " + Triple(key.position) + "  " + Quad(key.rotation);
            // withScale must steer both the key type above and this line: a sample has 7 numbers
            // without scale and 10 with it.
            if (c.withScale) out += "  " + Triple(key.scale);
            out += "\n";
        }
        out += "    }\n  }\n";
    }
    out += "}\n";
}

}  // namespace

std::string WriteSceneText(const SceneDescription& scene) {
    std::string out = "// Written by examples/generators/make_scene.\n";
    General(scene, out);
    Materials(scene, out);
    Nodes(scene, out);
    Meshes(scene, out);
    Placement(scene, out);
    Controllers(scene, out);
    return out;
}

}  // namespace corvale
