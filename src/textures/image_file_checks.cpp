#include "textures/image_file_checks.h"

#include <cstring>

namespace corvale {
namespace {

bool IsPng(const uint8_t* data, size_t size) {
    return size >= 8 && data[0] == 0x89 && data[1] == 'P' && data[2] == 'N' && data[3] == 'G';
}

// Where a JPEG's first marker after its start marker begins, or 0 when the
// file is no JPEG. The decoder takes any number of fill bytes (0xFF) before
// the start marker, so this does too.
size_t JpegBody(const uint8_t* data, size_t size) {
    if (size < 2 || data[0] != 0xFF) return 0;
    size_t at = 1;
    while (at < size && data[at] == 0xFF) ++at;
    return at < size && data[at] == 0xD8 ? at + 1 : 0;
}

bool IsJpeg(const uint8_t* data, size_t size) {
    return JpegBody(data, size) != 0;
}

bool IsPnm(const uint8_t* data, size_t size) {
    return size >= 2 && data[0] == 'P' && (data[1] == '5' || data[1] == '6');
}

// Whether every PNG chunk up to the end marker lies inside the file. The
// decoder grows its data buffer to the length a chunk claims before reading
// it: a 200-byte file claiming a 2 GB chunk would ask for 2 GB.
bool PngChunksFit(const uint8_t* data, size_t size) {
    size_t at = 8;
    while (at < size) {
        if (size - at < 12) return false;  // length, type and CRC at least
        const uint32_t length = uint32_t{data[at]} << 24 | uint32_t{data[at + 1]} << 16 |
                                uint32_t{data[at + 2]} << 8 | data[at + 3];
        if (length > size - at - 12) return false;
        if (data[at + 4] == 'I' && data[at + 5] == 'E' && data[at + 6] == 'N' &&
            data[at + 7] == 'D') {
            return true;
        }
        at += 12 + size_t{length};
    }
    return true;
}

// Whether every Huffman table of a JPEG holds at most 256 codes. The decoder
// writes a table's code lengths and symbols into arrays of 256 (and 257)
// without checking the sum of the sixteen counts. Bytes past the end read as
// 0, as the decoder reads them.
bool JpegTablesFit(const uint8_t* data, size_t size) {
    auto byte = [&](size_t at) -> uint32_t { return at < size ? data[at] : 0; };
    size_t at = JpegBody(data, size);
    while (at + 1 < size) {
        if (data[at] != 0xFF) {
            ++at;  // entropy-coded data between markers
            continue;
        }
        const uint32_t marker = data[at + 1];
        // Fill bytes, stuffed zeros, restarts and markers without a length.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            at += 2;
            continue;
        }
        if (marker == 0xD9) return true;
        const size_t length = byte(at + 2) << 8 | byte(at + 3);
        if (length < 2) return true;  // the decoder refuses it itself
        const size_t end = at + 2 + length;
        if (marker == 0xC4) {
            for (size_t table = at + 4; table < end;) {
                uint32_t codes = 0;
                for (size_t i = 0; i < 16; ++i) codes += byte(table + 1 + i);
                if (codes > 256) return false;
                table += 17 + codes;
            }
        }
        at = end;
    }
    return true;
}

// Whether the PNM header's three numbers (width, height, largest value) stay
// at 65535 or less: the decoder's number reader overflows on long ones.
bool PnmHeaderFits(const uint8_t* data, size_t size) {
    size_t at = 2;
    for (int number = 0; number < 3; ++number) {
        while (at < size) {
            if (data[at] == '#') {
                while (at < size && data[at] != '\n' && data[at] != '\r') ++at;
            } else if (data[at] == ' ' || (data[at] >= '\t' && data[at] <= '\r')) {
                ++at;
            } else {
                break;
            }
        }
        uint32_t value = 0;
        while (at < size && data[at] >= '0' && data[at] <= '9') {
            value = value * 10 + static_cast<uint32_t>(data[at++] - '0');
            if (value > 65535) return false;
        }
    }
    return true;
}

// Whether the file starts as one of the kinds the decoder tries before TGA,
// which has no signature of its own.
bool HasOtherSignature(const uint8_t* data, size_t size) {
    auto starts = [&](const char* tag, size_t length) {
        return size >= length && std::memcmp(data, tag, length) == 0;
    };
    return IsPng(data, size) || IsJpeg(data, size) || IsPnm(data, size) || IsBmp(data, size) ||
           starts("GIF", 3) || starts("8BPS", 4) || starts("\x53\x80\xF6\x34", 4) ||
           starts("#?RADIANCE", 10) || starts("#?RGBE", 6);
}

uint32_t Le16(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8;
}

}  // namespace

bool TgaCutShort(const uint8_t* data, size_t size) {
    constexpr size_t kHeader = 18;
    if (size < kHeader || HasOtherSignature(data, size)) return false;
    const uint32_t idLength = data[0], colourMapType = data[1], type = data[2];
    const uint32_t mapLength = Le16(data + 5), mapEntryBits = data[7];
    const uint64_t width = Le16(data + 12), height = Le16(data + 14);
    const uint32_t bits = data[16];
    const bool rle = type >= 9 && type <= 11;
    if (colourMapType > 1 || !((type >= 1 && type <= 3) || rle) || width == 0 || height == 0 ||
        (bits != 8 && bits != 15 && bits != 16 && bits != 24 && bits != 32)) {
        return false;
    }
    uint64_t at = kHeader + idLength;
    if (colourMapType == 1) at += uint64_t{mapLength} * ((mapEntryBits + 7) / 8);
    const uint64_t pixelBytes = (bits + 7) / 8;
    const uint64_t pixels = width * height;
    if (!rle) return size < at + pixels * pixelBytes;
    // Run-length packets: a count byte, then one pixel repeated or that many.
    for (uint64_t done = 0; done < pixels;) {
        if (at >= size) return true;
        const uint8_t packet = data[at++];
        const uint64_t count = (packet & 0x7F) + 1u;
        at += (packet & 0x80) != 0 ? pixelBytes : count * pixelBytes;
        done += count;
    }
    return at > size;
}

bool IsBmp(const uint8_t* data, size_t size) {
    return size >= 2 && data[0] == 'B' && data[1] == 'M';
}

// A header may promise far more pixels than the file could ever hold (the
// decoder fills what a cut-short file lacks), so a few bytes would cost
// hundreds of megabytes and seconds of work. Deflate expands at most 1032
// times and a pixel takes at least one bit, so PNG stays under 1032 x 8
// pixels a byte; JPEG and GIF get the same allowance. The other formats are
// raw or run-length coded: 128 pixels for a 1-byte count and a pixel at most.
int64_t MaxPixelsPerByte(const uint8_t* data, size_t size) {
    const bool gif = size >= 3 && data[0] == 'G' && data[1] == 'I' && data[2] == 'F';
    return IsPng(data, size) || IsJpeg(data, size) || gif ? 1032 * 8 : 64;
}

bool StructureIsSafe(const uint8_t* data, size_t size) {
    if (IsPng(data, size)) return PngChunksFit(data, size);
    if (IsJpeg(data, size)) return JpegTablesFit(data, size);
    if (IsPnm(data, size)) return PnmHeaderFits(data, size);
    return true;
}

}  // namespace corvale
