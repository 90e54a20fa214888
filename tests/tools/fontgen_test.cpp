// The font maker: options, rendering, packing and the file it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "effects/effects_fixture.h"
#include "fontgen/font_generator.h"
#include "fontgen/fontgen_command.h"
#include "fonts/bitmap_font.h"
#include "fonts/font_cache.h"
#include "fonts/font_file.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace corvale {
namespace {

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

FontGenOptions Options(int size, bool fourBytes = false) {
    FontGenOptions options;
    options.fontPath = kDejaVu;
    options.pixelSize = size;
    options.fourBytePixels = fourBytes;
    return options;
}

// Whether two placed glyphs' rectangles, grown by `pad` on the right and
// bottom, overlap on the same page.
bool Overlap(const Glyph& a, const Glyph& b, int pad) {
    if (a.page != b.page || a.width == 0 || b.width == 0 || a.height == 0 || b.height == 0) {
        return false;
    }
    return a.u < b.u + b.width + pad && b.u < a.u + a.width + pad && a.v < b.v + b.height + pad &&
           b.v < a.v + a.height + pad;
}

TEST(FontGen, CharacterSets) {
    std::bitset<256> set;
    ASSERT_TRUE(ParseCharacterSet("65-67,0x61,200", set));
    EXPECT_EQ(set.count(), 5u);
    EXPECT_TRUE(set.test('A') && set.test('C') && set.test('a') && set.test(200));
    for (const char* bad : {"", "300", "66-65", "a-z", "1,,2", "-4", "10-"}) {
        EXPECT_FALSE(ParseCharacterSet(bad, set)) << bad;
    }
    const std::bitset<256> def = DefaultCharacterSet();
    EXPECT_EQ(def.count(), 95u + 96u);
    EXPECT_TRUE(def.test(' ') && def.test('~') && def.test(0xE9) && !def.test(127) &&
                !def.test(10));
}

TEST(FontGen, CommandLine) {
    FontGenCommand command;
    std::string error;
    ASSERT_TRUE(ParseFontGenArguments({"--size", "24", "--bytes", "4", "--page", "128x64",
                                       "--padding", "2", "--chars", "32-90", "in.ttf", "out.fnt"},
                                      command, error))
        << error;
    EXPECT_EQ(command.options.fontPath, "in.ttf");
    EXPECT_EQ(command.outputPath, "out.fnt");
    EXPECT_EQ(command.options.pixelSize, 24);
    EXPECT_TRUE(command.options.fourBytePixels);
    EXPECT_EQ(command.options.pageWidth, 128);
    EXPECT_EQ(command.options.pageHeight, 64);
    EXPECT_EQ(command.options.padding, 2);
    EXPECT_EQ(command.options.characters.count(), 59u);

    ASSERT_TRUE(ParseFontGenArguments({"--page", "512", "a", "b"}, command, error));
    EXPECT_EQ(command.options.pageHeight, 512);

    const std::vector<std::vector<std::string>> bad = {{"only-one"},
                                                       {"a", "b", "c"},
                                                       {"--bytes", "2", "a", "b"},
                                                       {"--size"},
                                                       {"--frobnicate", "1", "a", "b"},
                                                       {"--page", "12y", "a", "b"}};
    for (const auto& args : bad) {
        EXPECT_FALSE(ParseFontGenArguments(args, command, error)) << args[0];
        EXPECT_EQ(RunFontGen(args), 2);
    }
}

TEST(FontGen, RendersPacksAndRoundTrips) {
    for (bool fourBytes : {false, true}) {
        FontGenOptions options = Options(20, fourBytes);
        options.pageWidth = options.pageHeight = 128;  // small pages: several of them
        options.padding = 2;
        FontData font;
        std::string error;
        ASSERT_TRUE(MakeFont(options, font, error)) << error;
        EXPECT_GT(font.pages.size(), 1u);
        EXPECT_GE(font.lineHeight, 20);

        // Every byte of the set has a glyph; others have none.
        for (int b = 0; b < 256; ++b) {
            EXPECT_EQ(font.charMap[b] >= 0, options.characters.test(b)) << b;
        }
        const Glyph& space = font.glyphs[font.charMap[' ']];
        EXPECT_GT(space.advance, 0);
        EXPECT_EQ(space.width, 0);

        // Glyphs lie inside their pages, padded, without overlapping.
        for (size_t i = 0; i < font.glyphs.size(); ++i) {
            const Glyph& g = font.glyphs[i];
            ASSERT_LT(g.page, static_cast<int>(font.pages.size()));
            if (g.width == 0) continue;
            EXPECT_GE(g.u, 2);
            EXPECT_GE(g.v, 2);
            EXPECT_LE(g.u + g.width + 2, 128);
            EXPECT_LE(g.v + g.height + 2, 128);
            for (size_t j = i + 1; j < font.glyphs.size(); ++j) {
                EXPECT_FALSE(Overlap(g, font.glyphs[j], 2)) << i << " " << j;
            }
        }

        // 'I' is a solid bar: fully opaque in its middle, antialiased somewhere
        // in the whole set, and the top of 'I' sits near the ascender line.
        const Glyph& bar = font.glyphs[font.charMap['I']];
        const FontPage& page = font.pages[bar.page];
        const size_t bpp = fourBytes ? 4 : 1;
        const size_t middle =
            (size_t(bar.v + bar.height / 2) * page.width + bar.u + bar.width / 2) * bpp;
        EXPECT_EQ(page.pixels[middle + (fourBytes ? 3 : 0)], 255);
        if (fourBytes) {
            EXPECT_EQ(page.pixels[middle], 255);  // white
        }
        EXPECT_GT(bar.yOffset, 0);
        EXPECT_LT(bar.yOffset, 8);
        bool partial = false;
        for (size_t i = fourBytes ? 3 : 0; i < page.pixels.size(); i += bpp) {
            partial |= page.pixels[i] > 0 && page.pixels[i] < 255;
        }
        EXPECT_TRUE(partial) << "antialiased";

        // What is written reads back identically.
        const std::vector<uint8_t> bytes = EncodeFontFile(font);
        FontData back;
        ASSERT_EQ(ParseFontFile(bytes.data(), bytes.size(), back, true), FontFileError::None);
        EXPECT_EQ(back.charMap, font.charMap);
        EXPECT_EQ(back.glyphs.size(), font.glyphs.size());
        EXPECT_EQ(back.fourBytePixels, fourBytes);
        ASSERT_EQ(back.pages.size(), font.pages.size());
        EXPECT_EQ(back.pages[0].pixels, font.pages[0].pixels);
    }
}

TEST(FontGen, SharedGlyphsAndMissingCharacters) {
    FontGenOptions options = Options(12);
    ASSERT_TRUE(ParseCharacterSet("1-8,65,97", options.characters));
    FontData font;
    std::string error;
    ASSERT_TRUE(MakeFont(options, font, error)) << error;
    // Control bytes have no character in the typeface: no glyph.
    EXPECT_EQ(font.charMap[1], -1);
    EXPECT_GE(font.charMap['A'], 0);
    EXPECT_GE(font.charMap['a'], 0);
    EXPECT_NE(font.charMap['A'], font.charMap['a']);
    EXPECT_EQ(font.pages.size(), 1u);
}

// Windows-1252 text: bytes 128 to 159 are the euro, the dashes and the
// quotes, and the default set takes them in; Latin-1 keeps them out.
TEST(FontGen, CodePages) {
    const struct {
        uint8_t byte;
        uint32_t latin1, cp1252;
    } cases[] = {{'A', 'A', 'A'},      {0x80, 0x80, 0x20AC}, {0x96, 0x96, 0x2013},
                 {0x93, 0x93, 0x201C}, {0x81, 0x81, 0},      {0xE9, 0xE9, 0xE9}};
    for (const auto& c : cases) {
        EXPECT_EQ(CodePageCharacter(CodePage::Latin1, c.byte), c.latin1) << int(c.byte);
        EXPECT_EQ(CodePageCharacter(CodePage::Cp1252, c.byte), c.cp1252) << int(c.byte);
    }
    EXPECT_EQ(DefaultCharacterSet(CodePage::Cp1252).count(), 95u + 96u + 27u);

    FontGenCommand command;
    std::string error;
    ASSERT_TRUE(ParseFontGenArguments({"--codepage", "CP1252", kDejaVu, "out.fnt"}, command, error))
        << error;
    FontData font;
    ASSERT_TRUE(MakeFont(command.options, font, error)) << error;
    for (const uint8_t byte : {0x80, 0x96, 0x97, 0x93, 0x94})
        EXPECT_GE(font.charMap[byte], 0) << int(byte);
    EXPECT_EQ(font.charMap[0x81], -1);

    ASSERT_TRUE(ParseFontGenArguments({kDejaVu, "out.fnt"}, command, error));
    ASSERT_TRUE(MakeFont(command.options, font, error)) << error;
    EXPECT_EQ(font.charMap[0x80], -1);
    EXPECT_FALSE(ParseFontGenArguments({"--codepage", "koi8", kDejaVu, "out.fnt"}, command, error));
}

// The player adds a pixel after each glyph: the file's advance is the
// typeface's own minus that pixel, so the pen lands where the typeface says.
TEST(FontGen, AdvancesLeaveRoomForThePlayersPixel) {
    FontData font;
    std::string error;
    ASSERT_TRUE(MakeFont(Options(20), font, error)) << error;
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(library, kDejaVu, 0, &face), 0);
    FT_Set_Pixel_Sizes(face, 0, 20);
    for (const char c : std::string("Hil W.")) {
        ASSERT_EQ(FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_RENDER), 0);
        const int typeface = static_cast<int>((face->glyph->advance.x + 32) >> 6);
        EXPECT_EQ(font.glyphs[font.charMap[static_cast<uint8_t>(c)]].advance + 1, typeface) << c;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

// The command line as the player's: --help and --version on stdout with
// status 0, an unknown option named with status 2; a font without any glyph
// of the set is made but warned about.
TEST(FontGen, CommandLineHabits) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(RunFontGen({"--help"}), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("usage: fontgen"), std::string::npos);
    testing::internal::CaptureStdout();
    EXPECT_EQ(RunFontGen({"--version"}), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("fontgen ", 0), 0u);
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunFontGen({"--frobnicate", "1", "a", "b"}), 2);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("unknown option --frobnicate"),
              std::string::npos);

    const std::string path = testing::TempDir() + "fontgen_empty.fnt";
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunFontGen({"--chars", "1-8", kDejaVu, path}), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("has no glyph for any of the chosen"),
              std::string::npos);
    std::remove(path.c_str());
}

