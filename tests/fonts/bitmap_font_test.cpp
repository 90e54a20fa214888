// Bitmap fonts on the headless display: pen advance, line feeds, shadows,
// scale, the vertex ring, sharing in the font cache, malformed files and
// device resets.
#include "fonts/bitmap_font.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "effects/effects_fixture.h"
#include "fonts/font_cache.h"
#include "fonts/font_fixture.h"

namespace corvale::test {
namespace {

class BitmapFontTest : public EffectsFixture {
protected:
    void SetUp() override {
        EffectsFixture::SetUp();
        WriteFile("block.fnt", EncodeFontFile(BlockFont(false)));
        WriteFile("block4.fnt", EncodeFontFile(BlockFont(true)));
        fonts.Attach(display);
    }
    void TearDown() override {
        fonts.Detach();
        EffectsFixture::TearDown();
    }

    // Draws `text` in one frame over black and reads it back.
    void Draw(BitmapFont* font, float x, float y, float scale, uint32_t colour, uint32_t shadow,
              const char* text) {
        BeginFrame(0xFF000000u);
        font->DrawText(context, x, y, scale, scale, colour, shadow, text);
        EndFrame();
    }

    FontCache fonts;
};

TEST_F(BitmapFontTest, PenAdvancesAdvancePlusOne) {
    BitmapFont* font = fonts.Acquire("block.fnt");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->PageCount(), 1);
    // A (4x6, y offset 1, advance 5), B (2x3 at offset (1, 4), advance 3),
    // space (advance 5), A again.
    Draw(font, 10, 10, 1, 0xFFFFFFFFu, 0, "AB A");
    EXPECT_TRUE(UniformNear(10, 11, 4, 6, 0xFFFFFF));
    EXPECT_TRUE(UniformNear(16 + 1, 10 + 4, 2, 3, 0xFFFFFF));
    EXPECT_TRUE(UniformNear(26, 11, 4, 6, 0xFFFFFF));
    // Crisp edges: nothing outside the glyphs.
    EXPECT_TRUE(UniformNear(9, 12, 1, 1, 0));
    EXPECT_TRUE(UniformNear(14, 12, 1, 1, 0));
    EXPECT_TRUE(UniformNear(12, 10, 1, 1, 0));
    EXPECT_TRUE(UniformNear(12, 17, 1, 1, 0));
    EXPECT_TRUE(UniformNear(16, 15, 1, 1, 0));
    EXPECT_TRUE(UniformNear(19, 15, 1, 1, 0));
    EXPECT_TRUE(UniformNear(25, 12, 1, 1, 0));
    EXPECT_TRUE(UniformNear(30, 12, 1, 1, 0));
}

TEST_F(BitmapFontTest, SkippedBytesAndLineFeed) {
    BitmapFont* font = fonts.Acquire("block.fnt");
    ASSERT_NE(font, nullptr);
    // 'Z' has advance 0 and 'q' no glyph: the pen stays for both.
    Draw(font, 10, 10, 1, 0xFFFFFFFFu, 0, "AZqA");
    EXPECT_TRUE(UniformNear(10, 11, 4, 6, 0xFFFFFF));
    EXPECT_TRUE(UniformNear(16, 11, 4, 6, 0xFFFFFF));
    EXPECT_TRUE(UniformNear(15, 12, 1, 1, 0));

    // Line feed: back to x, lineHeight + 1 = 9 pixels down.
    Draw(font, 10, 10, 1, 0xFFFFFFFFu, 0, "A\nA");
    EXPECT_TRUE(UniformNear(10, 11, 4, 6, 0xFFFFFF));
    EXPECT_TRUE(UniformNear(10, 20, 4, 6, 0xFFFFFF));
    EXPECT_TRUE(UniformNear(16, 12, 1, 1, 0));
}

TEST_F(BitmapFontTest, ShadowOnePixelRightAndDown) {
    BitmapFont* font = fonts.Acquire("block.fnt");
    ASSERT_NE(font, nullptr);
    Draw(font, 10, 10, 1, 0xFFFFFFFFu, 0xFFFF0000u, "A");
    EXPECT_TRUE(UniformNear(10, 11, 4, 6, 0xFFFFFF));  // text over the shadow
    EXPECT_TRUE(UniformNear(14, 12, 1, 6, 0xFF0000));  // shadow's right column
    EXPECT_TRUE(UniformNear(11, 17, 4, 1, 0xFF0000));  // shadow's bottom row
    EXPECT_TRUE(UniformNear(15, 12, 1, 1, 0));
    EXPECT_TRUE(UniformNear(10, 17, 1, 1, 0));

    // Only the shadow.
    Draw(font, 10, 10, 1, 0x00FFFFFFu, 0xFF00FF00u, "A");
    EXPECT_TRUE(UniformNear(11, 12, 4, 6, 0x00FF00));
    EXPECT_TRUE(UniformNear(10, 11, 1, 1, 0));

    // A half-transparent shadow blends.
    Draw(font, 10, 10, 1, 0xFFFFFFFFu, 0x80FF0000u, "A");
    EXPECT_NEAR(Channel(14, 14, 16), 128, 2);

    // Scale (2, 2): twice the size, shadow 2 pixels off, pen 2 x (advance + 1).
    // (Magnified, a glyph's last column and row sample half outside it.)
    Draw(font, 10, 10, 2, 0xFFFFFFFFu, 0xFF0000FFu, "AA");
    EXPECT_TRUE(UniformNear(10, 12, 7, 11, 0xFFFFFF));
    EXPECT_TRUE(UniformNear(18, 14, 1, 11, 0x0000FF));
    EXPECT_TRUE(UniformNear(12, 24, 6, 1, 0x0000FF));
    EXPECT_TRUE(UniformNear(22, 12, 7, 11, 0xFFFFFF));
    EXPECT_TRUE(UniformNear(21, 12, 1, 1, 0));
}

TEST_F(BitmapFontTest, FourBytePixelsDrawTheSame) {
    BitmapFont* font = fonts.Acquire("block4.fnt");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->Page(0)->GetFormat(), D3DFMT_A8R8G8B8);
    EXPECT_EQ(fonts.Acquire("block.fnt")->Page(0)->GetFormat(), D3DFMT_A4R4G4B4);
    Draw(font, 10, 10, 1, 0xFF00FF00u, 0, "AB");
    EXPECT_TRUE(UniformNear(10, 11, 4, 6, 0x00FF00));
    EXPECT_TRUE(UniformNear(17, 14, 2, 3, 0x00FF00));
    EXPECT_TRUE(UniformNear(14, 12, 1, 1, 0));
}

