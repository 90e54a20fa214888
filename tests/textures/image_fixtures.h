// Small image files written by tests: uncompressed TGA (24 and 32 bits, either
// row order), PNG (grey, grey with alpha, RGB, RGBA) and 24-bit BMP.
// Pixels are given as RGBA bytes, top row first.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace corvale::imagefixture {

using Bytes = std::vector<uint8_t>;

// Low byte first, as TGA and BMP store numbers: 0x1234 becomes 34 12. Bits above the lowest 16 are
// dropped.
inline void Put16(Bytes& out, uint32_t v) {
    out.push_back(v & 0xFF);
    out.push_back((v >> 8) & 0xFF);
}
inline void Put32(Bytes& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
// High byte first, the order PNG uses for lengths, sizes and checksums. The shift must be signed,
// since the loop ends when it reaches -8.
inline void Put32Big(Bytes& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back((v >> shift) & 0xFF);
}

// `bits` 24 or 32; `topFirst` sets the descriptor's origin bit.
inline Bytes Tga(int width, int height, const Bytes& rgba, int bits, bool topFirst = true) {
    // Type 2 is uncompressed true colour. The zeros stand for no ID text, no colour map and an
    // origin of 0, 0.
    Bytes out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Put16(out, width);
    Put16(out, height);
    out.push_back(static_cast<uint8_t>(bits));
    // The low four bits count the alpha bits of a pixel, so a top-down 32-bit file gets 0x28.
    out.push_back(static_cast<uint8_t>((topFirst ? 0x20 : 0) | (bits == 32 ? 8 : 0)));
    for (int r = 0; r < height; ++r) {
        // A bottom-up file starts with the last row of the picture: with height 2, r = 0 takes row
        // 1.
        const int row = topFirst ? r : height - 1 - r;
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = &rgba[(static_cast<size_t>(row) * width + x) * 4];
            out.insert(out.end(), {p[2], p[1], p[0]});
            if (bits == 32) out.push_back(p[3]);
        }
    }
    return out;
}

// A TGA header claiming a size, with no pixels behind it.
inline Bytes TgaHeaderOnly(int width, int height) {
    // The same header as Tga writes for 24 bits, top row first. Sizes must stay within 65535, or
    // Put16 cuts them.
    Bytes out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Put16(out, width);
    Put16(out, height);
    out.push_back(24);
    out.push_back(0x20);
    return out;
}

// The length counts the data alone, but the checksum covers the type and the data, which is why
// both are joined in one buffer first. `type` must have at least four characters.
inline void PngChunk(Bytes& out, const char* type, const Bytes& data) {
    Put32Big(out, static_cast<uint32_t>(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    Put32Big(out, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

// colourType 0 grey, 4 grey + alpha, 2 RGB, 6 RGBA (grey taken from red).
inline Bytes Png(int width, int height, const Bytes& rgba, int colourType) {
    // A colour type other than 0, 4 or 2 is written with four channels.
    const int channels = colourType == 0 ? 1 : colourType == 4 ? 2 : colourType == 2 ? 3 : 4;
    Bytes raw;
    for (int y = 0; y < height; ++y) {
        // Each row has this byte in front, so 3 x 2 RGB makes 2 * (1 + 9) = 20 bytes before
        // packing.
        raw.push_back(0);  // no filter
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
            switch (channels) {
                case 1:
                    raw.push_back(p[0]);
                    break;
                case 2:
                    raw.insert(raw.end(), {p[0], p[3]});
                    break;
                case 3:
                    raw.insert(raw.end(), {p[0], p[1], p[2]});
                    break;
                default:
                    raw.insert(raw.end(), {p[0], p[1], p[2], p[3]});
                    break;
            }
        }
    }
    // compressBound gives the worst case, so the buffer has room for incompressible data too.
    // compress then overwrites packedSize with the real length, and the buffer is cut to it.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(packedSize);
    compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()));
    packed.resize(packedSize);

    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    Put32Big(header, width);
    Put32Big(header, height);
    // 8 bits a channel, then the standard compression and filter methods and no interlacing. With
    // the two sizes this makes the 13 bytes IHDR must have.
    header.insert(header.end(), {8, static_cast<uint8_t>(colourType), 0, 0, 0});
    PngChunk(out, "IHDR", header);
    PngChunk(out, "IDAT", packed);
    PngChunk(out, "IEND", {});
    return out;
}

// 24-bit bottom-up BMP.
inline Bytes Bmp(int width, int height, const Bytes& rgba, bool topDown = false) {
    // BMP rows are padded to a multiple of four bytes: width 3 needs 9 and takes 12.
    const int pitch = (width * 3 + 3) & ~3;
    Bytes out = {'B', 'M'};
    // 54 is the 14-byte file header plus the 40-byte info header. A 3 x 2 picture gives 54 + 12 *
    // 2 = 78.
    Put32(out, 54 + pitch * height);
    Put32(out, 0);
    Put32(out, 54);
    Put32(out, 40);
    Put32(out, width);
    Put32(out, static_cast<uint32_t>(topDown ? -height : height));  // negative: top row first
    Put16(out, 1);
    Put16(out, 24);
    // The rest of the info header: no compression, and image size, resolution and palette counts
    // left at zero.
    for (int i = 0; i < 6; ++i) Put32(out, 0);
    for (int i = 0; i < height; ++i) {
        const int row = topDown ? i : height - 1 - i;
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = &rgba[(static_cast<size_t>(row) * width + x) * 4];
            out.insert(out.end(), {p[2], p[1], p[0]});
        }
        for (int pad = width * 3; pad < pitch; ++pad) out.push_back(0);
    }
    return out;
}

// A width x height picture whose pixel (x, y) is (x * 40, y * 40, 200, 100 + x + y).
inline Bytes Gradient(int width, int height) {
    Bytes rgba;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The cast wraps at 256: x = 7 gives 280, stored as 24. Colours are distinct along a
            // row just for small pictures.
            rgba.push_back(static_cast<uint8_t>(x * 40));
            rgba.push_back(static_cast<uint8_t>(y * 40));
            rgba.push_back(200);
            rgba.push_back(static_cast<uint8_t>(100 + x + y));
        }
    }
    return rgba;
}

}  // namespace corvale::imagefixture