TEST(FontGen, Failures) {
    FontData font;
    std::string error;
    FontGenOptions missing = Options(16);
    missing.fontPath = "/nonexistent/font.ttf";
    EXPECT_FALSE(MakeFont(missing, font, error));
    EXPECT_NE(error.find("cannot read"), std::string::npos);

    FontGenOptions tiny = Options(40);
    tiny.pageWidth = tiny.pageHeight = 16;
    EXPECT_FALSE(MakeFont(tiny, font, error));
    EXPECT_NE(error.find("does not fit"), std::string::npos);

    FontGenOptions zero = Options(0);
    EXPECT_FALSE(MakeFont(zero, font, error));

    EXPECT_EQ(RunFontGen({kDejaVu, "/nonexistent/dir/out.fnt"}), 1);
}

// The file is written, and stdout says what it holds: the line height, the
// glyphs and the pages, as the file has them.
TEST(FontGen, WritesTheFileAndSaysWhatItHolds) {
    const std::string path = testing::TempDir() + "fontgen_test.fnt";
    testing::internal::CaptureStdout();
    ASSERT_EQ(RunFontGen({"--size", "14", "--page", "128x64", kDejaVu, path}), 0);
    const std::string said = testing::internal::GetCapturedStdout();
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    FontData font;
    EXPECT_EQ(ParseFontFile(bytes.data(), bytes.size(), font, false), FontFileError::None);
    EXPECT_FALSE(font.fourBytePixels);
    ASSERT_GT(font.pages.size(), 1u);
    const std::string expected =
        "fontgen: wrote " + path + ": line height " + std::to_string(font.lineHeight) + " px, " +
        std::to_string(font.glyphs.size()) + " glyphs on " + std::to_string(font.pages.size()) +
        " pages of 128x64 (1 byte a pixel)\n";
    EXPECT_EQ(said, expected);
    std::remove(path.c_str());
}

