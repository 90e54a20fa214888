// The scene file text: the brace-structured format the player's PlayScene
// layer loads (General, Textures, Materials, Nodes, Meshes, Instances,
// Cameras, Lights, Controllers, in the order that puts every record before
// the records that refer to it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mesh_shapes.h"
#include "pose.h"

namespace corvale {

struct SceneMaterial {
    std::string name;
    uint32_t ambient = 0xFF404040;
    uint32_t diffuse = 0xFFFFFFFF;  // alpha below FF makes it transparent
    uint32_t specular = 0xFF000000;
    int diffuseTexture = -1;
    int environmentTexture = -1;
    float shininess = 0.2f;
    float shininessStrength = 1.0f;
};

struct SceneNode {
    std::string name;
    Vec3 position;
    Quat rotation;
    Vec3 scale{1, 1, 1};
};

struct SceneInstance {
    int node = -1;
    std::string mesh;
};

struct SceneLight {
    int node = -1;
    uint32_t color = 0xFFFFFFFF;
    float intensity = 1.0f;
    bool specular = true;
};

// One sample per `sampleRate` frames; the keys loop.
struct SceneKey {
    Vec3 position;
    Quat rotation;
    Vec3 scale{1, 1, 1};
};

struct SceneController {
    int node = -1;
    bool withScale = false;
    int sampleRate = 1;
    std::vector<SceneKey> keys;
};

struct SceneDescription {
    int frameRate = 30;
    int frames = 0;  // animation length
    uint32_t ambient = 0xFF202020;
    std::vector<std::string> textures;
    std::vector<SceneMaterial> materials;
    std::vector<SceneNode> nodes;
    std::vector<Mesh> meshes;
    std::vector<SceneInstance> instances;
    int cameraNode = -1;
    float cameraFov = 1.0f;  // radians, horizontal
    std::vector<SceneLight> lights;
    std::vector<SceneController> controllers;
};

// The scene file's text.
std::string WriteSceneText(const SceneDescription& scene);

}  // namespace corvale
