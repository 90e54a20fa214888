// Rendering glyphs with FreeType and packing them onto pages.
#include "fontgen/font_generator.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace corvale {
namespace {

// Turns text bytes of a typeface into a bitmap font and writes it to disk. MakeFont opens the
// face, renders a glyph when the first byte needs it and points later bytes with the same glyph at
// the same record. PackGlyphs then finds the places and creates the pages, and CopyCoverage fills
// in the pixels, so these steps must keep their order. A rendered glyph's `slot` ties it to its
// record in the font however the glyphs are sorted. SaveFontFile parses the encoded bytes again
// before it opens the output.
struct LibraryCloser {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceCloser {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using LibraryPtr = std::unique_ptr<FT_LibraryRec_, LibraryCloser>;
using FacePtr = std::unique_ptr<FT_FaceRec_, FaceCloser>;

// One rendered glyph before packing: its coverage bitmap and metrics.
struct RenderedGlyph {
    FT_UInt index = 0;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> coverage;  // width * height, top row first
    int left = 0;                   // pen to left edge
    int top = 0;                    // baseline to top edge (upwards)
    int advance = 0;
    int slot = 0;  // index into FontData::glyphs
};

// FreeType gives these metrics in 1/64 pixel. Adding 63 before the shift rounds up: 640 gives 10,
// 641 gives 11.
int CeilPixels(FT_Pos value) {
    return static_cast<int>((value + 63) >> 6);
}

// Converts whatever bitmap FreeType returns to one byte per pixel, 0 to 255, without row padding,
// so that packing and copying need not know about pitch or pixel modes.
bool RenderGlyph(FT_Face face, FT_UInt index, RenderedGlyph& glyph, std::string& error) {
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0) {
        error = "cannot render glyph " + std::to_string(index);
        return false;
    }
    // The face has a single glyph slot, which the next FT_Load_Glyph overwrites, so everything
    // needed later is copied into `glyph`.
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    glyph.index = index;
    glyph.width = static_cast<int>(bitmap.width);
    glyph.height = static_cast<int>(bitmap.rows);
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    // Rounds 1/64 pixels to the nearest whole one: 600 (9.375) gives 9, 608 (9.5) gives 10.
    glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    glyph.coverage.assign(static_cast<size_t>(glyph.width) * glyph.height, 0);
    // A negative pitch means the rows lie bottom-up in memory.
    const uint8_t* top = bitmap.buffer;
    // Moves to the top row, which lies last in memory. With a pitch of -4 and 3 rows, `top` is
    // buffer + 8 and the rows are then read at offsets 8, 4 and 0.
    if (bitmap.pitch < 0) top -= static_cast<ptrdiff_t>(bitmap.pitch) * (glyph.height - 1);
    for (int y = 0; y < glyph.height; ++y) {
        const uint8_t* row = top + static_cast<ptrdiff_t>(y) * bitmap.pitch;
        for (int x = 0; x < glyph.width; ++x) {
            uint8_t value = 0;
            if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
                // Stretches the bitmap's own number of grey levels to 0..255; with 256 levels the
                // value stays as it is. The lower bound of 1 prevents a division by zero.
                value = static_cast<uint8_t>(row[x] * 255 / std::max(bitmap.num_grays - 1, 1));
            } else if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
                // One bit per pixel, the leftmost in the highest bit: x = 10 reads byte 1 with
                // mask 0x20.
                value = (row[x / 8] & (0x80 >> (x % 8))) ? 255 : 0;
            }
            glyph.coverage[static_cast<size_t>(y) * glyph.width + x] = value;
        }
    }
    return true;
}

