// The --dev overlay: its text, the built-in pixel font, and the panel drawn
// over a real frame.
#include "app/dev_overlay.h"

#include <gtest/gtest.h>

#include "effects/effects_fixture.h"

namespace corvale::test {
namespace {

constexpr uint32_t kPaper = 0xA0000000u;

TEST(DevOverlayText, PositionRateLayersAndKeys) {
    DemoScript script;
    script.musicMajor = 3;
    script.musicMinor = 12;
    EXPECT_EQ(DevOverlayText(script, MusicUnits::OrderRow, 59.6),
              "music order 3 row 12\n60 passes/s\nplaying: none\n"
              "left/right: order back/on\np: pause timeline, space: pause all\n"
              "i/o: loop start/end here, backspace: no loop");
    // A loop, when one is set, under the next line.
    EXPECT_EQ(DevOverlayText(script, MusicUnits::OrderRow, 0, DevPause::None, "loop 2:0 to 4:0")
                  .substr(0, 56),
              "music order 3 row 12\n0 passes/s\nloop 2:0 to 4:0\nplaying:");
    EXPECT_EQ(DevOverlayText(script, MusicUnits::SecondsTenths, 0).substr(0, 13), "music 3.12 s\n");
    // With a beat grid: bars and rows, and the arrows step by a bar.
    const std::string bars = DevOverlayText(script, MusicUnits::BarRow, 0);
    EXPECT_EQ(bars.substr(0, 19), "music bar 3 row 12\n");
    EXPECT_NE(bars.find("left/right: bar back/on"), std::string::npos) << bars;
    // The pause that is on comes first.
    EXPECT_EQ(DevOverlayText(script, MusicUnits::SecondsTenths, 0, DevPause::MusicAndTimeline)
                  .substr(0, 48),
              "paused: music and timeline (space)\nmusic 3.12 s\n");
    EXPECT_EQ(DevOverlayText(script, MusicUnits::OrderRow, 0, DevPause::Timeline).substr(0, 39),
              "paused: timeline only, music plays (p)\n");
}

TEST(DevOverlayText, GlyphsAreSetOnABoxThatFitsTheText) {
    // "1" at scale 1: rows 010 110 010 010 111 from the margin (2, 2); the
    // box is 2 + 3 + 1 + 2 wide and 2 + 5 + 2 high.
    const int w = 16, h = 12;
    const std::vector<uint32_t> one = RasteriseDevText("1", w, h, 1);
    auto at = [&](const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y) * w + x]; };
    EXPECT_EQ(at(one, 3, 2), 0xFFFFFFFFu);
    EXPECT_EQ(at(one, 2, 2), kPaper);
    EXPECT_EQ(at(one, 2, 3), 0xFFFFFFFFu);
    EXPECT_EQ(at(one, 4, 6), 0xFFFFFFFFu);
    EXPECT_EQ(at(one, 7, 8), kPaper);
    EXPECT_EQ(at(one, 8, 0), 0u);
    EXPECT_EQ(at(one, 0, 9), 0u);
    // Lower case is set as upper case; a second line starts 7 rows lower.
    EXPECT_EQ(RasteriseDevText("row", w, h, 1), RasteriseDevText("ROW", w, h, 1));
    const std::vector<uint32_t> two = RasteriseDevText("\n1", w, 20, 1);
    EXPECT_EQ(two[size_t(9) * w + 3], 0xFFFFFFFFu);
    // Scale 2 doubles every font pixel; text past the picture is cut.
    const std::vector<uint32_t> big = RasteriseDevText("1", w, h, 2);
    EXPECT_EQ(big[size_t(4) * w + 6], 0xFFFFFFFFu);
    EXPECT_EQ(big[size_t(5) * w + 7], 0xFFFFFFFFu);
    EXPECT_EQ(big[size_t(4) * w + 5], kPaper);
    EXPECT_EQ(RasteriseDevText(std::string(200, '8'), w, h, 3).size(), size_t(w) * h);
}

using DevOverlayDraw = EffectsFixture;

TEST_F(DevOverlayDraw, PanelInTheTopLeftCornerOverTheFrame) {
    DevOverlay overlay;
    script.musicMajor = 7;
    BeginFrame(0xFF808080u);
    overlay.Draw(context, script, MusicUnits::OrderRow, 1000);
    EndFrame();
    // "M" of "music": its left column lit at scale 2 from (4, 4), the middle
    // of its top row not; beyond the box the frame is untouched.
    EXPECT_TRUE(UniformNear(4, 4, 2, 2, 0xFFFFFF, 4));
    EXPECT_TRUE(UniformNear(6, 4, 2, 2, 0x303030, 4));
    EXPECT_TRUE(UniformNear(0, 0, 4, 4, 0x303030, 4));
    EXPECT_TRUE(Uniform(DevOverlay::kWidth + 4, 0, 8, 8, 0x808080));
    EXPECT_TRUE(Uniform(0, DevOverlay::kHeight + 4, 8, 8, 0x808080));

    // A mode change resets the device: the panel is made again and drawn.
    ASSERT_EQ(SetMode(kWidth, kHeight), 0);
    BeginFrame(0xFF808080u);
    overlay.Draw(context, script, MusicUnits::OrderRow, 1100);
    EndFrame();
    EXPECT_TRUE(UniformNear(4, 4, 2, 2, 0xFFFFFF, 4));
}

TEST_F(DevOverlayDraw, FramesCallTheOverlayBeforePresenting) {
    int calls = 0;
    script.onOverlay = [&](RenderContext&) { ++calls; };
    script.RenderFrame();
    script.RenderFrame();
    EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace corvale::test
