// The scene converter: a small glTF written here (an animated node below a
// moved parent, a camera, a point light, a translucent textured material)
// converts, loads in the player, and poses at time t as the source does;
// meshes split at the 16-bit index limit.
#include <assimp/mesh.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/file_system.h"
#include "files/scratch_dir.h"
#include "scene/animation.h"
#include "scene/geometry_buffer.h"
#include "scene/scene.h"
#include "sceneconv/mesh_builder.h"
#include "sceneconv/scene_converter.h"
#include "sceneconv/sceneconv_command.h"

namespace corvale {
namespace {

constexpr float kPi = 3.14159265358979f;

// Encodes bytes as base64 so that a test's glTF can carry its binary buffer in a data URI instead
// of a second file. Each group of three bytes becomes four digits. A short last group is filled
// with zero bits and padded with '=': the 156-byte buffer divides evenly and needs no padding,
// while the 68-byte one leaves two bytes over and ends in a single '='.
std::string Base64(const std::vector<uint8_t>& bytes) {
    static const char* const kDigits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // The widening to 32 bits comes before the shift, and the two checks below keep a short
        // last group from reading past the end of the vector.
        uint32_t n = uint32_t{bytes[i]} << 16;
        if (i + 1 < bytes.size()) n |= uint32_t{bytes[i + 1]} << 8;
        if (i + 2 < bytes.size()) n |= bytes[i + 2];
        out += kDigits[(n >> 18) & 63];
        out += kDigits[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
    }
    return out;
}

// Appends the floats in the host's own byte order. glTF buffers are little-endian, so the files
// made from this are right only on a little-endian host.
void Put(std::vector<uint8_t>& out, std::initializer_list<float> values) {
    for (float v : values) {
        uint8_t bytes[4];
        std::memcpy(bytes, &v, 4);
        out.insert(out.end(), bytes, bytes + 4);
    }
}

// The source animation of node "spinner" (right-handed, as glTF is): keys at
// 0, 1 and 2 s moving it to (3, 0, 0) then (3, 0, -3) while it turns 0, 90,
// 180 degrees about y, below a parent at (0, 2, 0).
std::string AnimatedGltf() {
    // The order and sizes of these blocks are repeated by hand in the JSON below: the views start
    // at 0, 36, 60, 72 and 108, and the total of 36 + 24 + 12 + 36 + 48 is the byteLength of 156.
    // A changed block means changing the later offsets, the accessor counts and the total too.
    std::vector<uint8_t> buffer;
    Put(buffer, {0, 0, 0, 1, 0, 0, 0, 1, 0});   // positions, 36 bytes
    Put(buffer, {0, 1, 1, 1, 0, 0});            // uvs, 24 bytes
    Put(buffer, {0, 1, 2});                     // times, 12 bytes
    Put(buffer, {0, 0, 0, 3, 0, 0, 3, 0, -3});  // translations, 36 bytes
    // sqrt(0.5) is both the sine and the cosine of 45 degrees, half the 90-degree turn. glTF
    // stores quaternions as x, y, z, w, so (0, s, 0, s) is 90 degrees about y and (0, 1, 0, 0) is
    // 180.
    const float s = std::sqrt(0.5f);
    Put(buffer, {0, 0, 0, 1, 0, s, 0, s, 0, 1, 0, 0});  // rotations, 48 bytes
    // Node 1 is left out of the scene's root list because it is a child of node 0. Both channels
    // drive node 1 alone, so the parent's offset of 2 in y has to come through from the hierarchy.
    return R"({
  "asset": {"version": "2.0"},
  "extensionsUsed": ["KHR_lights_punctual"],
  "extensions": {"KHR_lights_punctual": {"lights": [
    {"type": "point", "color": [1, 0.5, 0.25], "intensity": 2, "name": "lamp"}]}},
  "scene": 0,
  "scenes": [{"nodes": [0, 2, 3]}],
  "nodes": [
    {"name": "base", "translation": [0, 2, 0], "children": [1]},
    {"name": "spinner", "mesh": 0},
    {"name": "eye", "translation": [0, 0, 10], "camera": 0},
    {"name": "lampnode", "translation": [1, 2, 3],
     "extensions": {"KHR_lights_punctual": {"light": 0}}}],
  "cameras": [{"type": "perspective",
               "perspective": {"yfov": 0.8, "aspectRatio": 1.0, "znear": 0.1, "zfar": 100}}],
  "meshes": [{"name": "tri", "primitives": [
    {"attributes": {"POSITION": 0, "TEXCOORD_0": 1}, "material": 0}]}],
  "materials": [{"name": "glass", "alphaMode": "BLEND",
    "pbrMetallicRoughness": {"baseColorFactor": [1, 0.5, 0.25, 0.5],
                             "baseColorTexture": {"index": 0}}}],
  "textures": [{"source": 0}],
  "images": [{"uri": "wood.png"}],
  "buffers": [{"byteLength": 156,
               "uri": "data:application/octet-stream;base64,)" +
           Base64(buffer) + R"("}],
  "bufferViews": [
    {"buffer": 0, "byteOffset": 0, "byteLength": 36},
    {"buffer": 0, "byteOffset": 36, "byteLength": 24},
    {"buffer": 0, "byteOffset": 60, "byteLength": 12},
    {"buffer": 0, "byteOffset": 72, "byteLength": 36},
    {"buffer": 0, "byteOffset": 108, "byteLength": 48}],
  "accessors": [
    {"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
     "min": [0, 0, 0], "max": [1, 1, 0]},
    {"bufferView": 1, "componentType": 5126, "count": 3, "type": "VEC2"},
    {"bufferView": 2, "componentType": 5126, "count": 3, "type": "SCALAR",
     "min": [0], "max": [2]},
    {"bufferView": 3, "componentType": 5126, "count": 3, "type": "VEC3"},
    {"bufferView": 4, "componentType": 5126, "count": 3, "type": "VEC4"}],
  "animations": [{"channels": [
      {"sampler": 0, "target": {"node": 1, "path": "translation"}},
      {"sampler": 1, "target": {"node": 1, "path": "rotation"}}],
    "samplers": [
      {"input": 2, "output": 3, "interpolation": "LINEAR"},
      {"input": 2, "output": 4, "interpolation": "LINEAR"}]}]
})";
}