// Places glyphs on shelves, tallest first, opening a new page when one is full.
bool PackGlyphs(const FontGenOptions& options, std::vector<RenderedGlyph*>& order, FontData& font,
                std::string& error) {
    // With the tallest first, a glyph that joins a shelf is no taller than the one that opened it,
    // so only a glyph starting a shelf can run past the page's bottom. The stable sort keeps
    // glyphs of equal height in the caller's order, which makes the layout repeatable.
    std::stable_sort(
        order.begin(), order.end(),
        [](const RenderedGlyph* a, const RenderedGlyph* b) { return a->height > b->height; });
    const int pad = options.padding;
    int page = -1, x = 0, y = 0, shelf = 0;
    auto newPage = [&] {
        ++page;
        x = pad;
        y = pad;
        shelf = 0;
    };
    for (RenderedGlyph* g : order) {
        Glyph& out = font.glyphs[static_cast<size_t>(g->slot)];
        if (g->width == 0 || g->height == 0) continue;  // nothing to draw: stays at (0, 0)
        // Padding counts on both sides here. A glyph that passes is sure to fit at (pad, pad) of
        // an empty page, so the placement below needs no second check after newPage. On a 256
        // pixel page with padding 1, a width of 254 passes and 255 is refused.
        if (g->width + 2 * pad > options.pageWidth || g->height + 2 * pad > options.pageHeight) {
            error = "a glyph of " + std::to_string(g->width) + "x" + std::to_string(g->height) +
                    " pixels does not fit on a page";
            return false;
        }
        if (page < 0) newPage();
        // For a page width of 256 and padding 1, a 16 pixel glyph at x = 240 would need 257, so it
        // starts a new shelf. If the old shelf was at y = 1 and 20 high, the new one is at 22.
        if (x + g->width + pad > options.pageWidth) {  // next shelf
            x = pad;
            y += shelf + pad;
            shelf = 0;
        }
        // Must follow the shelf step, since that may have moved `y` down. newPage also resets `x`
        // and the shelf height.
        if (y + g->height + pad > options.pageHeight) newPage();
        out.page = page;
        out.u = x;
        out.v = y;
        x += g->width + pad;
        shelf = std::max(shelf, g->height);
    }
    // `page` is still -1 when no glyph has pixels; the font gets one blank page even then.
    font.pages.resize(static_cast<size_t>(std::max(page + 1, 1)));
    const size_t bytes = options.fourBytePixels ? 4 : 1;
    for (FontPage& p : font.pages) {
        p.width = options.pageWidth;
        p.height = options.pageHeight;
        p.pixels.assign(static_cast<size_t>(p.width) * p.height * bytes, 0);
        if (options.fourBytePixels) {
            // White everywhere, so filtering at glyph edges never pulls in black.
            for (size_t i = 0; i < p.pixels.size(); i += 4)
                p.pixels[i] = p.pixels[i + 1] = p.pixels[i + 2] = 255;
        }
    }
    return true;
}

// The page must already be filled by PackGlyphs: with four bytes per pixel only the alpha byte is
// written, and the white comes from there. On a 256 wide page, the first pixel of a glyph at (1,
// 1) has index 257, so its alpha is byte 257 * 4 + 3 = 1031.
void CopyCoverage(const RenderedGlyph& g, const Glyph& placed, bool fourBytePixels,
                  FontPage& page) {
    const size_t bytes = fourBytePixels ? 4 : 1;
    for (int y = 0; y < g.height; ++y) {
        for (int x = 0; x < g.width; ++x) {
            const uint8_t value = g.coverage[static_cast<size_t>(y) * g.width + x];
            const size_t at =
                (static_cast<size_t>(placed.v + y) * page.width + (placed.u + x)) * bytes;
            if (fourBytePixels) {
                page.pixels[at + 3] = value;
            } else {
                page.pixels[at] = value;
            }
        }
    }
}

// The upper limits also keep the packing sums well inside an int and a page at 8192 * 8192 * 4
// bytes (256 MiB) or less.
bool CheckOptions(const FontGenOptions& options, std::string& error) {
    if (options.pixelSize < 1 || options.pixelSize > 1024) {
        error = "pixel size must be 1 to 1024";
    } else if (options.pageWidth < 1 || options.pageHeight < 1 || options.pageWidth > 8192 ||
               options.pageHeight > 8192) {
        error = "page size must be 1 to 8192 pixels each way";
    } else if (options.padding < 0 || options.padding > 64) {
        error = "padding must be 0 to 64";
    } else {
        return true;
    }
    return false;
}

}  // namespace

