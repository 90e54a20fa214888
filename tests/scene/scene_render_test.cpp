// Scene drawing on the headless GL device: pixels of small scenes (textured,
// lit, transparent, environment-mapped, wire-coloured) and the device state
// that camera, lights, materials and scale leave behind.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "display/display.h"
#include "scene/geometry_buffer.h"
#include "scene/instance_object.h"
#include "scene/scene_render_fixture.h"
#include "scene/scene_text.h"

namespace corvale::test {
namespace {

// Turned -90 degrees about y: local +z (the view direction, and a quad's back)
// points to world -x, local +x to world +z.
const char* const kTurned = "Rotation { 0 -0.70710678 0 0.70710678 } Scale { 1 1 1 }";
// The identity quaternion (0, 0, 0, 1) with unit scale: local axes match the world's, so a camera
// on such a node looks down world +z.
const char* const kUnturned = "Rotation { 0 0 0 1 } Scale { 1 1 1 }";

// A camera at (5, 0, 0) looking down -x at a quad of half-size 2.5 at the
// origin that faces it: with a 90-degree field of view the quad covers
// pixels 16 to 47 of the 64 x 64 frame.
std::string FacingQuadScene(const std::string& material, const std::string& extra = "") {
    // Node 0 carries the camera and is where the tests hang their lights; node 1 carries the quad.
    // Texture 0 is quads.tga and texture 1 is env.tga, which is what DiffuseTex = 0 and EnvMapTex
    // = 1 refer to. Ambient is black, so a lit quad gets its brightness from the lights alone.
    // Several tests patch this text with find and replace, so changing its spelling or spacing
    // breaks them: a find that fails makes replace throw.
    return std::string(
               "General { AmbientColor = 0xFF000000 } Textures { Texture = quads.tga "
               "Texture = env.tga } Materials { Material { ") +
           material + " } } Nodes { Node { Position { 5 0 0 } " + kTurned +
           " } Node { Position { 0 0 0 } " + kTurned + " } } Meshes { " +
           QuadMesh("quad", 0, 2.5f) +
           " } Instances { Instance { Node = 1 MeshName = quad WireColor = 0xFF20C040 } } "
           "Cameras { Camera { NodeID = 0 FOV = 1.5707963 } } " +
           extra;
}

// Adds the two pictures named by FacingQuadScene to the base fixture's scratch directory, so they
// exist before a test loads its scene, and a comparison with tolerance for pixels that went
// through lighting or blending.
class SceneRender : public SceneRenderTest {
protected:
    void SetUp() override {
        SceneRenderTest::SetUp();
        // 8 x 8, one colour per 4 x 4 quadrant: red, green / blue, white.
        std::vector<uint32_t> quads;
        // Pixels are pushed row by row from the top, the order MakeTga expects, so y < 4 is the
        // upper half of the picture.
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                quads.push_back(y < 4 ? (x < 4 ? 0xFFFF0000 : 0xFF00FF00)
                                      : (x < 4 ? 0xFF0000FF : 0xFFFFFFFF));
            }
        }
        WriteFile("quads.tga", MakeTga(8, 8, quads));
        // All four pixels are alike, so the environment map adds the same 0x004000 whatever
        // coordinates are generated for it.
        WriteFile("env.tga", MakeTga(2, 2, std::vector<uint32_t>(4, 0xFF004000)));
    }

    // Compares channel by channel, by default within 2 of 255 levels, because lit and blended
    // results are rounded on the device and again in the expected value.
    bool Near(int x, int y, int r, int g, int b, int tolerance = 2) const {
        return std::abs(Channel(x, y, 16) - r) <= tolerance &&
               std::abs(Channel(x, y, 8) - g) <= tolerance &&
               std::abs(Channel(x, y, 0) - b) <= tolerance;
    }
};