// A font made by fontgen, drawn on the headless display.
class FontGenRenderTest : public test::EffectsFixture {
protected:
    void SetUp() override {
        test::EffectsFixture::SetUp();
        FontData data;
        std::string error;
        ASSERT_TRUE(MakeFont(Options(20), data, error)) << error;
        ASSERT_TRUE(SaveFontFile(data, dir / "dejavu20.fnt", error)) << error;
        font = script.Fonts()->Acquire("dejavu20.fnt");
        ASSERT_NE(font, nullptr);
    }
    // The frame after drawing each (x, y, text) over black, text white and
    // shadow `shadow`.
    std::vector<uint32_t> Frame(const std::vector<std::tuple<float, float, const char*>>& texts,
                                uint32_t colour = 0xFFFFFFFFu, uint32_t shadow = 0) {
        BeginFrame(0xFF000000u);
        for (const auto& [x, y, text] : texts) {
            font->DrawText(context, x, y, 1, 1, colour, shadow, text);
        }
        EndFrame();
        return pixels;
    }
    static int Lit(const std::vector<uint32_t>& image) {
        int count = 0;
        for (uint32_t p : image) count += (p & 0xFF) > 0;
        return count;
    }
    BitmapFont* font = nullptr;
};

TEST_F(FontGenRenderTest, PenLineFeedAndShadow) {
    const Glyph* h = font->GlyphFor('H');
    ASSERT_NE(h, nullptr);
    const float step = static_cast<float>(h->advance + 1);
    const std::vector<uint32_t> one = Frame({{20, 20, "H"}});
    ASSERT_GT(Lit(one), 20);
    // The glyph's box lies at pen + (xOffset, yOffset).
    int left = kWidth, top = kHeight, right = -1, bottom = -1;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            if ((one[size_t(y) * kWidth + x] & 0xFF) < 32) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    // (Its outermost columns and rows may hold only faint antialiasing.)
    EXPECT_NEAR(left, 20 + h->xOffset, 1);
    EXPECT_NEAR(top, 20 + h->yOffset, 1);
    EXPECT_NEAR(right, 20 + h->xOffset + h->width - 1, 1);
    EXPECT_NEAR(bottom, 20 + h->yOffset + h->height - 1, 1);

    // The pen advances advance + 1 per glyph.
    EXPECT_EQ(Frame({{20, 20, "HH"}}), Frame({{20, 20, "H"}, {20 + step, 20, "H"}}));
    // A line feed goes back to x, line height + 1 lower.
    const float line = static_cast<float>(font->LineHeight() + 1);
    EXPECT_EQ(Frame({{20, 20, "H\nH"}}), Frame({{20, 20, "H"}, {20, 20 + line, "H"}}));
    // The shadow is the text one pixel right and down.
    EXPECT_EQ(Frame({{20, 20, "H"}}, 0x00FFFFFFu, 0xFFFFFFFFu), Frame({{21, 21, "H"}}));
    // Text over shadow: the text's own pixels are unchanged by a black shadow.
    const std::vector<uint32_t> shadowed = Frame({{20, 20, "H"}}, 0xFFFFFFFFu, 0xFF000000u);
    for (size_t i = 0; i < one.size(); ++i) {
        if ((one[i] & 0xFF) == 255) {
            ASSERT_EQ(shadowed[i] & 0xFF, 255u) << i;
        }
    }
}

}  // namespace
}  // namespace corvale
