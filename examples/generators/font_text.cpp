/*
 * Loads a bitmap font and measures or draws a line of text with it. LoadFontFile fills the
 * FontData that the other two functions read. MeasureText and DrawText walk the bytes of the text
 * with the same glyph lookup and the same pen step, so a measured width matches what is drawn; a
 * change to one walk has to be made in the other.
 */
#include "font_text.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

namespace corvale {

namespace {

// Null for a byte with no glyph or a glyph of zero advance; callers skip it without moving the
// pen.
const Glyph* GlyphOf(const FontData& font, unsigned char byte) {
    const int index = font.charMap[byte];
    if (index < 0 || index >= static_cast<int>(font.glyphs.size())) return nullptr;
    const Glyph& glyph = font.glyphs[index];
    return glyph.advance == 0 ? nullptr : &glyph;
}

// Four-byte pixels hold opacity in their last byte, one-byte pixels are opacity themselves.
float Opacity(const FontData& font, const FontPage& page, int x, int y) {
    const size_t at = static_cast<size_t>(y) * page.width + x;
    if (font.fourBytePixels) return page.pixels[at * 4 + 3] / 255.0f;
    return page.pixels[at] / 255.0f;
}

}  // namespace

bool LoadFontFile(const std::string& path, FontData& font, std::string& error) {
    std::ifstream stream(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(stream)), {});
    // A failed open sets the fail bit without end-of-file. An empty file gets through and is left
    // to ParseFontFile.
    if (!stream && !stream.eof()) {
        error = "cannot read " + path;
        return false;
    }
    const FontFileError result = ParseFontFile(bytes.data(), bytes.size(), font, true);
    if (result != FontFileError::None) {
        error = path + ": " + FontFileErrorText(result);
        return false;
    }
    return true;
}

TextExtent MeasureText(const FontData& font, const std::string& text) {
    TextExtent extent;
    bool first = true;
    for (unsigned char byte : text) {
        const Glyph* glyph = GlyphOf(font, byte);
        if (glyph == nullptr) continue;
        // Glyphs without height, such as a blank, widen the text but do not touch top or bottom.
        if (glyph->height > 0) {
            extent.top = first ? glyph->yOffset : std::min(extent.top, glyph->yOffset);
            extent.bottom = first ? glyph->yOffset + glyph->height
                                  : std::max(extent.bottom, glyph->yOffset + glyph->height);
            first = false;
        }
        extent.width += glyph->advance + 1;
    }
    return extent;
}

void DrawText(const FontData& font, const std::string& text, int x, int y, Plane& coverage) {
    int pen = x;
    for (unsigned char byte : text) {
        const Glyph* glyph = GlyphOf(font, byte);
        if (glyph == nullptr) continue;
        const FontPage& page = font.pages[glyph->page];
        for (int gy = 0; gy < glyph->height; ++gy) {
            for (int gx = 0; gx < glyph->width; ++gx) {
                const int px = pen + glyph->xOffset + gx, py = y + glyph->yOffset + gy;
                const int sx = glyph->u + gx, sy = glyph->v + gy;
                // Pixels off the plane or off the font page are dropped one by one, so text may
                // hang over an edge.
                if (px < 0 || py < 0 || px >= coverage.width || py >= coverage.height || sx < 0 ||
                    sy < 0 || sx >= page.width || sy >= page.height) {
                    continue;
                }
                float& cell = coverage.At(px, py);
                cell = std::min(1.0f, cell + Opacity(font, page, sx, sy));
            }
        }
        pen += glyph->advance + 1;
    }
}

}  // namespace corvale
