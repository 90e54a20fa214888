// Reads back the PNG files a capture writes (8-bit RGBA, one or more IDAT
// chunks, filter "none"), checking every chunk's CRC and the image's size,
// so a cut or damaged file is told apart from a whole one.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace corvale::test {

struct PngImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;  // empty when the file is not a whole PNG
};

inline PngImage ReadPng(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(file)), {});
    auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(png[at])) << 24 |
               static_cast<uint32_t>(static_cast<uint8_t>(png[at + 1])) << 16 |
               static_cast<uint32_t>(static_cast<uint8_t>(png[at + 2])) << 8 |
               static_cast<uint8_t>(png[at + 3]);
    };
    PngImage image;
    if (png.size() < 8 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return image;
    std::string packed;
    bool ended = false;
    for (size_t at = 8; at + 12 <= png.size() && !ended;) {
        const uint32_t size = u32(at);
        if (size > png.size() - at - 12) return image;
        const std::string type = png.substr(at + 4, 4);
        const auto* bytes = reinterpret_cast<const Bytef*>(png.data() + at + 4);
        if (crc32(0, bytes, size + 4) != u32(at + 8 + size)) return image;
        if (type == "IHDR" && size == 13) {
            image.width = u32(at + 8);
            image.height = u32(at + 12);
        } else if (type == "IDAT") {
            packed.append(png, at + 8, size);
        } else if (type == "IEND") {
            ended = at + 12 == png.size();
        }
        at += 12 + size;
    }
    if (!ended || image.width == 0 || image.height == 0) return image;
    const size_t rowBytes = image.width * 4 + 1;
    std::vector<uint8_t> raw(rowBytes * image.height + 1);
    uLongf rawSize = raw.size();
    if (uncompress(raw.data(), &rawSize, reinterpret_cast<const Bytef*>(packed.data()),
                   packed.size()) != Z_OK ||
        rawSize != rowBytes * image.height) {
        return image;
    }
    for (uint32_t y = 0; y < image.height; ++y) {
        const uint8_t* row = raw.data() + rowBytes * y;
        if (row[0] != 0) return PngImage{image.width, image.height, {}};
        image.rgba.insert(image.rgba.end(), row + 1, row + rowBytes);
    }
    return image;
}

}  // namespace corvale::test
