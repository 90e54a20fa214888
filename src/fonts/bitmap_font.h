// A loaded bitmap font: character map, glyph placement and glyph pages as
// textures, and the drawing of text with an optional drop shadow.
//
// Pages are blank managed textures of the font's own (outside any texture
// cache); after a device reset they are read again from the font file, while
// the glyph layout stays as first loaded. Text is streamed through the font
// cache's VertexRing, one locked, written and drawn batch per glyph.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fonts/font_file.h"
#include "render/render_state_block.h"
#include "textures/managed_texture.h"

namespace corvale {

class Display;
class RenderContext;
class VertexRing;

// Text vertex: pre-transformed position, diffuse colour, one coordinate set.
struct TextVertex {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
inline constexpr uint32_t kTextVertexFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Where each line of a text lies against the pen's x: starting there (left),
// centred on it, or ending there (right).
enum class TextAlign { Left, Center, Right };

class BitmapFont {
public:
    BitmapFont();
    ~BitmapFont() { DestroyFont(); }
    BitmapFont(const BitmapFont&) = delete;
    BitmapFont& operator=(const BitmapFont&) = delete;

    // Reads the font file `fileName` (file-system path) and, with a display,
    // makes its pages. 0 on success; 1 for an empty name, a missing file, a
    // malformed file (FontFileError says why) or a page that cannot be made,
    // leaving the font empty.
    int LoadFont(const char* fileName, VertexRing* ring, Display* display);
    // Makes the pages again from the file after a reset: 0 on success (also
    // when the pages are there already), 1 when the font is empty or the file
    // cannot be read or no longer fits the loaded layout.
    int ReloadPages(Display& display);
    // Drops the pages (before a reset).
    void ReleasePages();
    // Drops everything: pages, glyphs, name.
    void DestroyFont();

    // Draws `text` (8-bit, zero-terminated) with its pen at (x, y), glyphs
    // scaled by (scaleX, scaleY). The shadow, when its alpha is not 0, is the
    // same text one scaled pixel right and down, drawn under it. Line feeds
    // start a new line lineHeight + 1 (scaled) pixels lower; bytes without a
    // glyph are skipped. Centred and right-aligned lines start left of x by
    // half or all of their LineWidth, rounded to a whole pixel.
    void DrawText(RenderContext& context, float x, float y, float scaleX, float scaleY,
                  uint32_t colour, uint32_t shadowColour, const char* text,
                  TextAlign align = TextAlign::Left);
    // How far the pen moves over the bytes up to the first line feed or the
    // end of `text`: the advances (plus the pixel after each glyph) of the
    // glyphs that draw, times scaleX.
    float LineWidth(const char* text, float scaleX) const;

    const std::string& Name() const { return name_; }
    int32_t GlyphCount() const { return static_cast<int32_t>(glyphs_.size()); }
    int32_t LineHeight() const { return lineHeight_; }
    int32_t PageCount() const { return static_cast<int32_t>(pages_.size()); }
    const ManagedTexture* Page(int32_t index) const { return pages_[size_t(index)].get(); }
    // The glyph of text byte `byte`, or null.
    const Glyph* GlyphFor(uint8_t byte) const;
    // Why the last LoadFont or ReloadPages refused the file (None otherwise).
    FontFileError LastFileError() const { return fileError_; }
    // Why the last LoadFont failed when the file was read: the file refused
    // (with the archive it came from) or a page the device could not make.
    // Empty when it succeeded or the file could not be read at all (the file
    // system says why then).
    const std::string& LoadProblem() const { return loadProblem_; }

private:
    int ReadPages(Display& display, const FontData& data);
    // The glyph byte `byte` draws with, or null when it draws nothing and
    // leaves the pen where it is.
    const Glyph* DrawnGlyph(unsigned char byte) const;
    // Where a line starting at `text` begins for a pen at x.
    float LineStart(const char* text, float x, float scaleX, TextAlign align) const;
    // False when the ring had no room (nothing drawn).
    bool DrawGlyph(Display& display, const Glyph& glyph, float penX, float penY, float scaleX,
                   float scaleY, uint32_t colour, uint32_t shadowColour, bool& streamSet,
                   const ManagedTexture*& lastPage);

    std::string name_;
    VertexRing* ring_ = nullptr;
    std::array<int32_t, 256> charMap_;
    std::vector<Glyph> glyphs_;
    int32_t lineHeight_ = 0;
    bool fourBytePixels_ = false;
    std::vector<std::unique_ptr<ManagedTexture>> pages_;
    RenderStateBlock block_;
    FontFileError fileError_ = FontFileError::None;
    std::string loadProblem_;
};

}  // namespace corvale
