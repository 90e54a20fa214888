// Small bitmap fonts made in the test: solid blocks of known sizes, so that
// where the pen puts each glyph can be read back from pixels exactly.
#pragma once

#include <cstdint>
#include <vector>

#include "fonts/font_file.h"

namespace corvale {

// A font with one page of `pageWidth` x `pageHeight`. Glyph 'A' is a solid
// 4 x 6 block, 'B' a solid 2 x 3 block, ' ' an empty glyph with advance 5,
// 'Z' a glyph with advance 0; every other byte has no glyph. Line height 8.
inline FontData BlockFont(bool fourBytePixels = false, int32_t pageWidth = 16,
                          int32_t pageHeight = 16) {
    FontData font;
    font.charMap.fill(-1);
    font.lineHeight = 8;
    font.fourBytePixels = fourBytePixels;
    //           page u  v  w  h  xOff yOff advance
    font.glyphs = {{0, 1, 1, 4, 6, 0, 1, 5},   // A
                   {0, 7, 1, 2, 3, 1, 4, 3},   // B
                   {0, 0, 0, 0, 0, 0, 0, 5},   // space
                   {0, 1, 1, 4, 6, 0, 0, 0}};  // Z: advance 0
    font.charMap['A'] = 0;
    font.charMap['B'] = 1;
    font.charMap[' '] = 2;
    font.charMap['Z'] = 3;
    FontPage page;
    page.width = pageWidth;
    page.height = pageHeight;
    const size_t bpp = fourBytePixels ? 4 : 1;
    page.pixels.assign(size_t(pageWidth) * pageHeight * bpp, 0);
    auto fill = [&](int u, int v, int w, int h) {
        for (int y = v; y < v + h; ++y) {
            for (int x = u; x < u + w; ++x) {
                uint8_t* p = &page.pixels[(size_t(y) * pageWidth + x) * bpp];
                if (fourBytePixels) {
                    p[0] = p[1] = p[2] = p[3] = 255;
                } else {
                    p[0] = 255;
                }
            }
        }
    };
    fill(1, 1, 4, 6);
    fill(7, 1, 2, 3);
    font.pages.push_back(page);
    return font;
}

}  // namespace corvale
