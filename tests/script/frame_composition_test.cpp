// Frame composition on the real GL device, headless: the clear, fade or keep
// decision, the opaque start layer, PreRender for every visible layer.
#include <SDL.h>

#include <cstdlib>

#include "display/display.h"
#include "display/display_window.h"
#include "display/headless_video.h"
#include "render/render_context.h"
#include "script_fixture.h"

namespace corvale::test {
namespace {

// Fills the left half of the viewport with its colour ("COLOR r g b a").
class FillLayer : public Layer {
public:
    ~FillLayer() override { FillLayer::Close(); }
    int Init(DemoScript* owner, const char* name, const char* arguments) {
        Close();
        const char* cursor = arguments;
        color = static_cast<uint32_t>(ReadInt(cursor, 0));
        if (ReadInt(cursor, 0) != 0) flags_ |= LAYER_OPAQUE;
        const uint32_t opaque = flags_ & LAYER_OPAQUE;
        Layer::Init(owner, name);
        flags_ |= opaque;
        return 0;
    }
    void PreRender() override { ++preRenders; }
    void Render(RenderContext& context) override {
        const Viewport& v = Owner()->viewport;
        context.FillQuad(static_cast<float>(v.x), static_cast<float>(v.y), v.width / 2.0f,
                         static_cast<float>(v.height), color, nullptr, 1.0f);
    }
    uint32_t color = 0;
    int preRenders = 0;
};

const LayerRegistryEntry kFillRegistry[1] = {{"Fill", CreateLayer<FillLayer>}};

class FrameTest : public ScriptFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(InitTestVideo()) << SDL_GetError();
        window_.reset(CreateDisplayWindow("frame test", 64, 48, WindowMode::HIDDEN));
        ASSERT_NE(window_, nullptr);
        ASSERT_EQ(display_.Create(window_.get()), 0);
        ASSERT_EQ(display_.SetDisplayMode(64, 48, 32, true, 0x5002), 0);
    }
    void TearDown() override {
        script.UnloadScript();
        display_.ReleaseDisplay();
        window_.reset();
    }
    void LoadFrames(const std::string& text) {
        std::ofstream(dir / "frames.txt", std::ios::binary) << text;
        ASSERT_EQ(script.LoadScript(&music, &display_, "frames.txt", kFillRegistry, 1), 0);
        script.viewport = Viewport{0, 0, 64, 48};
    }
    // Red, green, blue of the back buffer at (x, y) after one update and frame.
    std::vector<int> Frame(int x, int y) {
        UpdateAt(0, 0);
        script.RenderFrame();
        std::vector<uint8_t> rgba;
        int width = 0, height = 0;
        EXPECT_TRUE(display_.GetDevice()->ReadBackBuffer(rgba, width, height));
        const uint8_t* p = rgba.data() + (static_cast<size_t>(y) * width + x) * 4;
        return {p[0], p[1], p[2]};
    }
    FillLayer* Layer(const char* name) { return static_cast<FillLayer*>(script.FindLayer(name)); }

    DisplayWindowPtr window_;
    Display display_;
};

using Rgb = std::vector<int>;

TEST_F(FrameTest, ClearKeepOrFadeByFillAlpha) {
    LoadFrames(
        "0 0 - NEW SetFillColor 0 0 255 255\n"
        "0 0 a NEW Fill 0xFFFFFFFF\n"
        "a PLAY\n"
        "0 1 a PAUSE\n"
        "- NEW SetFillColor 0 0 0 0\n"       // keep: white stays
        "0 2 - NEW SetFillColor 0 0 0 64\n"  // fade: a quarter darker each frame
        "0 3 - NEW ForceNoClear 1\n"
        "0 9 - NEW DemoEnd\n");
    EXPECT_EQ(Frame(10, 10), (Rgb{255, 255, 255}));
    EXPECT_EQ(Frame(50, 10), (Rgb{0, 0, 255}));  // cleared with the fill colour

    library.position = 1 << 16;
    script.UpdateTimeline(10);
    script.RenderFrame();
    EXPECT_EQ(Frame(10, 10)[0], 255);  // nothing cleared, nothing drawn

    library.position = 2 << 16;
    script.UpdateTimeline(10);
    script.RenderFrame();
    const int faded = Frame(10, 10)[0];  // two fades since white
    EXPECT_NEAR(faded, 255 * 0.75 * 0.75, 3);

    library.position = 3 << 16;
    script.UpdateTimeline(10);
    script.RenderFrame();
    EXPECT_EQ(Frame(10, 10)[0], faded);  // ForceNoClear: no fade either
}

TEST_F(FrameTest, FrontMostOpaqueLayerStartsTheFrame) {
    LoadFrames(
        "0 0 back NEW Fill 0xFFFF0000\n"
        "opaque NEW Fill 0xFF00FF00 1\n"
        "front NEW Fill 0x800000FF\n"
        "child NEW Fill 0xFFFFFFFF 1\n"
        "holder NEW Fill 0x00000000\n"
        "holder MOVEINSIDE child\n"
        "back PLAY\nopaque PLAY\nfront PLAY\nchild PLAY\nholder PLAY\n"
        "0 9 - NEW DemoEnd\n");
    script.fillColor = 0xFF0000FFu;
    const Rgb left = Frame(10, 10);
    // The opaque green covers red; the blended blue on top mixes with green;
    // the opaque child is not top-level and starts nothing.
    EXPECT_EQ(left[0], 0);
    EXPECT_NEAR(left[1], 127, 2);
    EXPECT_NEAR(left[2], 128, 2);
    // No colour clear with an opaque layer: the right half keeps black from
    // the mode's creation, not the blue fill colour.
    EXPECT_EQ(Frame(50, 10), (Rgb{0, 0, 0}));
    EXPECT_EQ(Layer("BACK")->preRenders, 2);   // behind the start layer, still prepared
    EXPECT_EQ(Layer("CHILD")->preRenders, 0);  // not top-level
}

}  // namespace
}  // namespace corvale::test
