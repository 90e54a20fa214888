// Bitmap font files from arbitrary bytes: a file either is refused or loads
// into a layout whose every index stays inside its arrays, whose pages stay
// within the font limits and convert to texels, and which writes back to the
// same bytes it was read from.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fonts/font_file.h"

using namespace corvale;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FontData font;
    if (ParseFontFile(data, size, font, true) != FontFileError::None) return 0;

    for (int32_t entry : font.charMap) {
        if (entry < -1 || entry >= static_cast<int32_t>(font.glyphs.size())) std::abort();
    }
    for (const Glyph& glyph : font.glyphs) {
        if (glyph.page < 0 || glyph.page >= static_cast<int32_t>(font.pages.size())) std::abort();
    }
    // Never more pages, or pixels, than a font can use.
    if (font.pages.size() > static_cast<size_t>(kMaxFontPages)) std::abort();
    int64_t pixels = 0;
    for (const FontPage& page : font.pages) {
        if (page.width > kMaxFontPageSide || page.height > kMaxFontPageSide) std::abort();
        pixels += int64_t{page.width} * page.height;
    }
    if (pixels > kMaxFontPagePixels) std::abort();
    const size_t bpp = font.fourBytePixels ? 4 : 1;
    for (const FontPage& page : font.pages) {
        if (page.pixels.size() != size_t(page.width) * size_t(page.height) * bpp) std::abort();
        const int32_t pitch = page.width * (font.fourBytePixels ? 4 : 2);
        std::vector<uint8_t> texels(size_t(pitch) * size_t(page.height));
        WritePageTexels(page, font.fourBytePixels, texels.data(), pitch);
    }

    // What was read writes back to the same leading bytes (a non-zero pixel
    // format word is written as 1, so compare the layout before it).
    const std::vector<uint8_t> again = EncodeFontFile(font);
    const size_t layout = kFontHeaderBytes + kFontGlyphBytes * font.glyphs.size();
    if (again.size() < layout || size < layout) std::abort();
    for (size_t i = 0; i < layout; ++i) {
        if (again[i] != data[i]) std::abort();
    }
    FontData back;
    if (ParseFontFile(again.data(), again.size(), back, true) != FontFileError::None) std::abort();
    return 0;
}