// Where the source puts local point p (right-handed) at `seconds`.
Vector3 SourceWorld(const Vector3& p, float seconds) {
    // Before the first key and after the last one the pose holds, so times outside 0 to 2 s give
    // the end poses.
    const float t = std::clamp(seconds, 0.0f, 2.0f);
    // The two pieces are the two key intervals. At 1.25 s the node has finished its move along x
    // and gone a quarter of the way along z: (3, 0, -0.75), turned by 112.5 degrees.
    const Vector3 move = t <= 1 ? Vector3{3 * t, 0, 0} : Vector3{3, 0, -3 * (t - 1)};
    const float angle = t * kPi / 2, c = std::cos(angle), s = std::sin(angle);
    // Right-handed rotation about y.
    const Vector3 turned{c * p.x + s * p.z, p.y, -s * p.x + c * p.z};
    // The parent only translates, so its 2 in y can be added after the node's own rotation and
    // move. A parent that rotated or scaled would have to be applied to the whole sum.
    return {turned.x + move.x, turned.y + move.y + 2, turned.z + move.z};
}

// Converts between glTF's right-handed space and the player's left-handed one. Negating z twice
// gives the point back, so the same function serves both directions.
Vector3 Mirror(const Vector3& v) {
    return {v.x, v.y, -v.z};
}

// The player's world transform of a node's current pose.
Matrix4x3 PlayerWorld(const Node& node) {
    // Points are row vectors here: rows 0 to 2 hold the images of the local axes and row 3 the
    // translation. Multiplying row r by scale r therefore scales along the local axis before the
    // rotation.
    Matrix4x3 world = MatrixFromQuaternion(node.rotation);
    const Vector3& s = node.scale;
    // The scale counts only if all three axes differ from 1 by more than 0.01. A scale of (2, 2,
    // 2) is applied, but (2, 1, 1) is dropped as a whole, x included.
    if (std::fabs(s.x - 1) > 0.01f && std::fabs(s.y - 1) > 0.01f && std::fabs(s.z - 1) > 0.01f) {
        const float scale[3] = {s.x, s.y, s.z};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) world.m[r][c] *= scale[r];
        }
    }
    world.m[3][0] = node.position.x, world.m[3][1] = node.position.y;
    world.m[3][2] = node.position.z;
    return world;
}

class SceneConvTest : public ::testing::Test {
protected:
    // Roots the file system at the scratch directory, which is why the tests convert to a full
    // path under dir but load the result by its bare name.
    void SetUp() override { FileSystem::ResetFileSystem(dir.Path().c_str()); }
    void TearDown() override { FileSystem::ShutdownFileSystem(); }

