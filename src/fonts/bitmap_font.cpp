// Bitmap fonts: loading, pages across resets, and text drawing.
#include "fonts/bitmap_font.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "display/display.h"
#include "files/file_system.h"
#include "render/render_context.h"
#include "render/vertex_ring.h"

namespace corvale {
namespace {

// Reads and checks a whole font file; the error is None on success.
FontFileError LoadFontData(const std::string& name, FontData& data, bool withPages, bool& found) {
    // A missing file leaves the error at None, so callers must test `found` as well.
    const std::optional<FileData> bytes =
        FileSystem::LoadFile(name.c_str(), "rb", kMaxFontFileSize);
    found = bytes.has_value();
    if (!found) return FontFileError::None;
    return ParseFontFile(bytes->data(), bytes->size(), data, withPages);
}

// The six corners of a glyph rectangle as two triangles: top-left,
// top-right, bottom-left, bottom-left, top-right, bottom-right.
void PutQuad(TextVertex* out, float left, float top, float right, float bottom, float uMin,
             float vMin, float uMax, float vMax, uint32_t colour) {
    // Writes six vertices, so `out` needs room for that many. The edge from top-right to
    // bottom-left belongs to both triangles, hence the two copies.
    out[0] = {left, top, 0.0f, 1.0f, colour, uMin, vMin};
    out[1] = {right, top, 0.0f, 1.0f, colour, uMax, vMin};
    out[2] = {left, bottom, 0.0f, 1.0f, colour, uMin, vMax};
    out[3] = out[2];
    out[4] = out[1];
    out[5] = {right, bottom, 0.0f, 1.0f, colour, uMax, vMax};
}

// Why the device could not make page `index`: its size against what the
// device takes, when that is the reason.
std::string PageProblem(Display& display, size_t index, const FontPage& page) {
    std::string text = "page " + std::to_string(index) + " (" + std::to_string(page.width) + " x " +
                       std::to_string(page.height) +
                       " pixels) cannot be made on the graphics device";
    DeviceCaps caps{};
    Device* device = display.GetDevice();
    if (device != nullptr && device->GetDeviceCaps(caps) == D3D_OK &&
        (static_cast<uint32_t>(page.width) > caps.maxTextureWidth ||
         static_cast<uint32_t>(page.height) > caps.maxTextureHeight)) {
        text += ", which takes at most " + std::to_string(caps.maxTextureWidth) + " x " +
                std::to_string(caps.maxTextureHeight);
    }
    return text;
}

}  // namespace

BitmapFont::BitmapFont() {
    charMap_.fill(-1);
}

// Takes over the layout first and then makes the pages; any failure ends in DestroyFont, so the
// font is either whole or empty. Without a display only the layout is read, and ReloadPages can
// add the pages later.
int BitmapFont::LoadFont(const char* fileName, VertexRing* ring, Display* display) {
    DestroyFont();
    fileError_ = FontFileError::None;
    loadProblem_.clear();
    if (fileName == nullptr || fileName[0] == '\0') return 1;
    name_ = fileName;
    block_.SetDefaults("");
    // Text blends by its alpha over what is already drawn, neither tested against depth nor
    // written to it.
    StateSet& set = block_.sets[0];
    set.srcBlend = D3DBLEND_SRCALPHA;
    set.destBlend = D3DBLEND_INVSRCALPHA;
    set.zWrite = 0;
    set.zFunc = D3DCMP_ALWAYS;
    ring_ = ring;

    FontData data;
    bool found = false;
    fileError_ = LoadFontData(name_, data, display != nullptr, found);
    int result = (!found || fileError_ != FontFileError::None) ? 1 : 0;
    // A missing file leaves `loadProblem_` empty; a file that was found but refused gets its
    // reason here.
    if (found && fileError_ != FontFileError::None) {
        const std::string& archive = FileSystem::LastArchive();
        loadProblem_ = std::string(FontFileErrorText(fileError_)) +
                       (archive.empty() ? "" : " (in " + archive + ")");
    }
    if (result == 0) {
        charMap_ = data.charMap;
        glyphs_ = std::move(data.glyphs);
        lineHeight_ = data.lineHeight;
        fourBytePixels_ = data.fourBytePixels;
        if (display != nullptr) result = ReadPages(*display, data);
    }
    // DestroyFont leaves `fileError_` and `loadProblem_` alone, so the reason is still there after
    // a failure.
    if (result != 0) DestroyFont();
    return result;
}

// Appends one texture per page and may stop halfway, with the pages made so far still in `pages_`;
// LoadFont and ReloadPages clear them on failure.
int BitmapFont::ReadPages(Display& display, const FontData& data) {
    const Format format = data.fourBytePixels ? D3DFMT_A8R8G8B8 : D3DFMT_A4R4G4B4;
    for (const FontPage& source : data.pages) {
        auto page = std::make_unique<ManagedTexture>();
        ManagedTexture& texture = *page;
        pages_.push_back(std::move(page));
        if (texture.InitBlank("", source.width, source.height, format, 0) ||
            texture.CreateDeviceTexture(display)) {
            loadProblem_ = PageProblem(display, pages_.size() - 1, source);
            return 1;
        }
        // Texels are written in the requested layout: a device that changed
        // the format or shrank the page would be written past its rows.
        if (texture.GetFormat() != format || texture.Width() < source.width ||
            texture.Height() < source.height) {
            return 1;
        }
        Texture* device = texture.DeviceTexture();
        LockedRect locked{};
        if (device->LockRect(0, locked, 0) != D3D_OK || locked.bits == nullptr) return 1;
        // The pitch goes along because a locked row can be longer than the page's own texels.
        WritePageTexels(source, data.fourBytePixels, static_cast<uint8_t*>(locked.bits),
                        locked.pitch);
        device->UnlockRect(0);
    }
    return 0;
}

// Brings the textures back after ReleasePages by reading the font file again. Fails without a
// loaded layout, and does nothing if the pages are still there.
int BitmapFont::ReloadPages(Display& display) {
    if (glyphs_.empty()) return 1;
    if (!pages_.empty()) return 0;
    FontData data;
    bool found = false;
    fileError_ = LoadFontData(name_, data, true, found);
    if (!found || fileError_ != FontFileError::None) return 1;
    // The layout stays as loaded; the file must still hold a page for each glyph.
    if (data.glyphs.size() != glyphs_.size()) return 1;
    for (const Glyph& glyph : glyphs_) {
        if (glyph.page >= static_cast<int32_t>(data.pages.size())) return 1;
    }
    // All pages or none: a glyph must never find a page list cut short.
    if (ReadPages(display, data) != 0) {
        ReleasePages();
        return 1;
    }
    return 0;
}

// Keeps the name, glyphs and map, which ReloadPages relies on; until it runs, DrawnGlyph finds no
// page and LineWidth gives 0.
void BitmapFont::ReleasePages() {
    pages_.clear();
}

void BitmapFont::DestroyFont() {
    ReleasePages();
    glyphs_.clear();
    charMap_.fill(-1);
    lineHeight_ = 0;
    name_.clear();
}

const Glyph* BitmapFont::GlyphFor(uint8_t byte) const {
    const int32_t index = charMap_[byte];
    return index >= 0 && index < GlyphCount() ? &glyphs_[size_t(index)] : nullptr;
}

// Measuring and drawing both go through this test, so a byte that is not drawn adds no width
// either and aligned lines stay in place.
const Glyph* BitmapFont::DrawnGlyph(unsigned char byte) const {
    const Glyph* glyph = GlyphFor(byte);
    if (glyph == nullptr || glyph->advance == 0) return nullptr;
    if (glyph->page < 0 || glyph->page >= PageCount()) return nullptr;
    const ManagedTexture& page = *pages_[size_t(glyph->page)];
    if (!page.HasName() || page.DeviceTexture() == nullptr) return nullptr;
    return glyph;
}

// Stops at the end of the line or text. One pixel is added to each advance before scaling:
// advances 7 and 9 at scale 2 give 2 * 8 + 2 * 10 = 36.
float BitmapFont::LineWidth(const char* text, float scaleX) const {
    float width = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
         *p != 0 && *p != '\n'; ++p) {
        if (const Glyph* glyph = DrawnGlyph(*p))
            width += scaleX * (static_cast<float>(glyph->advance) + 1.0f);
    }
    return width;
}

