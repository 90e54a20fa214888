// make_scene: writes the demo's 3D scene, a marble knot turning under two
// lights, with chrome orbs and glass crystals circling it and a camera that
// flies round the whole set.
//   make_scene SCENE_FILE
// Every motion loops in kLoopFrames so the scene can play for any length.
#include <cmath>
#include <cstdio>

#include "mesh_shapes.h"
#include "output_file.h"
#include "scene_text.h"

namespace {

using namespace corvale;

constexpr float kPi = 3.14159265f;
constexpr int kFrameRate = 30;
constexpr int kLoopFrames = 480;  // 16 s
constexpr int kSampleRate = 4;    // frames per key
constexpr int kKeys = kLoopFrames / kSampleRate;

enum Texture { T_MARBLE, T_ENVIRONMENT, T_FLOOR };
enum Material { M_MARBLE, M_CHROME, M_GLASS, M_FLOOR };

// Keys for one node: `pose(turn)` with turn going once from 0 to 1 over the
// loop (the last key stops one step short, so the loop closes smoothly).
template <typename Pose>
SceneController Animate(int node, bool withScale, Pose pose) {
    SceneController controller;
    controller.node = node;
    controller.withScale = withScale;
    controller.sampleRate = kSampleRate;
    for (int k = 0; k < kKeys; ++k) controller.keys.push_back(pose(static_cast<float>(k) / kKeys));
    return controller;
}

int AddNode(SceneDescription& scene, const char* name, Vec3 position) {
    SceneNode node;
    node.name = name;
    node.position = position;
    scene.nodes.push_back(node);
    return static_cast<int>(scene.nodes.size()) - 1;
}

void AddLook(SceneDescription& scene) {
    scene.textures = {"pics\\marble.tga", "pics\\envmap.png", "pics\\floor.tga"};
    SceneMaterial marble{"Marble", 0xFF606060, 0xFFFFFFFF, 0xFF808080, T_MARBLE, -1, 0.3f, 0.6f};
    SceneMaterial chrome{"Chrome", 0xFF101018,    0xFF282830, 0xFFFFFFFF,
                         -1,       T_ENVIRONMENT, 0.6f,       1.0f};
    // Alpha 0x60: the glass is drawn blended, after the solid things.
    SceneMaterial glass{"Glass", 0xFF102040, 0x6040A0FF, 0xFFFFFFFF, -1, T_ENVIRONMENT, 0.5f, 1.0f};
    SceneMaterial floor{"Floor", 0xFF505050, 0xFFC0C0C0, 0xFF202020, T_FLOOR, -1, 0.1f, 0.2f};
    scene.materials = {marble, chrome, glass, floor};
}

void AddShapes(SceneDescription& scene) {
    Mesh knot = TorusKnot(2, 3, 60, 11, 240, 16, 10);
    knot.name = "Knot";
    knot.material = M_MARBLE;
    Mesh orb = Sphere(14, 16, 24);
    orb.name = "Orb";
    orb.material = M_CHROME;
    Mesh crystal = Crystal(18);
    crystal.name = "Crystal";
    crystal.material = M_GLASS;
    Mesh floor = Floor(900, -75, 24, 12);
    floor.name = "Floor";
    floor.material = M_FLOOR;
    scene.meshes = {knot, orb, crystal, floor};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_scene SCENE_FILE\n");
        return 2;
    }
    SceneDescription scene;
    scene.frameRate = kFrameRate;
    scene.frames = kLoopFrames;
    scene.ambient = 0xFF383848;
    AddLook(scene);
    AddShapes(scene);

    const int camera = AddNode(scene, "Camera", {0, 90, -260});
    const int keyLight = AddNode(scene, "KeyLight", {180, 260, -200});
    const int rimLight = AddNode(scene, "RimLight", {-200, 60, 0});
    const int knot = AddNode(scene, "Knot", {0, 10, 0});
    const int floor = AddNode(scene, "Floor", {0, 0, 0});
    scene.instances = {{knot, "Knot"}, {floor, "Floor"}};
    scene.cameraNode = camera;
    scene.cameraFov = 1.05f;
    scene.lights = {{keyLight, 0xFFFFE8C8, 1.0f, true}, {rimLight, 0xFF7090FF, 0.9f, true}};

    // The camera circles once per loop, rising and sinking twice.
    scene.controllers.push_back(Animate(camera, false, [](float turn) {
        const float a = 2 * kPi * turn;
        const Vec3 eye{260 * std::sin(a), 70 + 45 * std::sin(2 * a), -260 * std::cos(a)};
        return SceneKey{eye, LookRotation(eye, {0, 0, 0}), {1, 1, 1}};
    }));
    // The rim light runs the other way round, low.
    scene.controllers.push_back(Animate(rimLight, false, [](float turn) {
        const float a = -4 * kPi * turn;
        return SceneKey{{220 * std::cos(a), 40, 220 * std::sin(a)}, {}, {1, 1, 1}};
    }));
    // The knot spins twice and rocks.
    scene.controllers.push_back(Animate(knot, false, [](float turn) {
        const Mat3 spin = RotationY(4 * kPi * turn);
        const Mat3 rock = RotationX(0.35f * std::sin(2 * kPi * turn));
        return SceneKey{
            {0, 10 + 8 * std::sin(4 * kPi * turn), 0}, QuatFromMatrix(Then(spin, rock)), {1, 1, 1}};
    }));
    // Three orbs on a tilted ring, three crystals further out, breathing.
    for (int i = 0; i < 3; ++i) {
        static const char* const kOrbs[3] = {"Orb1", "Orb2", "Orb3"};
        const int node = AddNode(scene, kOrbs[i], {});
        scene.instances.push_back({node, "Orb"});
        scene.controllers.push_back(Animate(node, false, [i](float turn) {
            const float a = 2 * kPi * (2 * turn + i / 3.0f);
            return SceneKey{
                {110 * std::cos(a), 10 + 40 * std::sin(a), 110 * std::sin(a)}, {}, {1, 1, 1}};
        }));
    }
    for (int i = 0; i < 3; ++i) {
        static const char* const kCrystals[3] = {"Crystal1", "Crystal2", "Crystal3"};
        const int node = AddNode(scene, kCrystals[i], {});
        scene.instances.push_back({node, "Crystal"});
        scene.controllers.push_back(Animate(node, true, [i](float turn) {
            const float a = -2 * kPi * (turn + i / 3.0f);
            const float breath = 1.15f + 0.25f * std::sin(2 * kPi * (4 * turn + i / 3.0f));
            const Mat3 spin = Then(RotationY(6 * kPi * turn), RotationZ(0.4f));
            return SceneKey{{170 * std::cos(a), 30.0f + 20.0f * i, 170 * std::sin(a)},
                            QuatFromMatrix(spin),
                            {breath, breath, breath}};
        }));
    }
    return WriteOutputFile(argv[1], WriteSceneText(scene)) ? 0 : 1;
}