// The quad's 32 pixels show 8 texels, 4 pixels each, with the colour borders at pixel 32. Samples
// at 24 and 40 sit mid-quadrant, away from filtered borders, and four different colours reveal a
// mirrored or flipped picture. Pixels 13 and 50 lie just outside the quad's 16 to 47.
TEST_F(SceneRender, TexturedQuadWhereTheCameraLooks) {
    Scene scene;
    ASSERT_EQ(Load(scene, FacingQuadScene("DiffuseClr = 0xFFFFFFFF DiffuseTex = 0")), 0);
    // Checked before drawing, so a picture that failed to load is reported as such and not as a
    // wrong pixel.
    ASSERT_NE(scene.textures[0].texture->DeviceTexture(), nullptr);
    DrawFrame(scene, 0xFF202020);
    EXPECT_EQ(At(24, 24), 0xFF0000u);
    EXPECT_EQ(At(40, 24), 0x00FF00u);
    EXPECT_EQ(At(24, 40), 0x0000FFu);
    EXPECT_EQ(At(40, 40), 0xFFFFFFu);
    EXPECT_EQ(At(18, 18), 0xFF0000u);
    EXPECT_EQ(At(45, 45), 0xFFFFFFu);
    EXPECT_EQ(At(13, 32), 0x202020u);
    EXPECT_EQ(At(50, 32), 0x202020u);
    EXPECT_EQ(At(32, 13), 0x202020u);
    EXPECT_EQ(At(32, 50), 0x202020u);
}

TEST_F(SceneRender, UnlitMaterialColourAndWireColour) {
    Scene coloured;
    // With no Lights block the material is unlit, so DiffuseClr reaches the frame unchanged and
    // can be compared exactly.
    ASSERT_EQ(Load(coloured, FacingQuadScene("DiffuseClr = 0xFF806040")), 0);
    DrawFrame(coloured);
    EXPECT_EQ(At(32, 32), 0x806040u);

    Scene wired;  // no material: vertex colour x the instance's wire colour
    std::string text = FacingQuadScene("");
    // QuadMesh writes the material index into the mesh text; -1 there means no material, which
    // brings in the instance's WireColor 0xFF20C040.
    text.replace(text.find("MatId = 0"), 9, "MatId = -1");
    ASSERT_EQ(Load(wired, text), 0);
    DrawFrame(wired);
    EXPECT_EQ(At(32, 32), 0x20C040u);
}

TEST_F(SceneRender, PointLightLightsTheQuad) {
    const std::string light =
        "Lights { Light { NodeID = 0 IsOn = 1 Color = 0xFFFFFFFF Intensity = 1 DoDiffuse = 1 } }";
    Scene scene;
    ASSERT_EQ(Load(scene, FacingQuadScene("DiffuseClr = 0xFF808080", light)), 0);
    DrawFrame(scene);
    // Light at the camera, 5 in front of the quad: every corner sees it at
    // N.L = 5 / sqrt(37.5), so 128/255 x 0.8165 of full light everywhere.
    const int lit = int(std::lround(128.0 * 5.0 / std::sqrt(37.5)));
    // Lighting is computed at the corners and interpolated, so the centre gets the corners' value
    // too: 128 x 0.8165 rounds to 105. Lighting per pixel would give 128 here, where the light
    // falls straight on.
    EXPECT_TRUE(Near(32, 32, lit, lit, lit)) << std::hex << At(32, 32);
    EXPECT_TRUE(Near(20, 44, lit, lit, lit)) << std::hex << At(20, 44);
    EXPECT_EQ(At(5, 5), 0u);
    bool enabled = false;
    headless.display.GetDevice()->GetLightEnable(0, enabled);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(headless.display.RenderStateValue(D3DRS_AMBIENT), 0xFF000000u);
    // The quad has unit scale, so this comes from the lighting: the scale test below expects 0 for
    // an unscaled quad in a scene without lights.
    EXPECT_EQ(headless.display.RenderStateValue(D3DRS_NORMALIZENORMALS), 1u);
}

