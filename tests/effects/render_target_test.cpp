// RenderTarget on the headless display: surfaces and their names, commands,
// frames published as NAME and NAME_1, clearing, fading and keeping, children,
// nesting, and depth surfaces across a mode change.
#include "effects/render_target.h"

#include "app/layer_registry.h"
#include "effects/effects_fixture.h"
#include "effects/image_panel.h"
#include "script/layer_assets.h"
#include "textures/texture_cache.h"

namespace corvale::test {
namespace {

// Marks itself opaque and draws nothing (a render target's cover).
class OpaqueLayer : public Layer {
public:
    ~OpaqueLayer() override { OpaqueLayer::Close(); }
    int Init(DemoScript* owner, const char* name, const char*) {
        Layer::Init(owner, name);
        flags_ = LAYER_PLAYING | LAYER_OPAQUE;
        return 0;
    }
};

class RenderTargetTest : public EffectsFixture {
protected:
    std::unique_ptr<RenderTarget> MakeTarget(const char* arguments) {
        auto layer = CreateLayer<RenderTarget>(script, "RT", arguments);
        auto* target = static_cast<RenderTarget*>(layer.release());
        if (target != nullptr) target->SetFlags(LAYER_PLAYING);
        return std::unique_ptr<RenderTarget>(target);
    }
    // A playing panel: a picture at (x, y), or a flat rectangle of w x h.
    std::unique_ptr<ImagePanel> MakePanel(const std::string& picture, float x, float y,
                                          uint32_t argb, float w = 1, float h = 1) {
        const std::string arguments = "\"" + picture + "\" -1 0 0 " + std::to_string(x) + " " +
                                      std::to_string(y) + " " + std::to_string(argb >> 16 & 255) +
                                      " " + std::to_string(argb >> 8 & 255) + " " +
                                      std::to_string(argb & 255) + " " + std::to_string(argb >> 24);
        auto layer = CreateLayer<ImagePanel>(script, "P", arguments.c_str());
        auto* panel = static_cast<ImagePanel*>(layer.release());
        if (panel == nullptr) return nullptr;
        panel->SetFlags(LAYER_PLAYING);
        if (picture.empty())
            panel->Command("SETSCALE",
                           ("0 " + std::to_string(w) + " " + std::to_string(h)).c_str());
        panel->Update(1);
        return std::unique_ptr<ImagePanel>(panel);
    }
    static void Recolour(ImagePanel& panel, uint32_t argb) {
        const std::string rgb = "0 " + std::to_string(argb >> 16 & 255) + " " +
                                std::to_string(argb >> 8 & 255) + " " + std::to_string(argb & 255) +
                                " " + std::to_string(argb >> 24);
        panel.Command("SETRGB", rgb.c_str());
        panel.Update(1);
    }
};

TEST_F(RenderTargetTest, SurfacesNamesAndFormats) {
    struct Case {
        const char* arguments;
        int count;
        int width, height;
        Format colour;
    };
    const Case cases[] = {
        {"FX", 1, 512, 256, D3DFMT_R5G6B5},           {"FX 64 32 32 3", 3, 64, 32, D3DFMT_X8R8G8B8},
        {"FX 64 32 16 9", 4, 64, 32, D3DFMT_R5G6B5},  {"FX 64 32 24 0", 1, 64, 32, D3DFMT_X8R8G8B8},
        {"FX 64 32 16 -2", 1, 64, 32, D3DFMT_R5G6B5},
    };
    TextureCache& cache = *script.Textures();
    for (const Case& c : cases) {
        auto target = MakeTarget(c.arguments);
        ASSERT_TRUE(target) << c.arguments;
        EXPECT_EQ(target->Count(), c.count) << c.arguments;
        for (int k = 0; k < 4; ++k) {
            const ManagedTexture* texture = cache.Find(RenderTarget::SurfaceName("fx", k).c_str());
            ASSERT_EQ(texture != nullptr, k < c.count) << c.arguments << " " << k;
            if (texture == nullptr) continue;
            EXPECT_EQ(texture, target->GetSurface(k).Texture());
            EXPECT_EQ(texture->Width(), c.width);
            EXPECT_EQ(texture->Height(), c.height);
            EXPECT_EQ(texture->GetFormat(), c.colour);
            ASSERT_NE(texture->DeviceTexture(), nullptr);
            // One depth surface, made for record 0 and shared.
            EXPECT_EQ(target->GetSurface(k).Depth(), target->GetSurface(0).Depth());
            EXPECT_EQ(target->GetSurface(k).OwnsDepth(), k == 0);
        }
        ASSERT_NE(target->GetSurface(0).Depth(), nullptr);
        const Format depth = target->GetSurface(0).DepthFormat();
        if (c.colour == D3DFMT_R5G6B5) {
            EXPECT_TRUE(depth == D3DFMT_D16 || depth == D3DFMT_D16_LOCKABLE ||
                        depth == D3DFMT_D15S1);
        } else {
            EXPECT_TRUE(depth == D3DFMT_D24S8 || depth == D3DFMT_D32 || depth == D3DFMT_D24X8);
        }
        EXPECT_EQ(target->GetViewport().width, c.width);
        target.reset();  // the references go back
        EXPECT_EQ(cache.Count(), 0) << c.arguments;
    }
    for (const char* bad :
         {"", "FX 0 32", "FX 64 -1", "FX 64 0 32 2", "FX 16384 16384 32 1", "FX 8192 8192 32 2"}) {
        EXPECT_EQ(MakeTarget(bad), nullptr) << bad;
        EXPECT_EQ(cache.Count(), 0) << bad;
    }
}

TEST_F(RenderTargetTest, Commands) {
    auto target = MakeTarget("FX");
    ASSERT_TRUE(target);
    struct ViewportCase {
        const char* arguments;
        Viewport expected;
    };
    // Each step starts from the one before: a rejected viewport keeps it.
    const ViewportCase steps[] = {
        {"10 20 30 40", {10, 20, 30, 40}},      {"0 0 0 0", {0, 0, 512, 256}},
        {"-10 0 100 100", {0, 0, 90, 100}},     {"600 0 100 100", {0, 0, 90, 100}},
        {"500 250 100 100", {500, 250, 12, 6}}, {"0 -300 10 100", {500, 250, 12, 6}},
        {"5 -5 0 10", {5, 0, 507, 5}},
    };
    for (const ViewportCase& step : steps) {
        EXPECT_EQ(target->Command("SETVIEWPORT", step.arguments), 0);
        const Viewport& v = target->GetViewport();
        EXPECT_EQ(v.x, step.expected.x) << step.arguments;
        EXPECT_EQ(v.y, step.expected.y) << step.arguments;
        EXPECT_EQ(v.width, step.expected.width) << step.arguments;
        EXPECT_EQ(v.height, step.expected.height) << step.arguments;
    }
    EXPECT_EQ(target->FillColour(), 0xFF000000u);
    EXPECT_EQ(target->Command("setfillcolor", "300 1 2"), 0);  // alpha missing: 0
    EXPECT_EQ(target->FillColour(), 0x002C0102u);
    EXPECT_EQ(target->Command("SETFILLCOLOR", "0 0 0 32"), 0);
    EXPECT_EQ(target->FillColour(), 0x20000000u);
    EXPECT_EQ(target->Command("FORCENOCLEAR", "7"), 0);
    EXPECT_TRUE(target->ForceNoClear());
    EXPECT_EQ(target->Command("FORCENOCLEAR", ""), 0);
    EXPECT_FALSE(target->ForceNoClear());
    EXPECT_EQ(target->Command("SETPOS", "0 1 2"), 1);

    LayerAssets assets;
    EXPECT_TRUE(ListLayerAssets("RENDERTARGET", "WAVE 64 64 16 3", assets));
    EXPECT_EQ(assets.publishedTextures, (std::vector<std::string>{"WAVE", "WAVE_1", "WAVE_2"}));
}

TEST_F(RenderTargetTest, NewTargetsAreBlackAndTheLayerDrawsNothingItself) {
    auto target = MakeTarget("FX 32 32 32 2");
    auto shown = MakePanel("FX", 0, 0, 0xFFFFFFFF);
    auto older = MakePanel("fx_1", 40, 0, 0xFFFFFFFF);
    ASSERT_TRUE(target && shown && older);
    BeginFrame(0xFF808080u);
    target->Render(context);
    shown->Render(context);
    older->Render(context);
    EndFrame();
    EXPECT_TRUE(Uniform(1, 1, 30, 30, 0));
    EXPECT_TRUE(Uniform(41, 1, 30, 30, 0));
    EXPECT_EQ(At(35, 5), 0x808080u);
}

TEST_F(RenderTargetTest, TwoSurfacesShowThisFrameAndThePreviousOne) {
    // The panels name the textures before the target exists: the target
    // takes the names over and the panels show its frames.
    auto shown = MakePanel("FX", 0, 0, 0xFFFFFFFF);
    auto older = MakePanel("FX_1", 100, 0, 0xFFFFFFFF);
    auto target = MakeTarget("FX 64 64 32 2");
    auto child = MakePanel("", 0, 0, 0xFFFF0000, 64, 64);
    ASSERT_TRUE(shown && older && target && child);
    target->AddChild(child.get());

    const uint32_t colours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};
    for (int frame = 0; frame < 4; ++frame) {
        Recolour(*child, 0xFF000000u | colours[frame]);
        DrawFrame({target.get(), child.get(), shown.get(), older.get()}, 0xFF404040u);
        EXPECT_EQ(At(32, 32), colours[frame]) << frame;
        EXPECT_EQ(At(132, 32), frame == 0 ? 0u : colours[frame - 1]) << frame;
    }
    // The child is drawn only inside the target, never on the screen.
    EXPECT_EQ(At(300, 32), 0x404040u);
}

// With more than two surfaces NAME_1 is the oldest frame and the frame
// before is the highest number: NAME_3, NAME_2, NAME_1 with a count of 4.
TEST_F(RenderTargetTest, FourSurfacesNameTheOldestOne) {
    auto target = MakeTarget("FX 64 64 32 4");
    auto child = MakePanel("", 0, 0, 0xFFFF0000, 64, 64);
    std::vector<std::unique_ptr<ImagePanel>> panels;
    const char* names[] = {"FX", "FX_3", "FX_2", "FX_1"};  // newest to oldest
    for (int k = 0; k < 4; ++k) panels.push_back(MakePanel(names[k], 100 * k, 0, 0xFFFFFFFF));
    ASSERT_TRUE(target && child && panels[3]);
    target->AddChild(child.get());

    const uint32_t colours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF};
    for (int frame = 0; frame < 5; ++frame) {
        Recolour(*child, 0xFF000000u | colours[frame]);
        DrawFrame({target.get(), child.get(), panels[0].get(), panels[1].get(), panels[2].get(),
                   panels[3].get()},
                  0xFF404040u);
        for (int age = 0; age < 4; ++age) {
            EXPECT_EQ(At(100 * age + 32, 32), frame >= age ? colours[frame - age] : 0u)
                << names[age] << " at frame " << frame;
        }
    }
}

