// PNG encoding with zlib: one IDAT, filter "none" per row. A fast
// compression level keeps capture quick; the files are intermediate.
#include "app/png_writer.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

namespace corvale {

namespace {

// Appends the most significant byte first: 13 becomes 00 00 00 0D.
void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutChunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t size) {
    PutU32(out, static_cast<uint32_t>(size));
    // Taken after the length, which the CRC leaves out. It is an offset rather than a pointer
    // because the inserts may move the buffer.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (size > 0) out.insert(out.end(), data, data + size);
    const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(size + 4));
    PutU32(out, static_cast<uint32_t>(crc));
}

}  // namespace

// An empty result means failure, for a size that is not positive or a zlib error; WritePng relies
// on this and then leaves the path untouched.
std::vector<uint8_t> EncodePng(const uint8_t* rgba, int width, int height) {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (width <= 0 || height <= 0) return {};

    uint8_t header[13];
    for (int i = 0; i < 4; ++i) {
        header[i] = static_cast<uint8_t>(static_cast<uint32_t>(width) >> (24 - 8 * i));
        header[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(height) >> (24 - 8 * i));
    }
    header[8] = 8;   // bit depth
    header[9] = 6;   // RGBA
    header[10] = 0;  // deflate
    header[11] = 0;  // adaptive filtering
    header[12] = 0;  // no interlace
    PutChunk(png, "IHDR", header, sizeof header);

    const size_t rowBytes = static_cast<size_t>(width) * 4;
    // Each row gains one filter byte: a 2 x 2 picture has 8-byte rows and needs (8 + 1) * 2 = 18
    // bytes, the second row starting at 9.
    std::vector<uint8_t> raw((rowBytes + 1) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        uint8_t* row = raw.data() + (rowBytes + 1) * static_cast<size_t>(y);
        row[0] = 0;  // filter: none
        std::memcpy(row + 1, rgba + rowBytes * static_cast<size_t>(y), rowBytes);
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    // packedSize goes in as the capacity and comes back as the bytes used. The vector keeps its
    // full bound, so the chunk below must take packedSize.
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 1) !=
        Z_OK) {
        return {};
    }
    PutChunk(png, "IDAT", packed.data(), packedSize);
    PutChunk(png, "IEND", nullptr, 0);
    return png;
}

bool WritePng(const char* path, const uint8_t* rgba, int width, int height) {
    const std::vector<uint8_t> png = EncodePng(rgba, width, height);
    if (png.empty()) return false;
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    // fclose comes first so that the file is closed even after a short write; its own result
    // counts because buffered bytes may fail only then.
    return std::fclose(file) == 0 && written;
}

}  // namespace corvale