// Whole pixels, so a centred text at a whole position samples its glyphs as
// crisply as a left-aligned one.
float BitmapFont::LineStart(const char* text, float x, float scaleX, TextAlign align) const {
    if (align == TextAlign::Left) return x;
    const float width = LineWidth(text, scaleX);
    // A centred width of 37 at x = 100 moves back by round(18.5) = 19 and starts at 81.
    return x - std::round(align == TextAlign::Center ? width * 0.5f : width);
}

void BitmapFont::DrawText(RenderContext& context, float x, float y, float scaleX, float scaleY,
                          uint32_t colour, uint32_t shadowColour, const char* text,
                          TextAlign align) {
    Display* display = context.GetDisplay();
    // Past this test the text or the shadow is visible, so DrawGlyph asks the ring for 6 or 12
    // vertices, not 0.
    if ((colour >> 24) == 0 && (shadowColour >> 24) == 0) return;
    if (pages_.empty() || display == nullptr || ring_ == nullptr || text == nullptr) return;
    float penX = LineStart(text, x, scaleX, align), penY = y;
    // Starts afresh with each call, as `streamSet` does, so the first glyph sets the page state
    // and the vertex stream again, whatever was drawn in between.
    const ManagedTexture* lastPage = nullptr;
    bool streamSet = false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        if (*p == '\n') {  // before the map: an entry for byte 10 is never used
            // Each line is measured and aligned by itself around the same `x`.
            penX = LineStart(reinterpret_cast<const char*>(p + 1), x, scaleX, align);
            // A line height of 15 at scale 2 moves the pen down by 32.
            penY += scaleY * (static_cast<float>(lineHeight_) + 1.0f);
            continue;
        }
        const Glyph* glyph = DrawnGlyph(*p);
        if (glyph == nullptr) continue;
        if (!DrawGlyph(*display, *glyph, penX, penY, scaleX, scaleY, colour, shadowColour,
                       streamSet, lastPage)) {
            continue;  // no room in the ring: the pen stays
        }
        // In floats: the file's values may be anything up to INT32_MAX.
        penX += scaleX * (static_cast<float>(glyph->advance) + 1.0f);
    }
}

