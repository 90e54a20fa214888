// The effect classes as a script uses them: created by NEW through the layer
// registry, moved into a render target, played, and drawn by frame composition.
#include "app/layer_registry.h"
#include "effects/effects_fixture.h"
#include "fonts/font_fixture.h"

namespace corvale::test {
namespace {

using ScriptedEffectsTest = EffectsFixture;

TEST_F(ScriptedEffectsTest, RenderTargetImagesAndTextThroughTheTimeline) {
    WriteFile("block.fnt", EncodeFontFile(BlockFont()));
    WriteFile("show.txt",
              "0 0 FX NEW RenderTarget FX 64 64 32 2\n"
              "0 0 SQUARE NEW ImagePanel \"\" -1 0 0 0 0 255 0 0 255\n"
              "0 0 SQUARE SETSCALE 0 64 64\n"
              "0 0 FX MOVEINSIDE SQUARE\n"
              "0 0 NOW NEW ImagePanel FX -1 0 0 0 0 255 255 255 255\n"
              "0 0 BEFORE NEW ImagePanel fx_1 -1 0 0 100 0 255 255 255 255\n"
              "0 0 LABEL NEW TextPanel block.fnt \"A\\nB\" -1 0 0 0 10 200 255 255 255 255\n"
              "0 0 FX PLAY\n0 0 SQUARE PLAY\n0 0 NOW PLAY\n0 0 BEFORE PLAY\n0 0 LABEL PLAY\n"
              "99 0 - DemoEnd\n");
    ASSERT_EQ(script.LoadScript(nullptr, &display, "show.txt", kLayerRegistry, kLayerRegistryCount),
              0);
    script.viewport = Viewport{0, 0, kWidth, kHeight};
    for (const char* name : {"FX", "SQUARE", "NOW", "BEFORE", "LABEL"}) {
        script.UpdateTimeline(16);
        ASSERT_NE(script.FindLayer(name), nullptr) << name;
    }
    ASSERT_EQ(script.FindLayer("SQUARE")->Parent(), script.FindLayer("FX"));

    script.RenderFrame();
    ReadPixels();
    EXPECT_EQ(At(32, 32), 0xFF0000u);                   // this frame
    EXPECT_EQ(At(132, 32), 0u);                         // the one before: still black
    EXPECT_EQ(At(300, 32), 0u);                         // the square itself only inside FX
    EXPECT_TRUE(UniformNear(10, 201, 4, 6, 0xFFFFFF));  // A
    EXPECT_TRUE(UniformNear(11, 213, 2, 3, 0xFFFFFF));  // B on the next line

    script.FindLayer("SQUARE")->Command("SETRGB", "0 0 255 0 255");
    script.UpdateTimeline(16);
    script.RenderFrame();
    ReadPixels();
    EXPECT_EQ(At(32, 32), 0x00FF00u);
    EXPECT_EQ(At(132, 32), 0xFF0000u);
}

}  // namespace
}  // namespace corvale::test
