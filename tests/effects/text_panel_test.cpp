// TextPanel on the headless display: arguments, colours combined with the
// panel colour, the shadow, fading, sharing fonts, and failures.
#include "effects/text_panel.h"

#include "app/layer_registry.h"
#include "effects/effects_fixture.h"
#include "fonts/bitmap_font.h"
#include "fonts/font_cache.h"
#include "fonts/font_fixture.h"
#include "script/layer_assets.h"

namespace corvale::test {
namespace {

class TextPanelTest : public EffectsFixture {
protected:
    void SetUp() override {
        EffectsFixture::SetUp();
        WriteFile("block.fnt", EncodeFontFile(BlockFont()));
    }
    std::unique_ptr<TextPanel> Make(const char* arguments) {
        auto layer = CreateLayer<TextPanel>(script, "T", arguments);
        auto* panel = static_cast<TextPanel*>(layer.release());
        if (panel != nullptr) {
            panel->SetFlags(LAYER_PLAYING);
            panel->Update(1);
        }
        return std::unique_ptr<TextPanel>(panel);
    }
};

TEST_F(TextPanelTest, Arguments) {
    struct Case {
        const char* arguments;
        bool created;
        const char* text;
        uint32_t colour, shadow;
    };
    const Case cases[] = {
        {"", false, "", 0, 0},
        {"block.fnt", false, "", 0, 0},
        {"missing.fnt AB", false, "", 0, 0},
        {"block.fnt AB", true, "AB", 0, 0},
        {"block.fnt 'A B' -1 0x80000000", true, "A B", 0xFFFFFFFFu, 0x80000000u},
        // Unquoted words: the second one is read as the colour (not a number: 0).
        {"block.fnt A B 7", true, "A", 0, 7},
        {"BLOCK.FNT \"A\\nB\" 1 2", true, "A\nB", 1, 2},
    };
    for (const Case& c : cases) {
        auto panel = Make(c.arguments);
        ASSERT_EQ(panel != nullptr, c.created) << c.arguments;
        if (!panel) continue;
        EXPECT_EQ(panel->Text(), c.text) << c.arguments;
        EXPECT_EQ(panel->Colour(), c.colour) << c.arguments;
        EXPECT_EQ(panel->ShadowColour(), c.shadow) << c.arguments;
    }
    EXPECT_EQ(script.Fonts()->Count(), 0);  // every panel above has closed

    LayerAssets assets;
    EXPECT_TRUE(ListLayerAssets("TextPanel", "fonts\\big.fnt 'Hello'", assets));
    EXPECT_EQ(assets.fonts, std::vector<std::string>{"fonts\\big.fnt"});
}

TEST_F(TextPanelTest, ColoursCombineWithThePanelColour) {
    // White text, opaque black shadow, panel colour (255, 128, 0) opaque.
    auto panel = Make("block.fnt AB -1 0xFF000000 0 0 10 10 255 128 0 255");
    ASSERT_TRUE(panel);
    DrawFrame({panel.get()}, 0xFF808080u);
    EXPECT_TRUE(UniformNear(10, 11, 4, 6, 0xFF8000));
    EXPECT_TRUE(UniformNear(14, 12, 1, 6, 0x000000));  // shadow
    EXPECT_TRUE(UniformNear(17, 14, 2, 3, 0xFF8000));
    EXPECT_TRUE(UniformNear(30, 30, 2, 2, 0x808080));

    // Half the panel alpha halves both text and shadow alpha.
    panel->Command("SETRGB", "0 255 255 255 128");
    panel->Update(1);
    DrawFrame({panel.get()}, 0xFF000000u);
    EXPECT_NEAR(Channel(11, 12, 8), 128, 3);

    // SETADD changes nothing for text.
    panel->Command("SETADD", "1");
    DrawFrame({panel.get()}, 0xFF000000u);
    EXPECT_NEAR(Channel(11, 12, 8), 128, 3);

    // At panel alpha 0 nothing is drawn.
    panel->Command("SETRGB", "0 255 255 255 0");
    panel->Update(1);
    DrawFrame({panel.get()}, 0xFF202020u);
    EXPECT_TRUE(Uniform(8, 8, 20, 12, 0x202020));

    // Without colour arguments the text is invisible whatever the panel colour.
    auto invisible = Make("block.fnt A");
    invisible->Command("SETALL", "0 0 10 10 255 255 255 255");
    invisible->Update(1);
    DrawFrame({invisible.get()}, 0xFF202020u);
    EXPECT_TRUE(Uniform(8, 8, 20, 12, 0x202020));
}

TEST_F(TextPanelTest, ScaleAndLineFeed) {
    auto panel = Make("block.fnt 'A\\nA' -1 0 0 0 20 20 255 255 255 255");
    ASSERT_TRUE(panel);
    panel->Command("SETSCALE", "0 2 2");
    panel->Update(1);
    DrawFrame({panel.get()});
    EXPECT_TRUE(UniformNear(20, 22, 7, 11, 0xFFFFFF));
    EXPECT_TRUE(UniformNear(20, 22 + 18, 7, 11, 0xFFFFFF));  // 2 x (8 + 1) lower
    EXPECT_TRUE(UniformNear(20, 35, 7, 4, 0));
}

// Each line lies against the pen's x by its own width, measured from the
// font's advances (A moves the pen 6 pixels, B 4, Z draws nothing and does
// not count): "AZB" is 10 wide, "A" 6. The columns A covers on both lines
// (4 pixels from its left edge) say where each line starts.
TEST_F(TextPanelTest, AlignLinesOnThePosition) {
    struct Case {
        const char* align;
        float scale;
        int first, second;  // left edge of A on line 1 and line 2
    };
    const Case cases[] = {
        {"left", 1, 100, 100},     {"CENTER", 1, 95, 97}, {"centre", 1, 95, 97},
        {"right", 1, 90, 94},      {"right", 2, 80, 88},  {"center", 2, 90, 94},
        {"sideways", 1, 100, 100},  // not an alignment: nothing changes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.align) + " at scale " + std::to_string(c.scale));
        auto panel = Make("block.fnt 'AZB\nA' -1 0 0 0 100 10 255 255 255 255");
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->Command("ALIGN", c.align), 0);
        panel->Command(
            "SETSCALE",
            (std::string("0 ") + std::to_string(c.scale) + " " + std::to_string(c.scale)).c_str());
        panel->Update(1);
        DrawFrame({panel.get()});
        // Magnified glyphs blend their last column with the empty texels
        // beside them: that column is left out, the one after it is dark.
        const int scale = int(c.scale), lit = 4 * scale - (scale - 1);
        const int line1 = 10 + scale, line2 = 10 + 10 * scale;
        for (const auto& [left, top] : {std::pair{c.first, line1}, std::pair{c.second, line2}}) {
            EXPECT_TRUE(UniformNear(left, top, lit, 2, 0xFFFFFF)) << left;
            EXPECT_TRUE(UniformNear(left - 1, top, 1, 2, 0)) << left;
            EXPECT_TRUE(UniformNear(left + 4 * scale, top, 1, 2, 0)) << left;
        }
    }
    auto panel = Make("block.fnt 'AZB\nA' -1");
    EXPECT_EQ(panel->Font()->LineWidth("AZB\nA", 1), 10);
    EXPECT_EQ(panel->Font()->LineWidth("A", 2.5f), 15);
    EXPECT_EQ(panel->Align(), TextAlign::Left);
}

TEST_F(TextPanelTest, PanelsShareFontsUntilTheLastCloses) {
    auto a = Make("block.fnt A -1");
    auto b = Make("Block.Fnt B -1");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->Font(), b->Font());
    FontCache& fonts = *script.Fonts();
    EXPECT_EQ(fonts.ReferenceCount(a->Font()), 2);
    a.reset();
    EXPECT_EQ(fonts.Count(), 1);
    b->Close();
    EXPECT_EQ(b->Font(), nullptr);
    EXPECT_EQ(fonts.Count(), 0);
}

}  // namespace
}  // namespace corvale::test
