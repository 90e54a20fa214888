// The PlayScene layer: made through the layer registry, animated on its local
// time, sharing textures through the script's cache, drawn into the frame.
#include "scene/play_scene.h"

#include <gtest/gtest.h>

#include <string>

#include "app/layer_registry.h"
#include "scene/scene_render_fixture.h"
#include "scene/scene_text.h"
#include "script/demo_script.h"

namespace corvale::test {
namespace {

class PlaySceneTest : public SceneRenderTest {
protected:
    void SetUp() override {
        SceneRenderTest::SetUp();
        WriteFile("script.txt", "0 0 - DemoEnd\n");
        WriteFile("pic.tga", MakeTga(1, 1, {0xFFFF8000}));
        // Node 1 moves one unit along x per frame for 100 frames; the camera
        // (node 0) looks at it down +z from 10 away.
        std::string samples;
        for (int i = 0; i < 100; ++i) samples += std::to_string(i) + " 0 0 0 0 0 1 ";
        WriteFile("moving.txt",
                  "General { } Textures { Texture = pic.tga } Materials { Material { "
                  "DiffuseClr = 0xFFFFFFFF DiffuseTex = 0 } } Nodes { Node { Position { 0 0 -10 "
                  "} Rotation { 0 0 0 1 } Scale { 1 1 1 } } Node { Rotation { 0 0 0 1 } Scale { 1 "
                  "1 1 } } } "
                  "Meshes { " +
                      QuadMesh("quad", 0, 2.0f) +
                      " } Instances { Instance { Node = 1 MeshName = quad } } Cameras { Camera { "
                      "NodeID = 0 FOV = 1.5707963 } } Controllers { Controller { OwnerID = 1 "
                      "KeyType = POS_ROT NumSamples = 100 Samples { " +
                      samples + "} } }");
        ASSERT_EQ(script.LoadScript(nullptr, &headless.display, "script.txt", nullptr, 0), 0);
    }
    void TearDown() override {
        script.UnloadScript();
        SceneRenderTest::TearDown();
    }

    std::unique_ptr<Layer> Create(const char* arguments) {
        const LayerRegistryEntry* entry =
            LookupEntry("playscene", kLayerRegistry, kLayerRegistryCount);
        EXPECT_NE(entry, nullptr);
        EXPECT_NE(entry->factory, nullptr);
        if (entry == nullptr || entry->factory == nullptr) return nullptr;
        return entry->factory(script, "SCENE", arguments);
    }

    DemoScript script;
};

TEST_F(PlaySceneTest, RegistryMakesTheLayerOrNothing) {
    auto layer = Create("moving.txt");
    ASSERT_NE(layer, nullptr);
    auto& play = static_cast<PlayScene&>(*layer);
    EXPECT_TRUE(play.GetScene().IsLoaded());
    EXPECT_EQ(play.Owner(), &script);
    EXPECT_FALSE(play.IsPlaying());
    EXPECT_EQ(play.GetScene().nodes[1].position.x, 0.0f);  // rest pose until the first Update
    EXPECT_EQ(Create("missing.txt"), nullptr);
    // The whole argument text is the path, quotes and blanks included.
    EXPECT_EQ(Create(" moving.txt"), nullptr);
}

TEST_F(PlaySceneTest, LocalTimeDrivesTheAnimation) {
    auto layer = Create("moving.txt");
    ASSERT_NE(layer, nullptr);
    auto& play = static_cast<PlayScene&>(*layer);
    const Node& node = play.GetScene().nodes[1];
    play.Update(2500);  // 2.5 s at 30 frames a second: frame 75
    EXPECT_NEAR(node.position.x, 75.0f, 1e-3f);
    play.Update(50);  // frame 76.5
    EXPECT_NEAR(node.position.x, 76.5f, 1e-3f);
    // A paused layer gets no updates; the next one continues where it stopped.
    play.Update(50);
    EXPECT_NEAR(node.position.x, 78.0f, 1e-3f);
    EXPECT_EQ(play.LocalTime(), 2600u);
}

TEST_F(PlaySceneTest, LayersShareTexturesButNotGeometryOrTime) {
    auto first = Create("moving.txt");
    auto second = Create("moving.txt");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    Scene& a = static_cast<PlayScene&>(*first).GetScene();
    Scene& b = static_cast<PlayScene&>(*second).GetScene();
    EXPECT_EQ(a.Textures(), script.Textures());
    ASSERT_EQ(a.textures[0].texture, b.textures[0].texture);
    EXPECT_EQ(script.Textures()->ReferenceCount(a.textures[0].texture), 2);
    EXPECT_NE(a.meshes[0].geometry.get(), b.meshes[0].geometry.get());
    first->Update(1000);
    EXPECT_NEAR(a.nodes[1].position.x, 30.0f, 1e-3f);
    EXPECT_EQ(b.nodes[1].position.x, 0.0f);

    ManagedTexture* texture = b.textures[0].texture;
    first.reset();  // DELETE: its references go back to the cache
    EXPECT_EQ(script.Textures()->ReferenceCount(texture), 1);
    second.reset();
    EXPECT_EQ(script.Textures()->Find("pic.tga"), nullptr);
}

TEST_F(PlaySceneTest, RenderDrawsTheAnimatedScene) {
    auto layer = Create("moving.txt");
    ASSERT_NE(layer, nullptr);
    ScreenCamera camera;
    camera.SetScreenCamera(0, 0, kSize, kSize, 1.5f, 2.0f, 1.0f, 1025.0f);
    camera.SetFieldOfView(0.7853982f);
    auto frame = [&] {
        context.BeginContext(headless.display, camera);
        context.ClearContext(0xFF000000u, 1.0f, -1);
        ASSERT_EQ(headless.display.BeginFrame(), 0);
        layer->Render(context);
        headless.display.EndFrame();
        pixels = headless.ReadPixels(width, height);
    };
    frame();
    EXPECT_EQ(At(32, 32), 0xFF8000u);  // at rest: in the middle
    layer->Update(100);                // frame 3: moved 3 units right, out of the centre
    frame();
    EXPECT_EQ(At(32, 32), 0u);
    EXPECT_EQ(At(42, 32), 0xFF8000u);
}

}  // namespace
}  // namespace corvale::test