    // A member of the fixture, so each test has its own. GoogleTest calls TearDown before the
    // fixture is destroyed, so the file system is shut down while this object still exists.
    ScratchDir dir;
};

TEST_F(SceneConvTest, AnimatedGltfRoundTripsPoses) {
    // The temporary stream is closed at the end of this statement, so the whole text is on disk
    // before the converter opens it. A named stream would need closing first.
    std::ofstream(dir / "source.gltf") << AnimatedGltf();
    sceneconv::ConvertOptions options;
    options.texturePrefix = "maps\\";
    sceneconv::ConvertReport report;
    std::string error;
    ASSERT_TRUE(
        sceneconv::ConvertFile(dir / "source.gltf", dir / "scene.txt", options, report, error))
        << error;
    EXPECT_EQ(report.meshes, 1);
    EXPECT_EQ(report.frameRate, 30.0);
    EXPECT_EQ(report.frames, 61);  // 0 to 2 s at 30 per second, the end kept (no loop)

    Scene scene;
    ASSERT_EQ(scene.LoadScene(nullptr, "scene.txt", nullptr), 0);
    // Problems are listed separately from the return value. ADD_FAILURE does not stop the test, so
    // every problem is printed rather than just the first.
    for (const SceneProblem& problem : scene.Problems()) {
        ADD_FAILURE() << SceneProblemText(problem.code) << ": " << problem.detail;
    }
    EXPECT_EQ(scene.frameRate, 30u);
    // The 61 samples span 60 intervals, and 60 / 30 gives back the source's 2 s.
    EXPECT_EQ(scene.length, 60);
    ASSERT_EQ(scene.instances.size(), 1u);
    const Instance& instance = scene.instances[0];
    ASSERT_NE(instance.node, nullptr);
    ASSERT_NE(instance.object, nullptr);

    // The triangle's vertices are the source's, mirrored to the left-handed space.
    const GeometryBuffer& geometry = *instance.mesh->geometry;
    ASSERT_EQ(geometry.VertexCount(), 3);
    ASSERT_EQ(geometry.FaceCount(), 1);
    std::vector<Vector3> local;
    // Each vertex takes 36 bytes and starts with its position as three floats. The stride is
    // written out here, so a change to the vertex layout must be followed in this loop. The memcpy
    // avoids reading floats through a byte pointer.
    for (int v = 0; v < 3; ++v) {
        float xyz[3];
        std::memcpy(xyz, geometry.Vertices() + v * 36, sizeof xyz);
        local.push_back({xyz[0], xyz[1], xyz[2]});
    }

    // These are the three keys and times between them. At 30 frames per second 1.25 s is frame
    // 37.5, which lies between two samples and so tests the player's interpolation as well as the
    // samples.
    for (float t : {0.0f, 0.5f, 1.0f, 1.25f, 1.9f, 2.0f}) {
        SCOPED_TRACE(t);
        EvaluateAnimation(scene, t);
        const Matrix4x3 world = PlayerWorld(*instance.node);
        // The points need not belong to the triangle. The origin and one point on each axis pin
        // down the entire transform, and the last point mixes all three.
        for (const Vector3& p : {Vector3{0, 0, 0}, Vector3{1, 0, 0}, Vector3{0, 1, 0},
                                 Vector3{0, 0, 1}, Vector3{0.3f, -2, 0.7f}}) {
            // The local point goes to the source's space, is posed there and is brought back. For
            // (1, 0, 0) at 1 s the turn gives (0, 0, -1), the moves make it (3, 2, -1), and the
            // mirror makes it (3, 2, 1).
            const Vector3 expected = Mirror(SourceWorld(Mirror(p), t));
            const Vector3 got = TransformPoint(p, world);
            EXPECT_NEAR(got.x, expected.x, 2e-3f);
            EXPECT_NEAR(got.y, expected.y, 2e-3f);
            EXPECT_NEAR(got.z, expected.z, 2e-3f);
        }
    }

    // Front faces stay front faces: clockwise in the player's space seen from
    // where the source's counter-clockwise face was seen (+z there, -z here).
    const uint16_t* f = geometry.Faces();
    const Vector3 a = local[f[0]], b = local[f[1]], c = local[f[2]];
    // This is the z part of the cross product of two edges. The triangle lies in z = 0, so
    // mirroring leaves its corners in place and only the index order can change the sign: the
    // source order gives +1, the reversed order -1.
    const float normalZ = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    EXPECT_LT(normalZ, 0.0f);

    // The translucent textured material.
    ASSERT_NE(geometry.SubsetMaterial(0), nullptr);
    const Material& glass = *geometry.SubsetMaterial(0);
    EXPECT_STREQ(glass.name, "glass");
    // Red 1, green 0.5 and blue 0.25 become FF, 80 and 40. Alpha is compared separately because
    // its 0.5 is expected as 127, whereas the same 0.5 in green is 0x80, or 128.
    EXPECT_EQ(glass.diffuse & 0x00FFFFFFu, 0xFF8040u);
    EXPECT_EQ(glass.diffuse >> 24, 127u);
    EXPECT_TRUE(glass.transparent);
    ASSERT_NE(glass.diffuseTexture, nullptr);
    EXPECT_EQ(glass.diffuseTexture->name, "maps\\wood.png");

    // The camera 10 along the source's +z looks back at the origin.
    ASSERT_EQ(scene.cameras.size(), 1u);
    ASSERT_NE(scene.cameras[0].node, nullptr);
    // The source's aspect ratio is 1, so its horizontal and vertical fields are equal and 0.8
    // holds for either.
    EXPECT_NEAR(scene.cameras[0].fov, 0.8f, 1e-4f);
    const Node& eye = *scene.cameras[0].node;
    const Quaternion& q = eye.rotation;
    // For a unit quaternion the conjugate is the inverse rotation. The camera sits at z = -10
    // after mirroring, so the origin lies 10 along its own +z, the direction it looks in.
    const Matrix4x3 inverse = MatrixFromQuaternion({-q.x, -q.y, -q.z, q.w});
    const Vector3 origin =
        TransformPoint({-eye.position.x, -eye.position.y, -eye.position.z}, inverse);
    EXPECT_NEAR(origin.x, 0.0f, 1e-4f);
    EXPECT_NEAR(origin.y, 0.0f, 1e-4f);
    EXPECT_NEAR(origin.z, 10.0f, 1e-4f);

    // The point light at (1, 2, 3), brightened colour brought to full.
    ASSERT_EQ(scene.lights.size(), 1u);
    const Light& lamp = scene.lights[0];
    ASSERT_NE(lamp.node, nullptr);
    EXPECT_NEAR(lamp.node->position.x, 1.0f, 1e-5f);
    EXPECT_NEAR(lamp.node->position.z, -3.0f, 1e-5f);
    EXPECT_EQ(lamp.isOn, 1);
    // Intensity 2 times (1, 0.5, 0.25) is (2, 1, 0.5). Dividing by the largest part gives (1, 0.5,
    // 0.25) again, hence FF8040 with a full alpha byte.
    EXPECT_EQ(lamp.color, 0xFFFF8040u);
}

