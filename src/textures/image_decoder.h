// Image files to texture memory: TGA, PNG, JPEG, BMP (and the other formats
// stb_image reads) decoded in the file's own format, and the box filter that
// makes the mip chain.
//
// Limits: at most kMaxImageDimension pixels a side and kMaxImagePixels in all;
// larger or malformed files are refused before anything of their size is
// allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "display/device.h"

namespace corvale {

inline constexpr int32_t kMaxImageDimension = 16384;
inline constexpr int64_t kMaxImagePixels = int64_t{1} << 26;
// The largest picture file read: the largest picture at four bytes a pixel
// uncompressed, with room for headers and palettes. A file or archive member
// declaring more is refused before it is read.
inline constexpr uint32_t kMaxPictureFileSize = uint32_t{4} * (uint32_t{1} << 26) + (1u << 20);

// Pixels in the memory layout of `format`, top row first, rows packed.
struct DecodedImage {
    int32_t width = 0;
    int32_t height = 0;
    Format format = D3DFMT_UNKNOWN;
    std::vector<uint8_t> pixels;
};

// Why an image file was refused.
enum class ImageDecodeError {
    None,
    Empty,         // no bytes
    Unrecognised,  // no format the decoder reads, a damaged header, or one that
                   // the format's own reader refuses as too large
    TooLarge,      // over kMaxImageDimension a side or kMaxImagePixels in all
    Damaged,       // the header is readable, the pixels are not
};

const char* ImageDecodeErrorText(ImageDecodeError error);

// Decodes a whole image file. Colour with alpha becomes A8R8G8B8, colour
// without X8R8G8B8 (x = 255), grey L8, grey with alpha A8R8G8B8. False for
// anything unreadable or over the limits.
bool DecodeImage(const uint8_t* data, size_t size, DecodedImage& image);
// The same, saying why a file is refused (None on success).
ImageDecodeError DecodeImageFile(const uint8_t* data, size_t size, DecodedImage& image);

// The next mip level of `source`: each texel the rounded mean of the 2 x 2
// (at an edge of size 1: 2 x 1 or 1) block above it. Sizes halve, at least 1.
DecodedImage NextMipLevel(const DecodedImage& source);

}  // namespace corvale