TEST_F(RenderTargetTest, FillColourClearsFadesOrKeeps) {
    auto target = MakeTarget("FX 64 64 32");
    auto shown = MakePanel("FX", 0, 0, 0xFFFFFFFF);
    auto child = MakePanel("", 0, 0, 0xFFFFFFFF, 16, 16);
    ASSERT_TRUE(target && shown && child);
    target->AddChild(child.get());
    auto frame = [&] { DrawFrame({target.get(), shown.get()}); };

    // Trails: the white square is drawn once, then fades by 32/255 a frame.
    target->Command("SetFillColor", "0 0 0 32");
    frame();
    EXPECT_EQ(At(8, 8), 0xFFFFFFu);
    child->SetFlags(0);  // paused: neither pre-rendered nor drawn
    int expected = 255;
    for (int i = 0; i < 3; ++i) {
        frame();
        expected = expected * 223 / 255;
        EXPECT_NEAR(Channel(8, 8, 16), expected, 2) << i;
    }

    // Fill alpha 0: the picture stays and the children paint over it.
    target->Command("SetFillColor", "255 0 0 255");
    frame();
    EXPECT_EQ(At(8, 8), 0xFF0000u);
    target->Command("SetFillColor", "0 0 0 0");
    child->SetFlags(LAYER_PLAYING);
    child->Command("SETPOS", "0 30 30");
    child->Update(1);
    frame();
    EXPECT_EQ(At(8, 8), 0xFF0000u);
    EXPECT_EQ(At(38, 38), 0xFFFFFFu);

    // ForceNoClear keeps the colour whatever the fill colour.
    target->Command("SetFillColor", "0 0 255 255");
    target->Command("ForceNoClear", "1");
    child->Command("SETPOS", "0 0 40");
    child->Update(1);
    frame();
    EXPECT_EQ(At(8, 8), 0xFF0000u);
    EXPECT_EQ(At(8, 48), 0xFFFFFFu);

    // A playing opaque child covers: only depth is cleared.
    target->Command("ForceNoClear", "0");
    auto cover = CreateLayer<OpaqueLayer>(script, "COVER", "");
    target->AddChild(cover.get());
    frame();
    EXPECT_EQ(At(8, 8), 0xFF0000u);
    target->RemoveChild(cover.get());
    frame();  // cleared to blue, child drawn
    EXPECT_EQ(At(8, 8), 0x0000FFu);
    EXPECT_EQ(At(8, 48), 0xFFFFFFu);

    // A child moved out is not drawn by the target any more.
    target->RemoveChild(child.get());
    frame();
    EXPECT_EQ(At(8, 48), 0x0000FFu);
}

