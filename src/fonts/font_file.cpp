// Reading and writing bitmap font files, with every size checked against the
// bytes the file holds.
#include "fonts/font_file.h"

#include <cstring>

namespace corvale {
namespace {

// A bounds-checked little-endian reader over the file's bytes.
class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    // position_ never passes size_, because both readers check before they advance; the
    // subtraction therefore cannot wrap.
    size_t Remaining() const { return size_ - position_; }
    bool ReadInt32(int32_t& value) {
        if (Remaining() < 4) return false;
        const uint8_t* p = data_ + position_;
        // Built from single bytes, so neither the host's byte order nor the alignment of the data
        // matters: 49 46 47 30 becomes 0x30474649. Each byte is widened to unsigned first, since
        // shifting a promoted int by 24 could run into its sign bit.
        value = static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                                     uint32_t{p[3]} << 24);
        position_ += 4;
        return true;
    }
    // Comparing with what remains, instead of adding count to the position, keeps a huge count
    // from overflowing. On failure the position stays where it was.
    const uint8_t* Take(size_t count) {
        if (Remaining() < count) return nullptr;
        const uint8_t* p = data_ + position_;
        position_ += count;
        return p;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

// Shifting the unsigned copy writes negative values as two's complement, so -1 becomes four FF
// bytes, which ReadInt32 turns back into -1.
void PutInt32(std::vector<uint8_t>& out, int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

FontFileError ParseGlyphs(ByteReader& in, FontData& font) {
    int32_t count = 0;
    if (!in.ReadInt32(count) || !in.ReadInt32(font.lineHeight)) return FontFileError::Truncated;
    if (count < 0) return FontFileError::BadGlyphCount;
    // Dividing the remaining bytes avoids a product that could overflow: with 100 bytes left there
    // is room for 3 records, so a count of 4 is refused. This bounds the allocation below by the
    // file's size, and it is why the reads in the loop can ignore their results.
    if (static_cast<size_t>(count) > in.Remaining() / kFontGlyphBytes) {
        return FontFileError::Truncated;
    }
    font.glyphs.assign(static_cast<size_t>(count), Glyph{});
    // The reads follow the order of the file, which differs from the order of Glyph's members;
    // EncodeFontFile must write the same order.
    for (Glyph& g : font.glyphs) {
        in.ReadInt32(g.u);
        in.ReadInt32(g.v);
        in.ReadInt32(g.width);
        in.ReadInt32(g.height);
        in.ReadInt32(g.advance);
        in.ReadInt32(g.page);
        in.ReadInt32(g.xOffset);
        in.ReadInt32(g.yOffset);
    }
    // The map was read before the glyph count was known, so its entries can only be checked here.
    // With no glyphs, only -1 passes.
    for (int32_t entry : font.charMap) {
        if (entry < -1 || entry >= count) return FontFileError::BadMapEntry;
    }
    return FontFileError::None;
}

// Walks the page headers from `in` (a copy), checking every size against the
// limits and the bytes there, before anything is made for the pages.
FontFileError CheckPages(ByteReader in, int32_t count, size_t pixelBytes) {
    int64_t pixels = 0;
    for (int32_t i = 0; i < count; ++i) {
        int32_t width = 0, height = 0;
        if (!in.ReadInt32(width) || !in.ReadInt32(height)) return FontFileError::Truncated;
        if (width <= 0 || height <= 0) return FontFileError::BadPageSize;
        // Capping the sides first keeps each product at 2^28 or less, and the total check that
        // follows limits the byte count passed to Take to 64 MiB.
        if (width > kMaxFontPageSide || height > kMaxFontPageSide)
            return FontFileError::PageTooLarge;
        // The sum runs over all pages so far. Four pages of 2048 x 2048 reach exactly 16,777,216
        // and pass; one more page of 1 x 1 is refused.
        pixels += int64_t{width} * height;
        if (pixels > kMaxFontPagePixels) return FontFileError::PagesTooLarge;
        if (in.Take(static_cast<size_t>(width) * static_cast<size_t>(height) * pixelBytes) ==
            nullptr) {
            return FontFileError::Truncated;
        }
    }
    return FontFileError::None;
}

FontFileError ParsePages(ByteReader& in, FontData& font, bool withPages) {
    int32_t format = 0, count = 0;
    if (!in.ReadInt32(format) || !in.ReadInt32(count)) return FontFileError::Truncated;
    if (count < 0) return FontFileError::BadPageCount;
    if (count > kMaxFontPages) return FontFileError::TooManyPages;
    font.fourBytePixels = format != 0;
    const size_t pixelBytes = font.fourBytePixels ? 4 : 1;
    // The reader is passed by value, so this walk leaves `in` at the first page header, ready for
    // the second pass below.
    if (const FontFileError error = CheckPages(in, count, pixelBytes); error != FontFileError::None)
        return error;
    font.pages.assign(static_cast<size_t>(count), FontPage{});
    for (FontPage& page : font.pages) {
        in.ReadInt32(page.width);
        in.ReadInt32(page.height);
        const size_t bytes =
            static_cast<size_t>(page.width) * static_cast<size_t>(page.height) * pixelBytes;
        // Take cannot return null here, because CheckPages has already walked the same headers and
        // sizes.
        const uint8_t* pixels = in.Take(bytes);
        // Without pages the width and height are still filled in and only the pixel vector stays
        // empty.
        if (withPages) page.pixels.assign(pixels, pixels + bytes);
    }
    // This has to wait until the page count is known. A file with glyphs but no pages fails here;
    // one with neither passes.
    for (const Glyph& g : font.glyphs) {
        if (g.page < 0 || g.page >= count) return FontFileError::BadGlyphPage;
    }
    return FontFileError::None;
}

}  // namespace

// The texts are string literals, so the pointer stays valid for the whole run. The return after
// the switch answers values outside the enum.
const char* FontFileErrorText(FontFileError error) {
    switch (error) {
        case FontFileError::None:
            return "no error";
        case FontFileError::BadSignature:
            return "not a bitmap font (signature IFG0 missing)";
        case FontFileError::Truncated:
            return "font file ends early";
        case FontFileError::BadGlyphCount:
            return "negative glyph count";
        case FontFileError::BadMapEntry:
            return "character map entry outside the glyphs";
        case FontFileError::BadPageCount:
            return "negative page count";
        case FontFileError::BadPageSize:
            return "font page without pixels";
        case FontFileError::BadGlyphPage:
            return "glyph on a page the file does not hold";
        case FontFileError::TooManyPages:
            return "more than 256 pages (text shows at most 256 glyphs)";
        case FontFileError::PageTooLarge:
            return "a page over 16384 pixels a side";
        case FontFileError::PagesTooLarge:
            return "pages of more than 16,777,216 pixels in all (four 2048 x 2048 pages)";
    }
    return "unknown font error";
}

FontFileError ParseFontFile(const uint8_t* data, size_t size, FontData& font, bool withPages) {
    // Whatever the caller had in `font` is lost, even when the file is then refused.
    font = FontData{};
    ByteReader in(data, size);
    int32_t signature = 0;
    if (!in.ReadInt32(signature) || static_cast<uint32_t>(signature) != kFontSignature) {
        return FontFileError::BadSignature;
    }
    for (int32_t& entry : font.charMap) {
        if (!in.ReadInt32(entry)) return FontFileError::Truncated;
    }
    // Glyphs come before pages both in the file and by need: ParsePages checks the page number of
    // each glyph parsed here.
    FontFileError error = ParseGlyphs(in, font);
    if (error == FontFileError::None) error = ParsePages(in, font, withPages);
    // A late failure can leave glyphs whose page numbers were never checked, so the half-filled
    // font is emptied again.
    if (error != FontFileError::None) font = FontData{};
    return error;
}

// Nothing is checked against the limits here; ParseFontFile does that when the bytes are read
// back.
std::vector<uint8_t> EncodeFontFile(const FontData& font) {
    std::vector<uint8_t> out;
    PutInt32(out, static_cast<int32_t>(kFontSignature));
    for (int32_t entry : font.charMap) PutInt32(out, entry);
    PutInt32(out, static_cast<int32_t>(font.glyphs.size()));
    PutInt32(out, font.lineHeight);
    for (const Glyph& g : font.glyphs) {
        for (int32_t v : {g.u, g.v, g.width, g.height, g.advance, g.page, g.xOffset, g.yOffset}) {
            PutInt32(out, v);
        }
    }
    // Any nonzero format read from a file is written back as 1, so decoding and encoding again
    // need not give identical bytes.
    PutInt32(out, font.fourBytePixels ? 1 : 0);
    PutInt32(out, static_cast<int32_t>(font.pages.size()));
    for (const FontPage& page : font.pages) {
        PutInt32(out, page.width);
        PutInt32(out, page.height);
        out.insert(out.end(), page.pixels.begin(), page.pixels.end());
    }
    return out;
}

void WritePageTexels(const FontPage& page, bool fourBytePixels, uint8_t* bits, int32_t pitch) {
    const size_t width = static_cast<size_t>(page.width);
    for (int32_t row = 0; row < page.height; ++row) {
        // The source rows are packed, while the pitch may be wider than a row; bytes beyond the
        // row's texels are left untouched. The product is formed at pointer width.
        uint8_t* dest = bits + static_cast<ptrdiff_t>(row) * pitch;
        if (fourBytePixels) {
            std::memcpy(dest, page.pixels.data() + row * width * 4, width * 4);
            continue;
        }
        const uint8_t* src = page.pixels.data() + row * width;
        for (size_t x = 0; x < width; ++x) {
            // The byte's lower four bits land under the ones and vanish: 0x8A gives 0x8FFF, the
            // same as 0x80, while 0x00 gives 0x0FFF, fully transparent white.
            const uint16_t texel = static_cast<uint16_t>(src[x] << 8 | 0x0FFF);
            std::memcpy(dest + x * 2, &texel, 2);
        }
    }
}

}  // namespace corvale