// This is the Latin-1 default. Setting `codePage` later does not update `characters`; the caller
// has to do that.
FontGenOptions::FontGenOptions() : characters(DefaultCharacterSet()) {}

// Windows-1252 at 128 to 159; 0 where it defines nothing.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Latin-1 bytes equal their Unicode values, so only 128 to 159 of Windows-1252 need the table: 128
// gives 0x20AC, 129 gives 0, and 233 stays 233.
uint32_t CodePageCharacter(CodePage codePage, uint8_t byte) {
    if (codePage == CodePage::Cp1252 && byte >= 128 && byte < 160) return kCp1252High[byte - 128];
    return byte;
}

bool ParseCodePage(const std::string& text, CodePage& codePage) {
    std::string lower;
    // std::tolower is undefined for negative values, which a plain char can hold, hence the cast
    // to unsigned char.
    for (const char c : text)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "latin1" || lower == "latin-1" || lower == "iso-8859-1") {
        codePage = CodePage::Latin1;
        return true;
    }
    if (lower == "cp1252" || lower == "windows-1252") {
        codePage = CodePage::Cp1252;
        return true;
    }
    return false;
}

// Leaves out the control codes, 127 included. That makes 191 bytes for Latin-1; Windows-1252 adds
// the 27 nonzero table entries, 218 in all.
std::bitset<256> DefaultCharacterSet(CodePage codePage) {
    std::bitset<256> set;
    for (int c = 32; c <= 126; ++c) set.set(static_cast<size_t>(c));
    for (int c = 160; c <= 255; ++c) set.set(static_cast<size_t>(c));
    if (codePage == CodePage::Cp1252) {
        for (int c = 128; c < 160; ++c) {
            if (kCp1252High[c - 128] != 0) set.set(static_cast<size_t>(c));
        }
    }
    return set;
}

// Builds the set in `result` and assigns it at the end, so `set` is untouched when an item is bad.
bool ParseCharacterSet(const std::string& text, std::bitset<256>& set) {
    std::bitset<256> result;
    size_t start = 0;
    auto number = [](const std::string& s, int& value) {
        if (s.empty()) return false;
        char* end = nullptr;
        const long v = std::strtol(s.c_str(), &end, 0);
        if (*end != '\0' || v < 0 || v > 255) return false;
        value = static_cast<int>(v);
        return true;
    };
    // `<=` lets an empty last item through to `number`, which refuses it; so "" and "32," both
    // fail. After the last item `start` is size + 1, which ends the loop.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        const std::string item = text.substr(start, comma - start);
        // The search starts at the second character, so a leading minus is not taken for a range:
        // "-5" goes to `number` whole and fails as negative. "32-126" splits at index 2.
        const size_t dash = item.find('-', 1);
        int from = 0, to = 0;
        if (dash == std::string::npos) {
            if (!number(item, from)) return false;
            to = from;
        } else if (!number(item.substr(0, dash), from) || !number(item.substr(dash + 1), to) ||
                   to < from) {
            return false;
        }
        for (int c = from; c <= to; ++c) result.set(static_cast<size_t>(c));
        start = comma + 1;
    }
    set = result;
    return true;
}