TEST_F(SceneConvTest, MissingOrEmptyInputFails) {
    sceneconv::ConvertReport report;
    std::string error;
    EXPECT_FALSE(sceneconv::ConvertFile(dir / "none.gltf", dir / "out.txt", {}, report, error));
    EXPECT_FALSE(error.empty());
    std::ofstream(dir / "empty.obj") << "# nothing\n";
    // Cleared so that the message left by the first failure cannot satisfy the second check.
    error.clear();
    EXPECT_FALSE(sceneconv::ConvertFile(dir / "empty.obj", dir / "out.txt", {}, report, error));
    EXPECT_FALSE(error.empty());
}

TEST_F(SceneConvTest, ObjWithTwoMaterialsMakesTwoSubsets) {
    // Only blue has d below 1, so exactly one of the two subsets should come out transparent.
    std::ofstream(dir / "two.mtl") << "newmtl red\nKd 1 0 0\nd 1\nnewmtl blue\nKd 0 0 1\nd 0.5\n";
    std::ofstream(dir / "two.obj") << "mtllib two.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                                      "usemtl red\nf 1 2 3\nusemtl blue\nf 1 3 4\n";
    sceneconv::ConvertReport report;
    std::string error;
    ASSERT_TRUE(sceneconv::ConvertFile(dir / "two.obj", dir / "two.txt", {}, report, error))
        << error;
    Scene scene;
    ASSERT_EQ(scene.LoadScene(nullptr, "two.txt", nullptr), 0);
    EXPECT_TRUE(scene.Problems().empty());
    ASSERT_EQ(scene.meshes.size(), 1u);
    const GeometryBuffer& g = *scene.meshes[0].geometry;
    ASSERT_EQ(g.SubsetCount(), 2);
    // Counting the transparent subsets keeps the test independent of the order in which the
    // converter writes the two materials.
    int transparent = 0;
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(g.SubsetMaterial(i), nullptr);
        EXPECT_EQ(g.GetSubset(i).faceCount, 1);
        transparent += g.SubsetMaterial(i)->transparent ? 1 : 0;
    }
    EXPECT_EQ(transparent, 1);
    EXPECT_EQ(scene.instances.size(), 1u);
    EXPECT_NE(scene.instances[0].object, nullptr);
}

