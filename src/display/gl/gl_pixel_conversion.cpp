/*
 * Rearranges tightly packed pixels into the channel order that OpenGL ES takes, one pixel at a
 * time and without allocating. The caller sizes the destination with the first function, then
 * fills it with the second.
 */
#include "display/gl/gl_pixel_conversion.h"

#include <cstring>

namespace corvale {
namespace {

// The words go through memcpy because the byte pointers need not be aligned for 16-bit access.
template <typename Convert>
void ConvertWords(const uint8_t* source, size_t pixels, uint8_t* dest, Convert convert) {
    for (size_t i = 0; i < pixels; ++i) {
        uint16_t word;
        std::memcpy(&word, source + i * 2, 2);
        word = convert(word);
        std::memcpy(dest + i * 2, &word, 2);
    }
}

}  // namespace

// Dropping the unused byte is the one conversion that changes the pixel size.
uint32_t ConvertedPixelBytes(PixelConversion conversion, uint32_t sourceBytes) {
    return conversion == PixelConversion::BGRX_TO_RGB ? 3 : sourceBytes;
}

void ConvertPixels(PixelConversion conversion, const uint8_t* source, size_t pixels,
                   uint8_t* dest) {
    switch (conversion) {
        // Nothing is copied here, so callers upload the source itself.
        case PixelConversion::NONE:
            break;
        case PixelConversion::BGRA_TO_RGBA:
            for (size_t i = 0; i < pixels; ++i, source += 4, dest += 4) {
                dest[0] = source[2];
                dest[1] = source[1];
                dest[2] = source[0];
                dest[3] = source[3];
            }
            break;
        case PixelConversion::BGRX_TO_RGB:
            for (size_t i = 0; i < pixels; ++i, source += 4, dest += 3) {
                dest[0] = source[2];
                dest[1] = source[1];
                dest[2] = source[0];
            }
            break;
        case PixelConversion::ARGB1555_TO_RGBA5551:
            // Alpha moves from the top bit to the bottom: opaque red 0xFC00 becomes 0xF801.
            ConvertWords(source, pixels, dest, [](uint16_t v) {
                return static_cast<uint16_t>(((v & 0x7FFFu) << 1) | (v >> 15));
            });
            break;
        case PixelConversion::XRGB1555_TO_RGBA5551:
            // The undefined top bit is discarded and alpha forced to 1, so 0x7C00 also becomes
            // 0xF801.
            ConvertWords(source, pixels, dest, [](uint16_t v) {
                return static_cast<uint16_t>(((v & 0x7FFFu) << 1) | 1u);
            });
            break;
        case PixelConversion::ARGB4444_TO_RGBA4444:
            // Alpha moves from the top four bits to the bottom: 0xF123 becomes 0x123F.
            ConvertWords(source, pixels, dest, [](uint16_t v) {
                return static_cast<uint16_t>(((v & 0x0FFFu) << 4) | (v >> 12));
            });
            break;
    }
}

}  // namespace corvale
