// ImagePanel on the headless display: flat rectangles, blending choices,
// pictures and their scale, tint, and texture references.
#include "effects/image_panel.h"

#include <tuple>

#include "app/layer_registry.h"
#include "effects/effects_fixture.h"
#include "script/layer_assets.h"
#include "textures/texture_cache.h"

namespace corvale::test {
namespace {

class ImagePanelTest : public EffectsFixture {
protected:
    std::unique_ptr<ImagePanel> Make(const char* arguments) {
        auto layer = CreateLayer<ImagePanel>(script, "P", arguments);
        auto* panel = static_cast<ImagePanel*>(layer.release());
        if (panel != nullptr) {
            panel->SetFlags(LAYER_PLAYING);
            panel->Update(1);
        }
        return std::unique_ptr<ImagePanel>(panel);
    }

    // A 256 x 128 picture in four quadrants: red, green / blue, white.
    void WriteQuadrants(const char* name) {
        std::vector<uint32_t> argb(256 * 128);
        for (int y = 0; y < 128; ++y) {
            for (int x = 0; x < 256; ++x) {
                const bool right = x >= 128, bottom = y >= 64;
                argb[size_t(y) * 256 + x] = !bottom ? (right ? 0xFF00FF00u : 0xFFFF0000u)
                                                    : (right ? 0xFFFFFFFFu : 0xFF0000FFu);
            }
        }
        WriteFile(name, MakeTga(256, 128, argb));
    }
};

TEST_F(ImagePanelTest, FlatRectangleIsExactlyThere) {
    // "" picture, tint white, additive 0, duration 0, at (10, 5), red opaque;
    // the scale is the size in pixels.
    auto panel = Make("\"\" -1 0 0 10 5 255 0 0 255");
    ASSERT_TRUE(panel);
    panel->Command("SETSCALE", "0 100 20");
    panel->Update(1);
    DrawFrame({panel.get()}, 0xFF0000C0u);
    EXPECT_TRUE(Uniform(10, 5, 100, 20, 0xFF0000));
    EXPECT_EQ(At(9, 5), 0x0000C0u);
    EXPECT_EQ(At(110, 5), 0x0000C0u);
    EXPECT_EQ(At(10, 4), 0x0000C0u);
    EXPECT_EQ(At(10, 25), 0x0000C0u);
    // Opaque and untextured: no blending.
    EXPECT_EQ(panel->Block().sets[0].srcBlend, D3DBLEND_ONE);
    EXPECT_EQ(panel->Block().sets[0].destBlend, D3DBLEND_ZERO);
}

TEST_F(ImagePanelTest, BlendedAndAdditive) {
    auto half = Make("\"\" -1 0 0 0 0 255 0 0 128");
    half->Command("SETSCALE", "0 50 50");
    half->Update(1);
    DrawFrame({half.get()}, 0xFF0000C8u);
    // 128/255 of red over blue.
    EXPECT_NEAR(Channel(20, 20, 16), 128, 2);
    EXPECT_NEAR(Channel(20, 20, 0), 200 * 127 / 255, 2);
    EXPECT_EQ(half->Block().sets[0].destBlend, D3DBLEND_INVSRCALPHA);

    half->Command("SETADD", "1");
    half->Command("SETRGB", "0 255 0 0 255");
    half->Update(1);
    DrawFrame({half.get()}, 0xFF0000C8u);
    EXPECT_EQ(At(20, 20), 0xFF00C8u);  // red added to the blue below
    EXPECT_EQ(half->Block().sets[0].srcBlend, D3DBLEND_SRCALPHA);
    EXPECT_EQ(half->Block().sets[0].destBlend, D3DBLEND_ONE);
}

TEST_F(ImagePanelTest, PictureScaledAndOriented) {
    WriteQuadrants("pic.tga");
    auto panel = Make("pic.tga -1 0 0 40 30 255 255 255 255");
    ASSERT_TRUE(panel);
    ASSERT_NE(panel->Picture(), nullptr);
    EXPECT_EQ(panel->Picture()->Width(), 256);
    panel->Command("SETSCALE", "0 2 0.5");
    panel->Update(1);
    DrawFrame({panel.get()}, 0xFF000000u);
    // 512 x 64 from (40, 30); quadrants keep their places.
    EXPECT_EQ(At(41, 31), 0xFF0000u);
    EXPECT_EQ(At(40 + 511, 31), 0x00FF00u);
    EXPECT_EQ(At(41, 30 + 63), 0x0000FFu);
    EXPECT_EQ(At(40 + 511, 30 + 63), 0xFFFFFFu);
    EXPECT_EQ(At(40 + 512, 40), 0u);
    EXPECT_EQ(At(45, 30 + 64), 0u);
    EXPECT_EQ(At(39, 40), 0u);
    EXPECT_EQ(At(45, 29), 0u);
    // A picture always blends (its alpha counts).
    EXPECT_EQ(panel->Block().sets[0].srcBlend, D3DBLEND_SRCALPHA);
    EXPECT_EQ(panel->Block().sets[0].destBlend, D3DBLEND_INVSRCALPHA);
}

TEST_F(ImagePanelTest, OneToOnePictureSamplesAtPixelCorners) {
    // The picture's coordinates run 0..1 over the quad without a half-texel
    // offset, so with linear filtering pixel i sees the edge between texels
    // i - 1 and i, as on Direct3D 9 (text avoids this with its own UVs).
    std::vector<uint32_t> stripes(16 * 2);
    for (int x = 0; x < 16; ++x) {
        const uint32_t grey = uint32_t(x * 16);
        stripes[x] = stripes[16 + x] = 0xFF000000u | grey << 16 | grey << 8 | grey;
    }
    WriteFile("stripes.tga", MakeTga(16, 2, stripes));
    auto panel = Make("stripes.tga -1 0 0 100 100 255 255 255 255");
    ASSERT_TRUE(panel);
    DrawFrame({panel.get()}, 0xFF000000u);
    EXPECT_EQ(Channel(100, 100, 8), 0);
    for (int x = 1; x < 16; ++x) EXPECT_NEAR(Channel(100 + x, 100, 8), x * 16 - 8, 1) << x;
    EXPECT_EQ(At(116, 100), 0u);
}

TEST_F(ImagePanelTest, TintAndAlphaZeroDrawNothing) {
    // Without a tint argument the tint is 0.
    auto untinted = Make("\"\"");
    ASSERT_TRUE(untinted);
    untinted->Command("SETALL", "0 0 0 0 255 255 255 255");
    untinted->Command("SETSCALE", "0 100 100");
    untinted->Update(1);
    DrawFrame({untinted.get()}, 0xFF102030u);
    EXPECT_TRUE(Uniform(0, 0, 120, 120, 0x102030u));

    auto transparentTint = Make("\"\" 0x00FFFFFF 0 0 0 0 255 255 255 255");
    transparentTint->Command("SETSCALE", "0 100 100");
    transparentTint->Update(1);
    DrawFrame({transparentTint.get()}, 0xFF102030u);
    EXPECT_TRUE(Uniform(0, 0, 120, 120, 0x102030u));

    // Tint multiplies channel by channel: 0x80 * 0xFF / 255 = 0x80.
    auto tinted = Make("\"\" 0xFF80FF00 0 0 0 0 255 255 255 255");
    tinted->Command("SETSCALE", "0 10 10");
    tinted->Update(1);
    DrawFrame({tinted.get()}, 0xFF000000u);
    EXPECT_EQ(At(5, 5), 0x80FF00u);
}

TEST_F(ImagePanelTest, OffMaskHidesOnRows) {
    auto panel = Make("\"\" -1 0 0 0 0 255 255 255 255");
    panel->Command("SETSCALE", "0 10 10");
    panel->Command("OFFMASK", "1");
    panel->Update(1);
    script.musicMinor = 3;
    DrawFrame({panel.get()}, 0xFF000000u);
    EXPECT_EQ(At(5, 5), 0u);
    script.musicMinor = 4;
    DrawFrame({panel.get()}, 0xFF000000u);
    EXPECT_EQ(At(5, 5), 0xFFFFFFu);
}

// Eased transitions on the screen: halfway through a one-second glide from
// x 0 to x 400, "out" has gone 7/8 of the way, "step" nowhere, and the
// straight line half; the colour fades along the same shape.
TEST_F(ImagePanelTest, EasedTransitionsDrawWhereTheirShapeSays) {
    const std::vector<std::tuple<const char*, int, int>> cases = {
        {"out", 350, 255 - 255 * 7 / 8}, {"step", 0, 255}, {"linear", 200, 127}};
    for (const auto& [shape, left, red] : cases) {
        SCOPED_TRACE(shape);
        auto panel = Make("\"\" -1 0 0 0 100 255 0 0 255");
        panel->Command("SETSCALE", "0 40 40");
        panel->Update(1);
        panel->Command("SETEASE", shape);
        panel->Command("SETPOS", "1000 400 100");
        panel->Command("SETRGB", "1000 0 0 0 255");
        panel->Update(500);
        DrawFrame({panel.get()}, 0xFF0000C0u);
        if (left > 0) {
            EXPECT_EQ(At(left - 1, 120), 0x0000C0u);
        }
        EXPECT_NEAR(Channel(left, 120, 16), red, 1);
        EXPECT_NEAR(Channel(left + 39, 120, 16), red, 1);
        EXPECT_EQ(At(left + 40, 120), 0x0000C0u);
    }
}

TEST_F(ImagePanelTest, InitResultsAndReferences) {
    EXPECT_EQ(CreateLayer<ImagePanel>(script, "P", ""), nullptr);  // no picture token
    EXPECT_EQ(CreateLayer<ImagePanel>(script, "P", "   "), nullptr);

    // A missing picture still makes a panel; it draws nothing.
    auto missing = Make("nothere.tga -1 0 0 0 0 255 255 255 255");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->Picture()->DeviceTexture(), nullptr);
    EXPECT_EQ(missing->Picture()->Width(), 0);

    WriteQuadrants("pic.tga");
    auto a = Make("pic.tga -1");
    auto b = Make("PIC.TGA -1");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->Picture(), b->Picture());
    TextureCache& cache = *script.Textures();
    ManagedTexture* picture = a->Picture();
    EXPECT_EQ(cache.ReferenceCount(picture), 2);
    a.reset();
    EXPECT_EQ(cache.ReferenceCount(picture), 1);
    b->Close();
    EXPECT_EQ(cache.ReferenceCount(picture), 0);
    EXPECT_EQ(cache.Find("pic.tga"), nullptr);
}

TEST_F(ImagePanelTest, ListsItsPicture) {
    LayerAssets assets;
    EXPECT_TRUE(ListLayerAssets("imagepanel", "pics\\a.tga -1 0 0", assets));
    EXPECT_TRUE(ListLayerAssets("ImagePanel", "\"\" -1", assets));
    ASSERT_EQ(assets.pictures.size(), 1u);
    EXPECT_EQ(assets.pictures[0], "pics\\a.tga");
    EXPECT_FALSE(ListLayerAssets("PlayScene", "x", assets));
}

}  // namespace
}  // namespace corvale::test