TEST_F(SceneRender, LightThatIsOffLeavesLitMaterialsDark) {
    Scene scene;
    ASSERT_EQ(Load(scene, FacingQuadScene("DiffuseClr = 0xFF808080",
                                          "Lights { Light { NodeID = 0 IsOn = 0 Color = "
                                          "0xFFFFFFFF Intensity = 1 DoDiffuse = 1 } }")),
              0);
    // Cleared to blue so that a black quad can be told from a quad that was not drawn at all.
    DrawFrame(scene, 0xFF0000FF);
    EXPECT_EQ(At(32, 32), 0x000000u);  // lit (a light record exists) but no light shines
    EXPECT_EQ(At(5, 5), 0x0000FFu);
}

TEST_F(SceneRender, TransparentPartsBlendBackToFrontOverOpaqueOnes) {
    // Camera at the origin looking down +z. File order: the near blue glass,
    // the middle green glass, then the far red wall.
    const std::string text =
        std::string(
            "General { } Materials { Material { DiffuseClr = 0xFFFF0000 } "
            "Material { DiffuseClr = 0x8000FF00 } Material { DiffuseClr = 0x800000FF } } "
            "Nodes { Node { ") +
        kUnturned + " } Node { Position { 0 0 4 } " + kUnturned + " } Node { Position { 0 0 6 } " +
        kUnturned + " } Node { Position { 0 0 10 } " + kUnturned + " } } Meshes { " +
        QuadMesh("blue", 2, 1.0f) + QuadMesh("green", 1, 2.0f) + QuadMesh("red", 0, 5.0f) +
        " } Instances { Instance { Node = 1 MeshName = blue } Instance { Node = 2 MeshName = "
        "green } Instance { Node = 3 MeshName = red } } Cameras { Camera { NodeID = 0 FOV = "
        "1.5707963 } }";
    // At 90 degrees a quad of half-size h at distance z reaches 32 x h / z pixels from the centre:
    // blue 8 (24 to 39), green about 10.7 (22 to 42), red 16 (16 to 47). So x = 32 crosses all
    // three, 22 green and red, 18 red alone, and 5 none.
    Scene scene;
    ASSERT_EQ(Load(scene, text), 0);
    DrawFrame(scene);
    // Alpha 0x80 weighs the new colour by 128/255 and what is already there by the rest. Red 255
    // becomes 127 under green and 63 under blue; green 128 becomes 64 under blue. Blending the two
    // glasses in the opposite order would swap the green and blue results, 64 and 128.
    const double a = 128.0 / 255.0;
    const int greenOverRed = int(std::lround((1 - a) * 255));
    // Red, then green over it, then blue over both.
    EXPECT_TRUE(Near(32, 32, int(std::lround((1 - a) * greenOverRed)),
                     int(std::lround((1 - a) * 128)), 128))
        << std::hex << At(32, 32);
    EXPECT_TRUE(Near(22, 32, greenOverRed, 128, 0)) << std::hex << At(22, 32);  // green only
    EXPECT_EQ(At(18, 32), 0xFF0000u);                                           // red only
    EXPECT_EQ(At(5, 32), 0u);
}

TEST_F(SceneRender, EnvironmentMapIsAddedToTheColour) {
    Scene scene;
    ASSERT_EQ(Load(scene, FacingQuadScene("DiffuseClr = 0xFF400000 EnvMapTex = 1")), 0);
    DrawFrame(scene);
    // Material red 0x400000 plus map green 0x004000; modulating the two instead of adding would
    // give black.
    EXPECT_EQ(At(32, 32), 0x404000u);
    // The uniform map cannot show wrong coordinates in a pixel, so the stage states are checked.
    // The high half of 0x30001 asks for the camera-space reflection vector as coordinates; the low
    // half is coordinate set 1.
    EXPECT_EQ(headless.display.StageStateValue(1, D3DTSS_TEXCOORDINDEX), 0x30001u);
    EXPECT_EQ(headless.display.StageStateValue(1, D3DTSS_COLOROP), uint32_t{D3DTOP_ADD});
    EXPECT_EQ(headless.display.StageStateValue(1, D3DTSS_TEXTURETRANSFORMFLAGS),
              uint32_t{D3DTTFF_COUNT2});
}