// A file without a camera or light gets a camera in front of the model that
// frames its bounds and a white point light, unless told not to; a model the
// player's depth range cannot hold is warned about.
TEST_F(SceneConvTest, AFileWithoutCameraOrLightGetsBoth) {
    std::ofstream(dir / "quad.obj") << "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3\nf 1 3 4\n";
    sceneconv::ConvertReport report;
    std::string error;
    ASSERT_TRUE(sceneconv::ConvertFile(dir / "quad.obj", dir / "quad.txt", {}, report, error))
        << error;
    EXPECT_TRUE(report.madeCamera && report.madeLight);
    // GoogleTest evaluates the streamed message only when the check fails, which here means the
    // list has an element 0 to print.
    EXPECT_TRUE(report.warnings.empty()) << report.warnings[0];
    Scene scene;
    ASSERT_EQ(scene.LoadScene(nullptr, "quad.txt", nullptr), 0);
    EXPECT_TRUE(scene.Problems().empty());
    ASSERT_EQ(scene.cameras.size(), 1u);
    ASSERT_NE(scene.cameras[0].node, nullptr);
    EXPECT_NEAR(scene.cameras[0].fov, kPi / 4, 1e-5f);
    const Vector3& eye = scene.cameras[0].node->position;
    EXPECT_NEAR(eye.x, 0.5f, 1e-4f);
    EXPECT_NEAR(eye.y, 0.5f, 1e-4f);
    // The bounds' sphere (radius 0.707) fits the vertical field of a 4:3 view.
    const float vertical = 2 * std::atan(std::tan(kPi / 8) * 0.75f);
    EXPECT_LT(eye.z, -0.7071f / std::sin(vertical / 2));
    EXPECT_GT(eye.z, -4.0f);
    ASSERT_EQ(scene.lights.size(), 1u);
    EXPECT_EQ(scene.lights[0].color, 0xFFFFFFFFu);

    sceneconv::ConvertOptions off;
    // The same quad is converted again, so the missing camera and light can only come from these
    // two switches.
    off.defaultCamera = off.defaultLight = false;
    ASSERT_TRUE(sceneconv::ConvertFile(dir / "quad.obj", dir / "bare.txt", off, report, error));
    Scene bare;
    ASSERT_EQ(bare.LoadScene(nullptr, "bare.txt", nullptr), 0);
    EXPECT_TRUE(bare.cameras.empty());
    EXPECT_TRUE(bare.lights.empty());

    std::ofstream(dir / "speck.obj") << "v 0 0 0\nv 0.01 0 0\nv 0 0.01 0\nf 1 2 3\n";
    ASSERT_TRUE(sceneconv::ConvertFile(dir / "speck.obj", dir / "speck.txt", {}, report, error));
    ASSERT_EQ(report.warnings.size(), 1u);
    EXPECT_NE(report.warnings[0].find("units across"), std::string::npos) << report.warnings[0];
}

// Where point p of the world lies for a camera node: x right, y up, z ahead.
Vector3 SeenFrom(const Node& eye, const Vector3& p) {
    // A camera's pose rotates and then translates, so undoing it subtracts the position first and
    // then applies the inverse rotation, which is the conjugate of a unit quaternion.
    const Quaternion& q = eye.rotation;
    const Matrix4x3 inverse = MatrixFromQuaternion({-q.x, -q.y, -q.z, q.w});
    return TransformPoint({p.x - eye.position.x, p.y - eye.position.y, p.z - eye.position.z},
                          inverse);
}