// SetTransparent 1: the surfaces clear to transparent and keep what their
// children cover, so a panel showing the texture lays the children over the
// background exactly as if they were drawn there; SetTransparent 0 makes the
// surfaces opaque black again.
TEST_F(RenderTargetTest, TransparentTargetsLieOverTheBackground) {
    const uint32_t blue = 0xFF0000C0u;
    auto target = MakeTarget("FX 64 64 16 2");
    auto shown = MakePanel("FX", 0, 0, 0xFFFFFFFF);
    auto red = MakePanel("", 0, 0, 0xFFFF0000, 16, 64);
    auto green = MakePanel("", 32, 0, 0x8000FF00, 16, 64);  // half covering
    ASSERT_TRUE(target && shown && red && green);
    DrawFrame({green.get()}, blue);
    const uint32_t greenOverBlue = At(40, 8);
    target->AddChild(red.get());
    target->AddChild(green.get());

    EXPECT_EQ(target->Command("SETTRANSPARENT", "1"), 0);
    EXPECT_TRUE(target->Transparent());
    for (int k = 0; k < 2; ++k) {
        const ManagedTexture* texture = target->GetSurface(k).Texture();
        EXPECT_EQ(texture->GetFormat(), D3DFMT_A8R8G8B8) << k;
        EXPECT_TRUE(texture->Flags() & TEXTURE_PREMULTIPLIED) << k;
        EXPECT_NE(texture->DeviceTexture(), nullptr) << k;
    }
    DrawFrame({target.get(), shown.get()}, blue);
    EXPECT_EQ(At(8, 8), 0xFF0000u);
    EXPECT_EQ(At(24, 8), 0x0000C0u);
    EXPECT_EQ(At(56, 8), 0x0000C0u);
    for (int shift : {16, 8, 0}) {
        EXPECT_NEAR(Channel(40, 8, shift), int(greenOverBlue >> shift & 255), 2) << shift;
    }

    // Fading the panel fades the children with it, not towards black.
    Recolour(*shown, 0x80FFFFFFu);
    DrawFrame({target.get(), shown.get()}, blue);
    EXPECT_NEAR(Channel(8, 8, 16), 128, 2);
    EXPECT_NEAR(Channel(8, 8, 0), 0xC0 * 127 / 255, 2);
    EXPECT_EQ(At(24, 8), 0x0000C0u);
    Recolour(*shown, 0xFFFFFFFFu);

    // A fill alpha below 255 fades the last picture towards transparent.
    target->Command("SetFillColor", "0 0 0 128");
    red->SetFlags(0);
    DrawFrame({target.get(), shown.get()}, blue);  // the frame two back, faded once
    EXPECT_NEAR(Channel(8, 8, 16), 127, 2);
    EXPECT_NEAR(Channel(8, 8, 0), 0xC0 * 128 / 255, 2);

    // Opaque again: cleared to black, covering the background.
    target->Command("SetFillColor", "0 0 0 255");
    EXPECT_EQ(target->Command("SetTransparent", "0"), 0);
    EXPECT_EQ(target->GetSurface(0).Texture()->GetFormat(), D3DFMT_R5G6B5);
    EXPECT_FALSE(target->GetSurface(0).Texture()->Flags() & TEXTURE_PREMULTIPLIED);
    DrawFrame({target.get(), shown.get()}, blue);
    EXPECT_EQ(At(24, 8), 0u);
}