TEST_F(SceneRender, MissingTexturesDrawWithout) {
    Scene scene;
    std::string text = FacingQuadScene("DiffuseClr = 0xFF808080 DiffuseTex = 0 EnvMapTex = 1");
    text.replace(text.find("quads.tga"), 9, "nothing.tga");
    text.replace(text.find("env.tga"), 7, "nothere.tga");
    // A picture that cannot be found does not fail the load: the scene still returns 0 and must be
    // drawable.
    ASSERT_EQ(Load(scene, text), 0);
    DrawFrame(scene);
    EXPECT_EQ(At(32, 32), 0xFFFFFFu);  // the white vertex colour, untextured
}

TEST_F(SceneRender, UpToEightLightsThatAreOnTakeIndicesInOrder) {
    std::string lights = "Lights {";
    // Light 1 names node 9, but the scene has only nodes 0 and 1. Light 3 alone is red with
    // diffuse on, which makes it recognisable on the device. Nine lights remain usable for eight
    // indices, so light 10 gets none.
    for (int i = 0; i < 11; ++i) {
        lights += " Light { NodeID = " + std::string(i == 1 ? "9" : "0") +
                  " IsOn = " + (i == 2 ? "0" : "1") + " Color = 0xFF" +
                  (i == 3 ? "FF0000" : "00FF00") +
                  " Intensity = 0.5 DoDiffuse = " + (i == 3 ? "1" : "0") + " DoSpecular = 1 }";
    }
    lights += " }";
    Scene scene;
    ASSERT_EQ(Load(scene, FacingQuadScene("DiffuseClr = 0xFF808080", lights)), 0);
    DrawFrame(scene);
    Device& device = *headless.display.GetDevice();
    // Light 1 has no node and light 2 is off: lights 0 and 3 to 9 get indices 0 to 7.
    for (uint32_t i = 0; i < 8; ++i) {
        // Reset for each index, so an earlier true cannot stand in for a value the call did not
        // set.
        bool enabled = false;
        device.GetLightEnable(i, enabled);
        EXPECT_TRUE(enabled) << i;
    }
    DeviceLight first{}, second{};
    device.GetLight(0, first);
    // Index 1 holds light 3, not light 1: skipped lights leave no gap in the indices.
    device.GetLight(1, second);
    EXPECT_EQ(first.type, D3DLIGHT_POINT);
    EXPECT_EQ(first.diffuse.g, 0.0f);  // DoDiffuse 0: no diffuse, and so no specular
    EXPECT_EQ(first.specular.g, 0.0f);
    EXPECT_FLOAT_EQ(second.diffuse.r, 0.5f);  // light 3: red x intensity
    // Intensity scales alpha along with the colour: 1.0 x 0.5.
    EXPECT_FLOAT_EQ(second.diffuse.a, 0.5f);
    EXPECT_FLOAT_EQ(second.specular.r, 0.5f);
    // The light's position is that of node 0, at x = 5.
    EXPECT_FLOAT_EQ(second.position.x, 5.0f);
    EXPECT_FLOAT_EQ(second.range, 5000.0f);
    EXPECT_FLOAT_EQ(second.attenuation0, 1.0f);

    // A scene with two lights afterwards leaves the others enabled.
    Scene fewer;
    ASSERT_EQ(Load(fewer, FacingQuadScene("DiffuseClr = 0xFF808080",
                                          "Lights { Light { NodeID = 0 IsOn = 1 } "
                                          "Light { NodeID = 0 IsOn = 1 } }")),
              0);
    DrawFrame(fewer);
    bool enabled = false;
    // Index 5 is beyond this scene's two lights, so it can only be on from the frame before. Light
    // state carries over between scenes drawn on the same device.
    device.GetLightEnable(5, enabled);
    EXPECT_TRUE(enabled);
}