// A flat plate (in the source's x-z plane, seen edge-on by a level camera)
// made into a turntable: the plate turns a quarter for every quarter of the
// time around the vertical through its centre, the loop closes without a
// seam, and the camera looks at the centre from the elevation asked for.
TEST_F(SceneConvTest, TurntableTurnsAStillModelOnceAroundItsCentre) {
    std::ofstream(dir / "plate.obj") << "v 0 0 0\nv 4 0 0\nv 4 0 2\nv 0 0 2\nf 1 2 3\nf 1 3 4\n";
    const Vector3 centre{2, 0, -1};  // left-handed
    // At 90 degrees the camera looks straight down, parallel to the world's up axis, so that axis
    // cannot settle which way is up on the screen. At 30 degrees it can.
    for (const float elevation : {90.0f, 30.0f}) {
        SCOPED_TRACE(elevation);
        sceneconv::ConvertOptions options;
        options.frameRate = 10;
        options.turntableSeconds = 2;
        options.elevationDegrees = elevation;
        sceneconv::ConvertReport report;
        std::string error;
        ASSERT_TRUE(
            sceneconv::ConvertFile(dir / "plate.obj", dir / "plate.txt", options, report, error))
            << error;
        EXPECT_TRUE(report.warnings.empty());
        // 2 s at 10 per second gives 20 frames, without the extra end frame of the plain
        // animation: in a loop the frame at 2 s would repeat the one at 0.
        EXPECT_EQ(report.frames, 20);
        EXPECT_EQ(report.turnSeconds, 2.0);
        std::ifstream in(dir / "plate.txt");
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        // The newline is part of the search so that a longer number such as 100 does not match.
        EXPECT_NE(text.find("FrameRate = 10\n"), std::string::npos);
        EXPECT_NE(text.find("KeyType = POS_ROT_SCALE"), std::string::npos);
        EXPECT_NE(text.find("NumSamples = 20\n"), std::string::npos);

        Scene scene;
        ASSERT_EQ(scene.LoadScene(nullptr, "plate.txt", nullptr), 0);
        EXPECT_TRUE(scene.Problems().empty());
        ASSERT_EQ(scene.instances.size(), 1u);
        const Node& plate = *scene.instances[0].node;
        const Vector3 corner{4, 0, -2};  // the source's (4, 0, 2)
        EXPECT_EQ(plate.rotationKeyCount, 20);
        // Evaluating overwrites the pose held in the scene's nodes, and plate refers to one of
        // them, so the corner must be transformed before the next time is evaluated.
        auto cornerAt = [&](float seconds) {
            EvaluateAnimation(scene, seconds);
            return TransformPoint(corner, PlayerWorld(plate));
        };
        const Vector3 from{corner.x - centre.x, 0, corner.z - centre.z};
        // 1.95 s is frame 19.5, between the last sample and the first, where a seam would show.
        // 2.0 s must match the start and 2.5 s must match 0.5 s.
        for (const float t : {0.0f, 0.25f, 0.5f, 1.0f, 1.5f, 1.95f, 2.0f, 2.5f}) {
            const Vector3 at = cornerAt(t);
            const float angle = kPi * t;  // one turn in 2 s
            const float c = std::cos(angle), s = std::sin(angle);
            // Counter-clockwise seen from above in the player's left-handed
            // space is clockwise in the source's: either way, one turn.
            const Vector3 expected{centre.x + c * from.x + s * from.z, 0,
                                   centre.z - s * from.x + c * from.z};
            // The node's origin circles the centre at a radius of 2.236 with keys 18 degrees
            // apart. Positions interpolated in a straight line between keys fall short of that
            // circle by up to 0.028, which the tolerance has to allow.
            EXPECT_NEAR(at.x, expected.x, 0.05f) << t;
            EXPECT_NEAR(at.y, 0.0f, 1e-4f) << t;
            EXPECT_NEAR(at.z, expected.z, 0.05f) << t;
        }

        ASSERT_EQ(scene.cameras.size(), 1u);
        const Node& eye = *scene.cameras[0].node;
        const Vector3 seen = SeenFrom(eye, centre);
        EXPECT_NEAR(seen.x, 0.0f, 1e-3f);
        EXPECT_NEAR(seen.y, 0.0f, 1e-3f);
        // Half the plate's diagonal is 2.236, so a distance above 2.5 puts the camera outside the
        // circle its corners sweep.
        EXPECT_GT(seen.z, 2.5f);
        const float rad = elevation * kPi / 180;
        // The centre lies on the view axis, so seen.z is the camera's full distance d. At 30
        // degrees that means 0.5 d up and 0.866 d back along -z; at 90 degrees it is d up and
        // nothing back.
        EXPECT_NEAR(eye.position.y - centre.y, seen.z * std::sin(rad), 1e-3f);
        EXPECT_NEAR(eye.position.z - centre.z, -seen.z * std::cos(rad), 1e-3f);
        // Up on the screen is away from the camera along the ground.
        const Vector3 ahead = SeenFrom(eye, {centre.x, centre.y, centre.z + 1});
        EXPECT_GT(ahead.y, 0.0f);
    }
}

