// Bitmap font files: round trip, texel conversion and refusal of every
// malformed layout before anything is allocated or indexed from it.
#include "fonts/font_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "fonts/font_fixture.h"

namespace corvale {
namespace {

// Overwrites four bytes in place and never grows the vector, so `offset + 4` must not pass its
// end. The malformed cases use it to change one header, glyph or page field and leave the rest of
// the file valid.
void PutInt(std::vector<uint8_t>& bytes, size_t offset, int32_t value) {
    std::memcpy(&bytes[offset], &value, 4);  // the test machine is little-endian
}

// Start of the page section: the fixed header, then 32 bytes for each glyph, so 128 bytes past the
// header for the four glyphs of BlockFont. From here the pixel-size flag is at +0, the page count
// at +4, and the first page's width and height at +8 and +12.
size_t PagesOffset(const FontData& font) {
    return kFontHeaderBytes + 32 * font.glyphs.size();
}

TEST(FontFile, RoundTrip) {
    for (bool four : {false, true}) {
        const FontData font = BlockFont(four);
        const std::vector<uint8_t> bytes = EncodeFontFile(font);
        // The first 8 bytes are the flag and the page count, the next 8 the page's width and
        // height. With 16 x 16 pixels that makes 272 bytes after the glyphs for one-byte pixels
        // and 1040 for four-byte ones.
        EXPECT_EQ(bytes.size(), PagesOffset(font) + 8 + 8 + 16 * 16 * (four ? 4 : 1));
        FontData back;
        ASSERT_EQ(ParseFontFile(bytes.data(), bytes.size(), back, true), FontFileError::None);
        EXPECT_EQ(back.charMap, font.charMap);
        EXPECT_EQ(back.lineHeight, 8);
        ASSERT_EQ(back.glyphs.size(), 4u);
        EXPECT_EQ(back.glyphs[1].u, 7);
        EXPECT_EQ(back.glyphs[1].xOffset, 1);
        EXPECT_EQ(back.glyphs[1].yOffset, 4);
        EXPECT_EQ(back.glyphs[1].advance, 3);
        EXPECT_EQ(back.fourBytePixels, four);
        EXPECT_EQ(back.pages[0].pixels, font.pages[0].pixels);

        // With the last argument false the page sizes are still read but the pixels are left out,
        // which is enough for a caller that only needs the layout.
        FontData layoutOnly;
        ASSERT_EQ(ParseFontFile(bytes.data(), bytes.size(), layoutOnly, false),
                  FontFileError::None);
        EXPECT_TRUE(layoutOnly.pages[0].pixels.empty());
        EXPECT_EQ(layoutOnly.pages[0].width, 16);
    }
}

TEST(FontFile, MalformedFilesAreRefused) {
    const FontData font = BlockFont();
    const std::vector<uint8_t> good = EncodeFontFile(font);
    const size_t pages = PagesOffset(font);
    struct Case {
        const char* name;
        // Edits a copy of the good file in place; it may also shorten it.
        std::function<void(std::vector<uint8_t>&)> damage;
        FontFileError error;
    };
    // Each case breaks one thing, so the expected error names the check that must catch it.
    // Several sit right at a bound: map entry 4 is the first past four glyphs, while -1 stays
    // legal as "no glyph". A height of 17 needs 272 pixel bytes where 256 are present, so it is
    // Truncated, not PageTooLarge. A count of 200 pages is within the page limit and fails only
    // for lack of bytes. A glyph's page number is at byte 20 of its 32-byte record.
    const std::vector<Case> cases = {
        {"signature", [](auto& b) { b[3] = '1'; }, FontFileError::BadSignature},
        {"empty", [](auto& b) { b.clear(); }, FontFileError::BadSignature},
        {"map cut short", [](auto& b) { b.resize(500); }, FontFileError::Truncated},
        {"no glyph count", [](auto& b) { b.resize(1030); }, FontFileError::Truncated},
        {"negative glyph count", [](auto& b) { PutInt(b, 1028, -1); },
         FontFileError::BadGlyphCount},
        {"glyph count beyond the file", [](auto& b) { PutInt(b, 1028, 0x7FFFFFFF); },
         FontFileError::Truncated},
        {"map entry at the glyph count", [](auto& b) { PutInt(b, 4 + 4 * 'C', 4); },
         FontFileError::BadMapEntry},
        {"map entry below -1", [](auto& b) { PutInt(b, 4 + 4 * 'C', -2); },
         FontFileError::BadMapEntry},
        {"no page section", [&](auto& b) { b.resize(pages); }, FontFileError::Truncated},
        {"negative page count", [&](auto& b) { PutInt(b, pages + 4, -3); },
         FontFileError::BadPageCount},
        {"page count beyond the file", [&](auto& b) { PutInt(b, pages + 4, 200); },
         FontFileError::Truncated},
        {"page count beyond any use", [&](auto& b) { PutInt(b, pages + 4, 0x40000000); },
         FontFileError::TooManyPages},
        {"zero page width", [&](auto& b) { PutInt(b, pages + 8, 0); }, FontFileError::BadPageSize},
        {"negative page height", [&](auto& b) { PutInt(b, pages + 12, -16); },
         FontFileError::BadPageSize},
        {"huge page", [&](auto& b) { PutInt(b, pages + 12, 0x7FFFFFFF); },
         FontFileError::PageTooLarge},
        {"page taller than the file", [&](auto& b) { PutInt(b, pages + 12, 17); },
         FontFileError::Truncated},
        {"last pixel missing", [](auto& b) { b.pop_back(); }, FontFileError::Truncated},
        {"four-byte pixels in a one-byte file", [&](auto& b) { PutInt(b, pages, 1); },
         FontFileError::Truncated},
        {"glyph on a missing page", [](auto& b) { PutInt(b, kFontHeaderBytes + 32 + 20, 1); },
         FontFileError::BadGlyphPage},
        {"glyph on a negative page", [](auto& b) { PutInt(b, kFontHeaderBytes + 20, -1); },
         FontFileError::BadGlyphPage},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        FontData out;
        // Stale glyphs put in beforehand: a refused file must leave the output empty, not merely
        // untouched.
        out.glyphs.resize(3);
        EXPECT_EQ(ParseFontFile(bytes.data(), bytes.size(), out, true), c.error) << c.name;
        EXPECT_TRUE(out.glyphs.empty() && out.pages.empty()) << c.name;
    }
    // Bytes after the last page are ignored.
    std::vector<uint8_t> longer = good;
    longer.resize(longer.size() + 10, 0xAB);
    FontData out;
    EXPECT_EQ(ParseFontFile(longer.data(), longer.size(), out, true), FontFileError::None);
}

// A font whose file has `pages` one-byte pages of the given sizes (the
// first glyph on the last page).
std::vector<uint8_t> FontWithPages(const std::vector<std::pair<int32_t, int32_t>>& sizes) {
    FontData font = BlockFont();
    // The glyphs keep page 0 from BlockFont, so `sizes` needs at least one entry for them to be
    // valid.
    font.pages.clear();
    for (const auto& [width, height] : sizes) {
        FontPage page;
        page.width = width;
        page.height = height;
        page.pixels.assign(size_t(width) * size_t(height), 0x80);
        font.pages.push_back(std::move(page));
    }
    return EncodeFontFile(font);
}

// Pages are held to what a font can show, from their sizes alone: the font
// of a million 1 x 1 pages is refused by its count, whatever the file holds.
TEST(FontFile, PagesAreHeldToWhatAFontCanUse) {
    using Sizes = std::vector<std::pair<int32_t, int32_t>>;
    struct Case {
        const char* name;
        Sizes pages;
        FontFileError error;
    };
    // Three separate limits, each tried at its last allowed value and just beyond: 256 pages, a
    // side of 16384, and 16,777,216 pixels over all pages together. The 65536 x 1 page has few
    // pixels and fails by its side alone; 4096 x 4096 plus 1 x 1 passes both other limits and
    // fails by the sum.
    const std::vector<Case> cases = {
        {"256 pages", Sizes(256, {1, 1}), FontFileError::None},
        {"257 pages", Sizes(257, {1, 1}), FontFileError::TooManyPages},
        {"a million pages", Sizes(1000000, {1, 1}), FontFileError::TooManyPages},
        {"a side of 16384", {{16384, 1}}, FontFileError::None},
        {"a side of 16385", {{1, 16385}}, FontFileError::PageTooLarge},
        {"65536 x 1", {{65536, 1}}, FontFileError::PageTooLarge},
        {"16,777,216 pixels", {{4096, 4096}}, FontFileError::None},
        {"one pixel more", {{4096, 4096}, {1, 1}}, FontFileError::PagesTooLarge},
        {"over the pixels before a later page is cut short",
         {{4096, 4096}, {2048, 2048}, {1, 1}},
         FontFileError::PagesTooLarge},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = FontWithPages(c.pages);
        // Only the last case has three pages. Its first two already total 20,971,520 pixels, so
        // the sum must be refused before the 100 missing bytes are noticed; otherwise the error
        // would be Truncated.
        if (c.pages.size() == 3) bytes.resize(bytes.size() - 100);
        FontData out;
        EXPECT_EQ(ParseFontFile(bytes.data(), bytes.size(), out, true), c.error) << c.name;
        EXPECT_EQ(out.pages.size(), c.error == FontFileError::None ? c.pages.size() : 0u) << c.name;
    }
}

TEST(FontFile, PageTexels) {
    FontPage page;
    page.width = 3;
    page.height = 2;
    page.pixels = {0x00, 0x80, 0xFF, 0x1F, 0xF0, 0x7E};
    std::vector<uint8_t> texels(2 * 8, 0xCD);  // pitch 8: two bytes of slack per row
    WritePageTexels(page, false, texels.data(), 8);
    // The high four bits of each byte become the alpha and the colour is always white. The low
    // bits are dropped, not rounded: 0x1F gives 0x1FFF and 0x7E gives 0x7FFF.
    const uint16_t expected[] = {0x0FFF, 0x8FFF, 0xFFFF, 0x1FFF, 0xFFFF, 0x7FFF};
    for (int i = 0; i < 6; ++i) {
        uint16_t t;
        // Rows start 8 bytes apart and texels 2, so i = 4 (second row, second column) is read at
        // byte 10.
        std::memcpy(&t, &texels[(i / 3) * 8 + (i % 3) * 2], 2);
        EXPECT_EQ(t, expected[i]) << i;
    }
    EXPECT_EQ(texels[6], 0xCD);  // slack untouched

    // Four-byte pixels are copied with their bytes in the same order. The source rows are packed 4
    // bytes apart but land 12 apart, so the second pixel must appear at byte 12, not 4.
    FontPage colour;
    colour.width = 1;
    colour.height = 2;
    colour.pixels = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<uint8_t> out(2 * 12, 0);
    WritePageTexels(colour, true, out.data(), 12);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 4),
              (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 12, out.begin() + 16),
              (std::vector<uint8_t>{5, 6, 7, 8}));
}

}  // namespace
}  // namespace corvale
