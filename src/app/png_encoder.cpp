/*
 * Builds a whole PNG in one reused buffer. Encode lays down the signature and header, then lets
 * deflate write directly behind the space left for the IDAT length and type; FinishChunk fills in
 * that space and the CRC once the compressed size is known. The zlib stream and the buffer are
 * shared by successive calls, so an encoder serves one thread at a time.
 */
#include "app/png_encoder.h"

#include <cstring>

namespace corvale {
namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr size_t kHeaderChunkBytes = 12 + 13;
constexpr size_t kChunkFrameBytes = 12;  // length, type, CRC
constexpr int kLevel = 1;

// Most significant byte first, as PNG requires: 640 becomes 00 00 02 80.
void PutU32(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// Writes the length and type of a chunk whose `size` data bytes follow at
// `at + 8`, and its CRC after them. Returns the offset past the chunk.
size_t FinishChunk(uint8_t* out, size_t at, const char type[4], size_t size) {
    PutU32(out + at, static_cast<uint32_t>(size));
    std::memcpy(out + at + 4, type, 4);
    // The CRC covers the type and the data but not the length, hence the start at `at + 4` and the
    // 4 extra bytes.
    const uLong crc = crc32(0L, out + at + 4, static_cast<uInt>(size + 4));
    PutU32(out + at + 8 + size, static_cast<uint32_t>(crc));
    return at + kChunkFrameBytes + size;
}

}  // namespace

PngEncoder::PngEncoder() {
    ready_ = deflateInit(&stream_, kLevel) == Z_OK;
}

PngEncoder::~PngEncoder() {
    if (ready_) deflateEnd(&stream_);
}

bool PngEncoder::Deflate(const uint8_t* data, size_t size, int flush) {
    stream_.next_in = const_cast<Bytef*>(data);
    stream_.avail_in = static_cast<uInt>(size);
    const int result = deflate(&stream_, flush);
    // All input must be consumed, and the last call must reach Z_STREAM_END; Z_OK there would mean
    // the output space ran out.
    return stream_.avail_in == 0 && (flush == Z_FINISH ? result == Z_STREAM_END : result == Z_OK);
}

bool PngEncoder::Encode(const uint8_t* rgba, int width, int height) {
    // Keeps Size() at 0 when this call fails.
    size_ = 0;
    if (!ready_ || width <= 0 || height <= 0 || deflateReset(&stream_) != Z_OK) return false;
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    const size_t rawBytes = (rowBytes + 1) * static_cast<size_t>(height);
    if (rawBytes > 0xFFFFFFFFu) return false;
    const size_t bound = deflateBound(&stream_, static_cast<uLong>(rawBytes));
    // 8 + 25 = 33, the offset of the IDAT length; its data starts at 41.
    const size_t idat = sizeof kSignature + kHeaderChunkBytes;
    const size_t capacity = idat + kChunkFrameBytes + bound + kChunkFrameBytes;
    try {
        // The buffer only grows, so size_, not out_.size(), tells where the image ends.
        if (out_.size() < capacity) out_.resize(capacity);
    } catch (...) {
        return false;
    }
    uint8_t* out = out_.data();
    std::memcpy(out, kSignature, sizeof kSignature);
    uint8_t* header = out + sizeof kSignature + 8;
    PutU32(header, static_cast<uint32_t>(width));
    PutU32(header + 4, static_cast<uint32_t>(height));
    const uint8_t rest[5] = {8, 6, 0, 0, 0};  // 8 bits, RGBA, deflate, filters, no interlace
    std::memcpy(header + 8, rest, sizeof rest);
    FinishChunk(out, sizeof kSignature, "IHDR", 13);

    stream_.next_out = out + idat + 8;
    stream_.avail_out = static_cast<uInt>(bound);
    static const uint8_t kFilterNone = 0;
    for (int y = 0; y < height; ++y) {
        const bool last = y + 1 == height;
        // The filter byte is fed as an input of its own, which spares copying each row behind it.
        if (!Deflate(&kFilterNone, 1, Z_NO_FLUSH) ||
            !Deflate(rgba + rowBytes * static_cast<size_t>(y), rowBytes,
                     last ? Z_FINISH : Z_NO_FLUSH)) {
            return false;
        }
    }
    const size_t end = FinishChunk(out, idat, "IDAT", stream_.total_out);
    size_ = FinishChunk(out, end, "IEND", 0);
    return true;
}

}  // namespace corvale