TEST_F(SceneConvTest, MissingTextureFilesAreNamed) {
    std::ofstream(dir / "tex.mtl") << "newmtl wood\nKd 1 1 1\nmap_Kd gone.png\n"
                                      "newmtl stone\nKd 1 1 1\nmap_Kd here.png\n";
    // The content is plain text, yet only gone.png may be warned about, so this relies on the file
    // being present and not on its being a readable picture.
    std::ofstream(dir / "here.png") << "a picture";
    std::ofstream(dir / "tex.obj")
        << "mtllib tex.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
           "vt 0 0\nusemtl wood\nf 1/1 2/1 3/1\nusemtl stone\nf 1/1 3/1 4/1\n";
    sceneconv::ConvertReport report;
    std::string error;
    ASSERT_TRUE(sceneconv::ConvertFile(dir / "tex.obj", dir / "tex.txt", {}, report, error))
        << error;
    ASSERT_EQ(report.warnings.size(), 1u);
    EXPECT_NE(report.warnings[0].find("texture gone.png not found"), std::string::npos)
        << report.warnings[0];
}

// A scale animated from 1, 1, 1 to 2, 1, 1: the player draws a scale with an
// axis at 1 unscaled.
TEST_F(SceneConvTest, AnimatedScaleThePlayerCannotShowIsWarnedAbout) {
    // The blocks start at 0, 36 and 44 and add up to 68 bytes, and the JSON below repeats those
    // numbers.
    std::vector<uint8_t> buffer;
    Put(buffer, {0, 0, 0, 1, 0, 0, 0, 1, 0});  // positions, 36 bytes
    Put(buffer, {0, 1});                       // times, 8 bytes
    Put(buffer, {1, 1, 1, 2, 1, 1});           // scales, 24 bytes
    std::ofstream(dir / "stretch.gltf") << R"({
  "asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
  "nodes": [{"name": "stretcher", "mesh": 0}],
  "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}],
  "buffers": [{"byteLength": 68, "uri": "data:application/octet-stream;base64,)" +
                                               Base64(buffer) + R"("}],
  "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36},
                  {"buffer": 0, "byteOffset": 36, "byteLength": 8},
                  {"buffer": 0, "byteOffset": 44, "byteLength": 24}],
  "accessors": [
    {"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
     "min": [0, 0, 0], "max": [1, 1, 0]},
    {"bufferView": 1, "componentType": 5126, "count": 2, "type": "SCALAR", "min": [0], "max": [1]},
    {"bufferView": 2, "componentType": 5126, "count": 2, "type": "VEC3"}],
  "animations": [{"channels": [{"sampler": 0, "target": {"node": 0, "path": "scale"}}],
                  "samplers": [{"input": 1, "output": 2, "interpolation": "LINEAR"}]}]
})";
    sceneconv::ConvertReport report;
    std::string error;
    ASSERT_TRUE(
        sceneconv::ConvertFile(dir / "stretch.gltf", dir / "stretch.txt", {}, report, error))
        << error;
    // The ASSERT stops the test before warnings[0] could be read from an empty list. Further
    // warnings after the first are allowed.
    ASSERT_FALSE(report.warnings.empty());
    EXPECT_NE(report.warnings[0].find("node stretcher: its animated scale reaches"),
              std::string::npos)
        << report.warnings[0];
}