// Draws one glyph, with its shadow if visible, in a single call. `lastPage` and `streamSet` carry
// over between the glyphs of one text, so state is set only when it changes. False means the ring
// gave no room and nothing was drawn or set.
bool BitmapFont::DrawGlyph(Display& display, const Glyph& glyph, float penX, float penY,
                           float scaleX, float scaleY, uint32_t colour, uint32_t shadowColour,
                           bool& streamSet, const ManagedTexture*& lastPage) {
    const bool drawShadow = (shadowColour >> 24) != 0;
    const bool drawText = (colour >> 24) != 0;
    const uint32_t count = (drawShadow ? 6u : 0u) + (drawText ? 6u : 0u);
    uint32_t first = 0;
    auto* vertices = static_cast<TextVertex*>(ring_->LockRing(count, first));
    if (vertices == nullptr) return false;

    ManagedTexture* page = pages_[size_t(glyph.page)].get();
    if (page != lastPage) {
        block_.sets[0].stages[0].texture = page;
        block_.Apply(display, 0);
        lastPage = page;
    }
    // Divides by the texture's size, not the file's, because ReadPages accepts a texture larger
    // than its page.
    const float invW = 1.0f / static_cast<float>(page->Width());
    const float invH = 1.0f / static_cast<float>(page->Height());
    const float left = penX + scaleX * static_cast<float>(glyph.xOffset);
    const float top = penY + scaleY * static_cast<float>(glyph.yOffset);
    const float right = left + scaleX * static_cast<float>(glyph.width);
    const float bottom = top + scaleY * static_cast<float>(glyph.height);
    // Texel centres, so a glyph drawn 1:1 samples exactly its own texels.
    const float u = static_cast<float>(glyph.u), v = static_cast<float>(glyph.v);
    const float width = static_cast<float>(glyph.width), height = static_cast<float>(glyph.height);
    // A glyph at column 10, 8 wide, on a 256-wide page runs from 10.5 / 256 to 18.5 / 256.
    const float uMin = (u + 0.5f) * invW;
    const float uMax = (u + width + 0.5f) * invW;
    const float vMin = (v + 0.5f) * invH;
    const float vMax = (v + height + 0.5f) * invH;
    TextVertex* out = vertices;
    // The shadow goes first, one scaled pixel off along each axis, so that the text covers it.
    if (drawShadow) {
        PutQuad(out, left + scaleX, top + scaleY, right + scaleX, bottom + scaleY, uMin, vMin, uMax,
                vMax, shadowColour);
        out += 6;
    }
    if (drawText) PutQuad(out, left, top, right, bottom, uMin, vMin, uMax, vMax, colour);
    // The vertices must be unlocked before the device draws from them.
    ring_->UnlockRing();

    if (!streamSet) {
        display.SetVertexFormat(ring_->Fvf());
        display.GetDevice()->SetStreamSource(0, ring_->Buffer(), 0, ring_->Stride());
        streamSet = true;
    }
    // Three vertices make a triangle: 12 for text and shadow are 4 triangles, 6 are 2.
    display.GetDevice()->DrawPrimitive(D3DPT_TRIANGLELIST, first, count / 3);
    return true;
}

}  // namespace corvale