TEST_F(SceneRender, LitMaterialsBecomeDeviceMaterials) {
    Scene scene;
    // The light gives no IsOn: a light record is enough to make the material a lit one.
    ASSERT_EQ(Load(scene, FacingQuadScene("DiffuseClr = 0xFF336699 AmbientClr = 0xFF000033 "
                                          "SpecularClr = 0xFFFFFFFF ShnStrength = 0.5 "
                                          "Shininess = 0.25",
                                          "Lights { Light { NodeID = 0 } }")),
              0);
    DrawFrame(scene);
    DeviceMaterial m{};
    headless.display.GetDevice()->GetMaterial(m);
    EXPECT_FLOAT_EQ(m.diffuse.r, 0x33 / 255.0f);
    EXPECT_FLOAT_EQ(m.ambient.b, 0x33 / 255.0f);
    // SpecularClr is scaled by ShnStrength, alpha included: 1.0 x 0.5.
    EXPECT_FLOAT_EQ(m.specular.g, 0.5f);
    EXPECT_FLOAT_EQ(m.specular.a, 0.5f);
    // Shininess 0.25 arrives as power 32, which is 0.25 x 128.
    EXPECT_FLOAT_EQ(m.power, 32.0f);
    EXPECT_EQ(m.emissive.r, 0.0f);
    EXPECT_EQ(headless.display.RenderStateValue(D3DRS_LIGHTING), 1u);
}

// The text placed inside the quad node's Scale braces, and whether drawing is expected to apply
// it.
struct ScaleCase {
    const char* scale;
    bool scaled;
};

TEST_F(SceneRender, ScaleCountsOnlyWhenAllAxesDifferFromOne) {
    // "2 1 1" is ignored because two axes are still 1. "1.005" on all axes is ignored as close
    // enough to 1, while 0.9 in the last case counts as different, so the tolerance lies between
    // 0.005 and 0.1.
    const ScaleCase cases[] = {
        {"2 2 2", true}, {"2 1 1", false}, {"1.005 1.005 1.005", false}, {"0.5 3 0.9", true}};
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(c.scale);
        std::string text = FacingQuadScene("DiffuseClr = 0xFFFFFFFF");
        // The search starts at the quad's node, because the camera node before it has the same
        // Scale text and must keep it.
        const size_t quadNode = text.find("Node { Position { 0 0 0 }");
        text.replace(text.find("Scale { 1 1 1 }", quadNode), 15,
                     std::string("Scale { ") + c.scale + " }");
        Scene scene;
        ASSERT_EQ(Load(scene, text), 0);
        DrawFrame(scene);
        // The first three floats are the image of the local x axis. Rotation does not alter their
        // length, so it equals the applied x scale: 1 for "2 1 1", even though the node stores 2.
        const float* world = headless.display.WorldMatrix();
        const float rowLength =
            std::sqrt(world[0] * world[0] + world[1] * world[1] + world[2] * world[2]);
        EXPECT_NEAR(rowLength, c.scaled ? scene.nodes[1].scale.x : 1.0f, 1e-5f);
        EXPECT_EQ(headless.display.RenderStateValue(D3DRS_NORMALIZENORMALS), c.scaled ? 1u : 0u);
    }
}

