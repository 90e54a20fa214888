// Text drawn from a bitmap font file (the fonts fontgen makes) into a
// coverage plane, with the pen rules of the player: glyphs are placed at
// their offsets from the pen, and the pen moves by the advance plus one.
#pragma once

#include <string>

#include "fonts/font_file.h"
#include "image.h"

namespace corvale {

// Reads and checks a font file. False with `error` set when it cannot.
bool LoadFontFile(const std::string& path, FontData& font, std::string& error);

struct TextExtent {
    int width = 0;   // pen travel
    int top = 0;     // lowest glyph top below the pen (may be negative)
    int bottom = 0;  // highest glyph bottom below the pen
};

// How far `text` reaches from its pen, in pixels.
TextExtent MeasureText(const FontData& font, const std::string& text);

// Adds the glyphs of `text` with the pen at (x, y) into `coverage`
// (opacities 0 .. 1, clamped at 1 where glyphs overlap).
void DrawText(const FontData& font, const std::string& text, int x, int y, Plane& coverage);

}  // namespace corvale
