// The bitmap font file ("IFG0"): character map, glyph placement and pages.
//
// Layout, all integers 32-bit signed little-endian: the signature "IFG0"; 256
// character-map entries (glyph index per text byte, -1 for none); the glyph
// count N; the line height; N glyph records of eight integers (u, v, width,
// height, advance, page, xOffset, yOffset); the pixel format (0: one opacity
// byte per pixel, anything else: four bytes B, G, R, A); the page count P; P
// pages, each its width, its height and then its rows from the top down.
//
// Font files are outside input. ParseFontFile accepts a file only when every
// count and size fits in the bytes it holds and every index stays inside its
// array, so nothing read from a file decides an allocation or an index
// unchecked. The pages are held to what a font can use (kMaxFontPages,
// kMaxFontPagePixels, kMaxFontPageSide) before anything is made for them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvale {

inline constexpr uint32_t kFontSignature = 0x30474649;  // "IFG0" read little-endian
inline constexpr size_t kFontHeaderBytes = 1036;        // up to the first glyph record
inline constexpr size_t kFontGlyphBytes = 32;
// The largest font file read: four pages of 2048 x 2048 four-byte pixels.
// Fonts made for the screen use a small fraction of that.
inline constexpr uint32_t kMaxFontFileSize = 64u << 20;
// Text draws at most 256 glyphs, one for each byte value, so no more pages
// can ever be shown.
inline constexpr int32_t kMaxFontPages = 256;
// All pages together: four 2048 x 2048 pages, the pixels of the largest
// font file of four-byte pixels.
inline constexpr int64_t kMaxFontPagePixels = int64_t{4} * 2048 * 2048;
// A page is one texture: no side longer than the largest picture's.
inline constexpr int32_t kMaxFontPageSide = 16384;

// One glyph as the program keeps it.
struct Glyph {
    int32_t page = 0;
    int32_t u = 0;  // left pixel column in the page
    int32_t v = 0;  // top pixel row in the page
    int32_t width = 0;
    int32_t height = 0;
    int32_t xOffset = 0;  // from the pen to the left edge
    int32_t yOffset = 0;  // from the pen to the top edge
    int32_t advance = 0;  // pen step is advance + 1 pixels
};

// A page's pixels: width * height pixels, top row first, one byte (opacity) or
// four bytes (B, G, R, A) each.
struct FontPage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
};

// A whole font file.
struct FontData {
    std::array<int32_t, 256> charMap;
    int32_t lineHeight = 0;
    std::vector<Glyph> glyphs;
    bool fourBytePixels = false;
    std::vector<FontPage> pages;
};

enum class FontFileError {
    None,
    BadSignature,   // not "IFG0"
    Truncated,      // the file ends before what its counts and sizes promise
    BadGlyphCount,  // negative
    BadMapEntry,    // an entry below -1 or at or above the glyph count
    BadPageCount,   // negative
    BadPageSize,    // a page of width or height 0 or less
    BadGlyphPage,   // a glyph's page outside 0 .. P - 1
    TooManyPages,   // more than kMaxFontPages
    PageTooLarge,   // a side over kMaxFontPageSide
    PagesTooLarge,  // more than kMaxFontPagePixels in all
};

const char* FontFileErrorText(FontFileError error);

// Reads a whole font file. With `withPages` false the page pixels are checked
// but not copied (the layout is all a caller may need).
FontFileError ParseFontFile(const uint8_t* data, size_t size, FontData& font, bool withPages);

// The bytes of a font file holding `font` (used by the font maker and tests).
// Pages must hold width * height * (1 or 4) bytes.
std::vector<uint8_t> EncodeFontFile(const FontData& font);

// Writes page `page` into texture memory: one-byte pixels as 16-bit A4R4G4B4
// texels (byte << 8) | 0x0FFF (white, the byte's upper four bits as alpha),
// four-byte pixels copied as A8R8G8B8. Row r starts at bits + r * pitch.
void WritePageTexels(const FontPage& page, bool fourBytePixels, uint8_t* bits, int32_t pitch);

}  // namespace corvale