TEST_F(RenderTargetTest, ViewportLimitsTheDrawing) {
    auto target = MakeTarget("FX 64 64 32");
    auto shown = MakePanel("FX", 0, 0, 0xFFFFFFFF);
    auto child = MakePanel("", 0, 0, 0xFFFFFFFF, 64, 64);
    ASSERT_TRUE(target && shown && child);
    target->AddChild(child.get());
    target->Command("SetViewport", "16 16 32 32");
    DrawFrame({target.get(), shown.get()});
    EXPECT_EQ(At(32, 32), 0xFFFFFFu);
    EXPECT_EQ(At(8, 8), 0u);
    EXPECT_EQ(At(56, 56), 0u);
}

TEST_F(RenderTargetTest, NestedTargetsDrawInnerFirst) {
    auto outer = MakeTarget("OUTER 64 64 32");
    auto inner = MakeTarget("INNER 32 32 32");
    auto innerChild = MakePanel("", 0, 0, 0xFF00FF00, 32, 32);
    auto innerShown = MakePanel("INNER", 16, 16, 0xFFFFFFFF);
    auto shown = MakePanel("OUTER", 0, 0, 0xFFFFFFFF);
    ASSERT_TRUE(outer && inner && innerChild && innerShown && shown);
    inner->AddChild(innerChild.get());
    outer->AddChild(inner.get());
    outer->AddChild(innerShown.get());
    DrawFrame({outer.get(), inner.get(), shown.get()});
    // The inner picture of this very frame, inside the outer one.
    EXPECT_EQ(At(32, 32), 0x00FF00u);
    EXPECT_EQ(At(8, 8), 0u);
}

