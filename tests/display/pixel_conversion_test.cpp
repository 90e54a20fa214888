// The texel conversions the browser build applies on upload, checked on
// their bit layouts: each source pixel must land as the GL ES layout reads it.
#include "display/gl/gl_pixel_conversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace corvale {
namespace {

std::vector<uint8_t> Words(std::initializer_list<uint16_t> words) {
    std::vector<uint8_t> bytes(words.size() * 2);
    std::memcpy(bytes.data(), words.begin(), bytes.size());
    return bytes;
}

std::vector<uint16_t> Convert16(PixelConversion conversion, const std::vector<uint8_t>& source) {
    std::vector<uint8_t> out(source.size());
    ConvertPixels(conversion, source.data(), source.size() / 2, out.data());
    std::vector<uint16_t> words(out.size() / 2);
    std::memcpy(words.data(), out.data(), out.size());
    return words;
}

TEST(PixelConversion, ByteLayoutsSwapRedAndBlue) {
    const std::vector<uint8_t> bgra = {0x10, 0x20, 0x30, 0x40, 0xB0, 0xC0, 0xD0, 0xE0};
    std::vector<uint8_t> rgba(8), rgb(6);
    ConvertPixels(PixelConversion::BGRA_TO_RGBA, bgra.data(), 2, rgba.data());
    EXPECT_EQ(rgba, (std::vector<uint8_t>{0x30, 0x20, 0x10, 0x40, 0xD0, 0xC0, 0xB0, 0xE0}));
    ConvertPixels(PixelConversion::BGRX_TO_RGB, bgra.data(), 2, rgb.data());
    EXPECT_EQ(rgb, (std::vector<uint8_t>{0x30, 0x20, 0x10, 0xD0, 0xC0, 0xB0}));
    EXPECT_EQ(ConvertedPixelBytes(PixelConversion::BGRX_TO_RGB, 4), 3u);
    EXPECT_EQ(ConvertedPixelBytes(PixelConversion::BGRA_TO_RGBA, 4), 4u);
}

TEST(PixelConversion, PackedWordsMoveAlphaToTheLowBits) {
    struct Case {
        PixelConversion conversion;
        uint16_t in;
        uint16_t out;
    };
    const Case cases[] = {
        // A1R5G5B5: a=1 r=11111 g=00000 b=10101 -> r g b a
        {PixelConversion::ARGB1555_TO_RGBA5551, 0xFC15, 0xF82B},
        {PixelConversion::ARGB1555_TO_RGBA5551, 0x7C15, 0xF82A},
        // X1R5G5B5 is opaque whatever its top bit holds.
        {PixelConversion::XRGB1555_TO_RGBA5551, 0x0001, 0x0003},
        {PixelConversion::XRGB1555_TO_RGBA5551, 0x8000, 0x0001},
        // A4R4G4B4: a=1 r=2 g=3 b=4 -> r=2 g=3 b=4 a=1
        {PixelConversion::ARGB4444_TO_RGBA4444, 0x1234, 0x2341},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Convert16(c.conversion, Words({c.in})), std::vector<uint16_t>{c.out})
            << std::hex << c.in;
    }
}

}  // namespace
}  // namespace corvale