TEST_F(SceneRender, WithoutACameraTheViewAndProjectionStay) {
    // Three floats per row, translation last. The 7 is a marker that survives only if drawing the
    // scene leaves the view matrix alone.
    const float view[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 7};
    headless.display.SetViewMatrix(view);
    std::string text = FacingQuadScene("DiffuseClr = 0xFFFFFFFF");
    text.replace(text.find("NodeID = 0 FOV"), 10, "NodeID = 5 FOV");  // camera without a node
    Scene scene;
    ASSERT_EQ(Load(scene, text), 0);
    DrawFrame(scene);
    EXPECT_EQ(headless.display.ViewMatrix()[11], 7.0f);
    // Still the 45 degrees DrawFrame gave the context, about 2.414, and not the scene camera's 90
    // degrees.
    EXPECT_FLOAT_EQ(context.Camera().xScale, 1.0f / std::tan(0.7853982f / 2));

    Scene withCamera;
    ASSERT_EQ(Load(withCamera, FacingQuadScene("DiffuseClr = 0xFFFFFFFF")), 0);
    DrawFrame(withCamera);
    EXPECT_NEAR(context.Camera().xScale, 1.0f, 1e-6f);  // 90 degrees, kept in the context
    // The camera 5 along x, looking at the origin: the origin is 5 ahead.
    EXPECT_NEAR(headless.display.ViewMatrix()[9], 0.0f, 1e-5f);
    EXPECT_NEAR(headless.display.ViewMatrix()[11], 5.0f, 1e-5f);
}

// Calls Draw on the object directly, without DrawScene, so the recorded calls and states come from
// this object and its part flags alone.
TEST_F(SceneRender, PartsAreDrawnByKind) {
    Scene scene;
    ASSERT_EQ(
        Load(scene,
             "General { } Materials { Material { DiffuseClr = 0x80FFFFFF } } "
             "Nodes { Node { Position { 3 4 5 } } } Meshes { " +
                 QuadMesh("glass", 0) + " } Instances { Instance { Node = 0 MeshName = glass } }"),
        0);
    InstanceObject& object = *scene.instances[0].object;
    RecordingDevice& recorder = *headless.Recorder();
    ScreenCamera camera;
    camera.SetScreenCamera(0, 0, kSize, kSize, 1, 1, 1, 1025);
    context.BeginContext(headless.display, camera);
    ASSERT_EQ(headless.display.BeginFrame(), 0);
    // Drops the calls made while setting up the frame; the counts below then add up from one Draw
    // to the next.
    recorder.ClearCalls();
    object.Draw(context, kAllOpaqueParts);  // all transparent: world set, nothing drawn
    EXPECT_EQ(recorder.Count("DrawIndexedPrimitive"), 0u);
    EXPECT_EQ(headless.display.WorldMatrix()[9], 3.0f);
    object.Draw(context, kAllTransparentParts);
    EXPECT_EQ(recorder.Count("DrawIndexedPrimitive"), 1u);
    // Flags of 0 do not filter by kind: the transparent part is drawn again, raising the count
    // from 1 to 2.
    object.Draw(context, 0);
    EXPECT_EQ(recorder.Count("DrawIndexedPrimitive"), 2u);
    EXPECT_EQ(headless.display.RenderStateValue(D3DRS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(headless.display.RenderStateValue(D3DRS_SRCBLEND), uint32_t{D3DBLEND_SRCALPHA});
    headless.display.EndFrame();

    const float view[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 2};
    headless.display.SetViewMatrix(view);
    // The object's z of 5 plus the view's 2 puts it 7 ahead of the camera. The sign is negated, so
    // farther objects have lower values.
    EXPECT_FLOAT_EQ(object.Depth(context), -7.0f);
}

TEST_F(SceneRender, MeshesLoadedWithoutADeviceDrawOnceOneExists) {
    Scene scene;
    // The null display leaves the mesh without device buffers at load; the first draw creates them
    // through the context's display, and the pixel must match that of a scene loaded with a
    // display.
    ASSERT_EQ(scene.LoadSceneText(nullptr, FacingQuadScene("DiffuseClr = 0xFF806040"), &cache), 0);
    EXPECT_FALSE(scene.meshes[0].geometry->HasDeviceBuffers());
    DrawFrame(scene);
    EXPECT_TRUE(scene.meshes[0].geometry->HasDeviceBuffers());
    EXPECT_EQ(At(32, 32), 0x806040u);
}

}  // namespace
}  // namespace corvale::test