TEST_F(RenderTargetTest, DepthSurfacesSurviveAModeChange) {
    auto target = MakeTarget("FX 64 64 32 2");
    auto shown = MakePanel("FX", 0, 0, 0xFFFFFFFF);
    auto child = MakePanel("", 0, 0, 0xFFFF0000, 64, 64);
    ASSERT_TRUE(target && shown && child);
    target->AddChild(child.get());
    DrawFrame({target.get(), shown.get()});
    ASSERT_EQ(At(32, 32), 0xFF0000u);

    // The device refuses to reset while a depth surface lives: the target
    // lets go of it around the reset and makes it again.
    ASSERT_EQ(SetMode(kWidth, kHeight), 0);
    ASSERT_NE(target->GetSurface(0).Depth(), nullptr);
    EXPECT_EQ(target->GetSurface(1).Depth(), target->GetSurface(0).Depth());
    ASSERT_NE(target->GetSurface(1).Texture()->DeviceTexture(), nullptr);
    Recolour(*child, 0xFF00FF00u);
    DrawFrame({target.get(), shown.get()});
    EXPECT_EQ(At(32, 32), 0x00FF00u);
    ASSERT_EQ(SetMode(kWidth, kHeight), 0);

    // Closed targets stop listening: later resets do not reach them.
    target.reset();
    EXPECT_EQ(SetMode(kWidth, kHeight), 0);
}

}  // namespace
}  // namespace corvale::test