bool MakeFont(const FontGenOptions& options, FontData& font, std::string& error) {
    font = FontData{};
    // -1 marks a byte without a glyph. Bytes skipped in the loop below keep it.
    font.charMap.fill(-1);
    if (!CheckOptions(options, error)) return false;
    FT_Library rawLibrary = nullptr;
    if (FT_Init_FreeType(&rawLibrary) != 0) {
        error = "cannot start FreeType";
        return false;
    }
    LibraryPtr library(rawLibrary);
    FT_Face rawFace = nullptr;
    if (FT_New_Face(library.get(), options.fontPath.c_str(), options.faceIndex, &rawFace) != 0) {
        error = "cannot read the font " + options.fontPath;
        return false;
    }
    // Declared after `library` so that it is destroyed first. FT_Done_FreeType also frees the
    // faces still open, and closing the face after that would touch freed memory.
    FacePtr face(rawFace);
    // The lookups below pass Unicode values, so the face's Unicode map has to be the selected one.
    FT_Select_Charmap(face.get(), FT_ENCODING_UNICODE);
    // A width of 0 tells FreeType to use the same value as the height.
    if (FT_Set_Pixel_Sizes(face.get(), 0, static_cast<FT_UInt>(options.pixelSize)) != 0) {
        error = "the font has no size of " + std::to_string(options.pixelSize) + " pixels";
        return false;
    }
    const int ascender = CeilPixels(face->size->metrics.ascender);
    font.lineHeight = CeilPixels(face->size->metrics.height);
    font.fourBytePixels = options.fourBytePixels;

    // Bytes that share a typeface glyph share one record.
    std::map<FT_UInt, RenderedGlyph> rendered;
    for (int byte = 0; byte < 256; ++byte) {
        if (!options.characters.test(static_cast<size_t>(byte))) continue;
        const uint32_t character = CodePageCharacter(options.codePage, static_cast<uint8_t>(byte));
        if (character == 0) continue;
        const FT_UInt index = FT_Get_Char_Index(face.get(), character);
        if (index == 0) continue;  // the typeface lacks it: no glyph
        auto found = rendered.find(index);
        if (found == rendered.end()) {
            RenderedGlyph glyph;
            if (!RenderGlyph(face.get(), index, glyph, error)) return false;
            // Taken before the push_back below, so it is the index the new record will get. Slots
            // follow the order of bytes, while `rendered` is sorted by typeface index, so the two
            // orders differ.
            glyph.slot = static_cast<int>(font.glyphs.size());
            Glyph out;
            out.width = glyph.width;
            out.height = glyph.height;
            out.xOffset = glyph.left;
            // FreeType measures `top` upwards from the baseline, the font downwards from the
            // line's top. With an ascender of 13 and a top of 10 the glyph starts 3 pixels down;
            // one that rises above the ascender gets a negative offset.
            out.yOffset = ascender - glyph.top;
            // The player adds one pixel after every glyph (room for the
            // shadow); taking it off here gives the typeface's own spacing.
            // An advance of 0 would hide the glyph, so 1 is the least.
            out.advance = glyph.advance > 0 ? std::max(glyph.advance - 1, 1) : 0;
            font.glyphs.push_back(out);
            found = rendered.emplace(index, std::move(glyph)).first;
        }
        font.charMap[static_cast<size_t>(byte)] = found->second.slot;
    }
    std::vector<RenderedGlyph*> order;
    // Elements of a std::map keep their addresses, so these pointers stay valid while `rendered`
    // is alive and unchanged.
    for (auto& [index, glyph] : rendered) order.push_back(&glyph);
    if (!PackGlyphs(options, order, font, error)) return false;
    for (const RenderedGlyph* g : order) {
        const Glyph& placed = font.glyphs[static_cast<size_t>(g->slot)];
        CopyCoverage(*g, placed, options.fourBytePixels,
                     font.pages[static_cast<size_t>(placed.page)]);
    }
    return true;
}

// The check comes before fopen, so a refused font leaves a file already at `path` as it was.
bool SaveFontFile(const FontData& font, const std::string& path, std::string& error) {
    const std::vector<uint8_t> bytes = EncodeFontFile(font);
    // A font the player refuses helps no one: say so instead of writing it.
    FontData check;
    const FontFileError refusal = ParseFontFile(bytes.data(), bytes.size(), check, false);
    if (refusal != FontFileError::None || bytes.size() > kMaxFontFileSize) {
        error =
            std::string("the player would refuse this font: ") +
            (refusal != FontFileError::None ? FontFileErrorText(refusal) : "larger than 64 MiB") +
            " (choose a smaller --page)";
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = "cannot write " + path;
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Buffered bytes may only reach the disk here, so a full disk can show up as a failed close.
    // The close is a statement of its own so that it also happens after a short write.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace corvale
