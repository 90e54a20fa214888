// Key evaluation: frames from time, looping channels, blends between keys.
#include "scene/animation.h"

#include <gtest/gtest.h>

#include <cmath>

#include "scene/scene.h"
#include "scene/scene_text.h"

namespace corvale::test {
namespace {

// A node whose four position keys have x = 0, 10, 20, 30.
Node& AddStepNode(Scene& scene, int32_t sampleRate) {
    Node& node = scene.nodes.emplace_back();
    node.positionKeyCount = node.rotationKeyCount = 4;
    node.sampleRate = sampleRate;
    for (int i = 0; i < 4; ++i) {
        node.positionKeys.push_back({10.0f * i, 1.0f, 0.0f});
        node.rotationKeys.push_back({0.0f, 0.0f, 0.0f, 1.0f});
    }
    node.restScale = {7.0f, 8.0f, 9.0f};
    return node;
}

struct FrameCase {
    float frames;
    int32_t sampleRate;
    float x;  // expected position x
};

TEST(Animation, KeysBlendAndLoopByFrame) {
    const FrameCase cases[] = {
        {0.0f, 1, 0.0f},    // the first key
        {1.5f, 1, 15.0f},   // halfway between keys 1 and 2
        {3.25f, 1, 22.5f},  // a quarter of the way from the last key back to the first
        {9.5f, 1, 15.0f},   // looped twice: keys 1 and 2 again
        {3.0f, 2, 15.0f},   // two frames per key: s = 1.5
        {1.5f, 0, 15.0f},   // a sample rate of 0 plays as 1
        {1.5f, -3, 15.0f},  // and so does a negative one
        {-0.5f, 1, 15.0f},  // before the start: halfway from the last key to the first
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames, rate " << c.sampleRate);
        Scene scene;
        scene.frameRate = 30;
        Node& node = AddStepNode(scene, c.sampleRate);
        EvaluateAnimation(scene, c.frames / 30.0f);
        EXPECT_NEAR(node.position.x, c.x, 1e-3f);
        EXPECT_FLOAT_EQ(node.position.y, 1.0f);
        // No scale keys: the rest scale.
        EXPECT_EQ(node.scale.x, 7.0f);
        EXPECT_EQ(node.scale.z, 9.0f);
    }
}

TEST(Animation, ChannelsWithoutKeysShowTheRestPose) {
    Scene scene;
    Node& node = scene.nodes.emplace_back();
    node.restPosition = {1, 2, 3};
    node.restRotation = {0, 0.6f, 0, 0.8f};
    node.restScale = {2, 2, 2};
    node.position = {9, 9, 9};
    EvaluateAnimation(scene, 12.0f);
    EXPECT_EQ(node.position.z, 3.0f);
    EXPECT_EQ(node.rotation.y, 0.6f);
    EXPECT_EQ(node.scale.x, 2.0f);
}

TEST(Animation, RotationsSlerpAndScalesBlend) {
    Scene scene;
    scene.frameRate = 10;
    Node& node = scene.nodes.emplace_back();
    node.positionKeyCount = node.rotationKeyCount = node.scaleKeyCount = 2;
    node.sampleRate = 1;
    node.positionKeys = {{0, 0, 0}, {0, 0, 0}};
    const float s = std::sqrt(0.5f);
    node.rotationKeys = {{0, 0, 0, 1}, {0, 0, s, s}};  // 0 and 90 degrees about z
    node.scaleKeys = {{1, 1, 1}, {3, 5, 1}};
    EvaluateAnimation(scene, 0.05f);  // frame 0.5
    EXPECT_NEAR(node.rotation.z, std::sin(3.14159265f / 8), 1e-5f);
    EXPECT_NEAR(node.rotation.w, std::cos(3.14159265f / 8), 1e-5f);
    EXPECT_NEAR(node.scale.x, 2.0f, 1e-5f);
    EXPECT_NEAR(node.scale.y, 3.0f, 1e-5f);
}

TEST(Animation, KeysTheFileLeftOutAreZero) {
    Scene scene;
    ASSERT_EQ(LoadText(scene,
                       "General { FrameRate = 1 } Nodes { Node { } } Controllers { "
                       "Controller { OwnerID = 0 KeyType = POS_ROT NumSamples = 4 "
                       "Samples { 4 4 4 0 0 0 1  8 } } }"),
              0);
    const Node& node = scene.nodes[0];
    EvaluateAnimation(scene, 1.0f);  // key 1: x = 8, the rest of it 0
    EXPECT_EQ(node.position.x, 8.0f);
    EXPECT_EQ(node.position.y, 0.0f);
    EvaluateAnimation(scene, 2.5f);  // between keys 2 and 3, both left out
    EXPECT_EQ(node.position.x, 0.0f);
    EXPECT_EQ(node.rotation.w, 0.0f);
    EvaluateAnimation(scene, 3.5f);  // from the last key back to the first
    EXPECT_NEAR(node.position.x, 2.0f, 1e-6f);
}

TEST(Animation, HugeTimesStayInsideTheKeys) {
    Scene scene;
    scene.frameRate = 0xFFFFFFFFu;
    Node& node = AddStepNode(scene, 1);
    for (float seconds : {4294967.0f, 1e30f, -1e30f, INFINITY, NAN}) {
        EvaluateAnimation(scene, seconds);
        EXPECT_GE(node.position.x, 0.0f);
        EXPECT_LE(node.position.x, 30.0f);
    }
}

}  // namespace
}  // namespace corvale::test