TEST(SceneConv, CommandLineHabits) {
    // Each capture is ended by its GetCaptured call before the next one starts, since GoogleTest
    // allows only one capture of a stream at a time.
    testing::internal::CaptureStdout();
    EXPECT_EQ(sceneconv::RunSceneConv({"--help"}), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("--no-camera"), std::string::npos);
    testing::internal::CaptureStdout();
    EXPECT_EQ(sceneconv::RunSceneConv({"--version"}), 0);
    // rfind with a start of 0 can match only at the very beginning, so this checks a prefix and
    // leaves the version text open.
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("sceneconv ", 0), 0u);
    // Each row is refused with exit code 2 and a message naming the option or value at fault. No
    // files a and b are created, so the arguments must be rejected before any input is opened. The
    // row ending in --animation also shows that options may follow the file names.
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } refused[] = {
        {{"--bogus", "a", "b"}, "unknown option --bogus"},
        {{"a"}, "expected an input file and an output file"},
        {{"--fps", "fast", "a", "b"}, "bad value 'fast' for --fps"},
        {{"a", "b", "--animation"}, "option --animation needs a value"},
        {{"--turntable", "0", "a", "b"}, "bad value '0' for --turntable"},
        {{"--elevation", "120", "a", "b"}, "bad value '120' for --elevation"},
    };
    for (const auto& c : refused) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(sceneconv::RunSceneConv(c.arguments), 2) << c.message;
        EXPECT_NE(testing::internal::GetCapturedStderr().find(c.message), std::string::npos)
            << c.message;
    }
}

TEST(MeshBuilder, SplitsBeyondTheVertexLimitAndKeepsSubsetsInRange) {
    aiMesh mesh;
    mesh.mNumVertices = 12;
    // aiMesh and aiFace free these arrays with delete[] in their destructors, so they must come
    // from new[] and are not released here.
    mesh.mVertices = new aiVector3D[12];
    // Vertex i lies at (i, 0, i), so a position in the output shows which source vertex it came
    // from and reveals both the x scale and the mirrored z.
    for (unsigned i = 0; i < 12; ++i) mesh.mVertices[i] = aiVector3D(float(i), 0, float(i));
    mesh.mNumFaces = 6;
    mesh.mFaces = new aiFace[6];
    // The first five faces use vertices 0 to 10 in rising order. The last one reaches back to 0
    // and 10 and adds 11, so a split must bring in vertices that an earlier mesh may already hold.
    const unsigned corners[6][3] = {{0, 1, 2}, {2, 1, 3},  {4, 5, 6},
                                    {6, 5, 7}, {8, 9, 10}, {0, 11, 10}};
    for (unsigned f = 0; f < 6; ++f) {
        mesh.mFaces[f].mNumIndices = 3;
        mesh.mFaces[f].mIndices = new unsigned[3]{corners[f][0], corners[f][1], corners[f][2]};
    }
    // A limit of 6 stands in for the 16-bit one, so 12 vertices are enough to force splits. Adding
    // the same mesh twice must yield 12 faces in all.
    sceneconv::MeshBuilder builder("box", aiVector3D(2, 1, 1), 6);
    builder.Add(mesh, 0);
    builder.Add(mesh, 1);
    const std::vector<sceneconv::SceneMesh> meshes = builder.Finish();
    ASSERT_GE(meshes.size(), 3u);
    size_t faces = 0;
    for (const sceneconv::SceneMesh& m : meshes) {
        EXPECT_LE(m.vertices.size(), 6u);
        faces += m.indices.size() / 3;
        for (uint16_t index : m.indices) EXPECT_LT(index, m.vertices.size());
        for (const sceneconv::SceneSubset& s : m.subsets) {
            // Indices count from the start of the mesh, not of the subset. Each subset's faces
            // must therefore stay between firstVertex and firstVertex + vertexCount, and its
            // ranges must end within the mesh's arrays.
            EXPECT_GE(s.firstVertex, 0);
            EXPECT_LE(size_t(s.firstVertex + s.vertexCount), m.vertices.size());
            EXPECT_LE(size_t(s.firstFace + s.faceCount) * 3, m.indices.size());
            for (int i = s.firstFace * 3; i < (s.firstFace + s.faceCount) * 3; ++i) {
                EXPECT_GE(m.indices[i], s.firstVertex);
                EXPECT_LT(m.indices[i], s.firstVertex + s.vertexCount);
            }
        }
    }
    EXPECT_EQ(faces, 12u);
    EXPECT_NE(meshes[0].name, meshes[1].name);
    // Scaled by 2 in x, mirrored in z; the winding turned round.
    EXPECT_EQ(meshes[0].vertices[1].position[0], 2.0f);
    EXPECT_EQ(meshes[0].vertices[1].position[2], -1.0f);
    EXPECT_EQ(meshes[0].indices[1], 2);
    EXPECT_EQ(meshes[0].indices[2], 1);
}

}  // namespace
}  // namespace corvale