TEST_F(BitmapFontTest, RingWrapsWithDiscard) {
    BitmapFont* font = fonts.Acquire("block.fnt");
    ASSERT_NE(font, nullptr);
    VertexRing& ring = fonts.Ring();
    ASSERT_NE(ring.Buffer(), nullptr);
    EXPECT_EQ(ring.Capacity(), 600u);

    // Text only: 6 vertices a glyph.
    Draw(font, 0, 0, 1, 0xFFFFFFFFu, 0, "BBBBB");
    EXPECT_EQ(ring.Next(), 30u);
    // Text and shadow: 12 a glyph; 50 fill the ring to 600 (after the 30
    // above, the 48th does not fit and restarts at 0), and all of them draw.
    const std::string sixty(60, 'B');
    Draw(font, 0, 100, 1, 0xFFFFFFFFu, 0xFF0000FFu, sixty.c_str());
    EXPECT_EQ(ring.Next(), 13u * 12u);
    for (int i = 0; i < 60; ++i) {
        EXPECT_TRUE(UniformNear(i * 4 + 1, 104, 1, 1, 0xFFFFFF)) << i;
        EXPECT_TRUE(UniformNear(i * 4 + 3, 105, 1, 1, 0x0000FF)) << i;
    }
    // A request beyond the capacity fails: the pen would not move.
    uint32_t first = 99;
    EXPECT_EQ(ring.LockRing(601, first), nullptr);
    EXPECT_EQ(first, 0u);
}

TEST_F(BitmapFontTest, CacheSharesByNameIgnoringCase) {
    BitmapFont* a = fonts.Acquire("block.fnt");
    BitmapFont* b = fonts.Acquire("BLOCK.FNT");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(fonts.ReferenceCount(a), 2);
    EXPECT_EQ(fonts.Count(), 1);
    EXPECT_FALSE(fonts.Release(a));
    EXPECT_EQ(fonts.Count(), 1);
    EXPECT_FALSE(fonts.Release(b));
    EXPECT_EQ(fonts.Count(), 0);
    EXPECT_TRUE(fonts.Release(a));  // no longer held
}

TEST_F(BitmapFontTest, RefusedFiles) {
    std::vector<uint8_t> bad = EncodeFontFile(BlockFont());
    bad[4 + 4 * 'C'] = 7;  // map entry 7 of 4 glyphs
    WriteFile("badmap.fnt", bad);
    WriteFile("short.fnt", std::string("IFG0abc"));
    std::vector<uint8_t> noPixels = EncodeFontFile(BlockFont());
    noPixels.resize(noPixels.size() - 100);
    WriteFile("nopixels.fnt", noPixels);

    for (const char* name : {"", "missing.fnt", "badmap.fnt", "short.fnt", "nopixels.fnt"}) {
        EXPECT_EQ(fonts.Acquire(name), nullptr) << name;
    }
    EXPECT_EQ(fonts.Count(), 0);

    BitmapFont font;
    EXPECT_EQ(font.LoadFont("badmap.fnt", &fonts.Ring(), &display), 1);
    EXPECT_EQ(font.LastFileError(), FontFileError::BadMapEntry);
    EXPECT_EQ(font.GlyphCount(), 0);
    // Without a display only the layout is loaded.
    EXPECT_EQ(font.LoadFont("block.fnt", &fonts.Ring(), nullptr), 0);
    EXPECT_EQ(font.GlyphCount(), 4);
    EXPECT_EQ(font.PageCount(), 0);
}

