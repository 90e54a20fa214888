// The streamed PNG encoder writes the very bytes of the one-shot encoding the
// capture always made (the whole filtered image through compress2 at level
// 1), and keeps doing so as its buffers are reused for frames of other sizes.
#include "app/png_encoder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <vector>

namespace corvale {
namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutChunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t size) {
    PutU32(out, static_cast<uint32_t>(size));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + size);
    PutU32(out, static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(size + 4))));
}

std::vector<uint8_t> OneShotPng(const std::vector<uint8_t>& rgba, int width, int height) {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutU32(header, width);
    PutU32(header, height);
    header.insert(header.end(), {8, 6, 0, 0, 0});
    PutChunk(png, "IHDR", header.data(), header.size());
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), rgba.begin() + rowBytes * y, rgba.begin() + rowBytes * (y + 1));
    }
    uLongf packedSize = compressBound(raw.size());
    std::vector<uint8_t> packed(packedSize);
    EXPECT_EQ(compress2(packed.data(), &packedSize, raw.data(), raw.size(), 1), Z_OK);
    PutChunk(png, "IDAT", packed.data(), packedSize);
    PutChunk(png, "IEND", nullptr, 0);
    return png;
}

// Flat areas, gradients and noise, as rendered frames mix them.
std::vector<uint8_t> Picture(int width, int height, uint32_t seed) {
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
            seed = seed * 1664525u + 1013904223u;
            const bool noisy = (x / 16 + y / 16) % 3 == 0;
            p[0] = noisy ? static_cast<uint8_t>(seed >> 24) : static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y * 3);
            p[2] = x < width / 2 ? 40 : static_cast<uint8_t>(seed >> 16);
            p[3] = 255;
        }
    }
    return rgba;
}

TEST(PngEncoder, WritesTheBytesOfTheOneShotEncoding) {
    struct Case {
        int width, height;
    };
    // The large one spans many deflate windows; the odd sizes' rows end at
    // no particular boundary; a smaller frame follows a larger one.
    const Case cases[] = {{1, 1}, {3, 7}, {257, 33}, {1024, 768}, {640, 480}, {5, 2}};
    PngEncoder encoder;
    uint32_t seed = 1;
    for (const Case& c : cases) {
        const std::vector<uint8_t> rgba = Picture(c.width, c.height, seed++);
        ASSERT_TRUE(encoder.Encode(rgba.data(), c.width, c.height));
        const std::vector<uint8_t> streamed(encoder.Data(), encoder.Data() + encoder.Size());
        EXPECT_EQ(streamed, OneShotPng(rgba, c.width, c.height)) << c.width << " x " << c.height;
    }
}

TEST(PngEncoder, RefusesAnEmptyPicture) {
    PngEncoder encoder;
    const uint8_t pixel[4] = {};
    EXPECT_FALSE(encoder.Encode(pixel, 0, 1));
    EXPECT_FALSE(encoder.Encode(pixel, 1, -1));
    EXPECT_TRUE(encoder.Encode(pixel, 1, 1));
}

}  // namespace
}  // namespace corvale