// A font of one 16384 x 16384 page holds 256 MiB of pixels: over the font
// limit, so it is refused by its size before its bytes are read. The file is
// sparse, so making it costs the test nothing.
TEST_F(BitmapFontTest, FontFilesOverTheLimitAreRefusedUnread) {
    std::vector<uint8_t> bytes = EncodeFontFile(BlockFont());
    const size_t pageSize = bytes.size() - 16 * 16;
    const int32_t side = 16384;
    std::memcpy(&bytes[pageSize - 8], &side, 4);
    std::memcpy(&bytes[pageSize - 4], &side, 4);
    bytes.resize(pageSize);
    WriteFile("huge.fnt", bytes);
    ASSERT_EQ(truncate((dir / "huge.fnt").c_str(), off_t(pageSize) + off_t(side) * side), 0);

    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    BitmapFont font;
    EXPECT_EQ(font.LoadFont("huge.fnt", &fonts.Ring(), &display), 1);
    EXPECT_EQ(FileSystem::LastFailure().error, FileError::TooLarge);
    EXPECT_EQ(FileSystem::LastFailure().limit, kMaxFontFileSize);
    EXPECT_EQ(fonts.Acquire("huge.fnt"), nullptr);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024);  // kilobytes
}

TEST_F(BitmapFontTest, PagesComeBackAfterAModeChange) {
    BitmapFont* font = fonts.Acquire("block.fnt");
    BitmapFont* doomed = fonts.Acquire("block4.fnt");
    ASSERT_TRUE(font && doomed);
    // The second font's file disappears before the reset: it is dropped from
    // the cache, its holder's pointer stays valid and draws nothing.
    std::remove((dir / "block4.fnt").c_str());
    ASSERT_EQ(SetMode(kWidth, kHeight), 0);  // same size: still a reset
    EXPECT_EQ(fonts.Count(), 1);
    EXPECT_EQ(font->PageCount(), 1);
    ASSERT_NE(font->Page(0)->DeviceTexture(), nullptr);
    EXPECT_EQ(doomed->PageCount(), 0);
    EXPECT_EQ(doomed->GlyphCount(), 4);
    EXPECT_NE(fonts.Ring().Buffer(), nullptr);

    Draw(font, 10, 10, 1, 0xFFFFFFFFu, 0, "A");
    EXPECT_TRUE(UniformNear(10, 11, 4, 6, 0xFFFFFF));
    Draw(doomed, 10, 10, 1, 0xFFFFFFFFu, 0, "A");
    EXPECT_TRUE(UniformNear(11, 12, 1, 1, 0));

    EXPECT_EQ(fonts.ReferenceCount(doomed), 1);
    EXPECT_FALSE(fonts.Release(doomed));  // freed by its last holder
    EXPECT_EQ(fonts.ReferenceCount(doomed), 0);
}

// A two-page font whose first page cannot be made again after a reset keeps
// no page at all: drawing a glyph of its second page reads no page list cut
// short, and draws nothing.
TEST_F(BitmapFontTest, APartlyReloadedFontKeepsNoPages) {
    FontData twoPages = BlockFont(false);
    twoPages.pages.push_back(twoPages.pages[0]);
    twoPages.glyphs[1].page = 1;  // B
    WriteFile("two.fnt", EncodeFontFile(twoPages));
    BitmapFont* font = fonts.Acquire("two.fnt");
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(font->PageCount(), 2);

    // Page 0 grows past what any device makes; page 1 stays as it was.
    FontData broken = twoPages;
    broken.pages[0].width = 1 << 20;
    broken.pages[0].height = 1;
    broken.pages[0].pixels.assign(size_t(1) << 20, 0);
    WriteFile("two.fnt", EncodeFontFile(broken));
    ASSERT_EQ(SetMode(kWidth, kHeight), 0);
    EXPECT_EQ(font->PageCount(), 0);

    Draw(font, 10, 10, 1, 0xFFFFFFFFu, 0, "AB");
    EXPECT_TRUE(UniformNear(0, 0, 40, 30, 0));
    fonts.Release(font);
}

}  // namespace
}  // namespace corvale::test
