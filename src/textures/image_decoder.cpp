#include "textures/image_decoder.h"

#include <climits>
#include <cstdlib>
#include <memory>

#include "textures/image_file_checks.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 16384
// Everything the decoder allocates starts zeroed. Some damaged files make it
// read parts of its state no marker of the file ever set (a JPEG scan using a
// Huffman table the file never defined): zeros turn that into a clean
// decoding error instead of a read through whatever was in memory before.
#define STBI_MALLOC(size) std::calloc(1, (size))
#define STBI_REALLOC(pointer, size) std::realloc((pointer), (size))
#define STBI_FREE(pointer) std::free(pointer)
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace corvale {
namespace {

struct StbFree {
    void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};

bool WithinLimits(int width, int height) {
    return width <= kMaxImageDimension && height <= kMaxImageDimension &&
           static_cast<int64_t>(width) * height <= kMaxImagePixels;
}

// stb's channel order (R G B A) to the texture's memory order (B G R A).
void ToTextureMemory(const stbi_uc* in, int channels, size_t count, DecodedImage& image) {
    if (channels == 1) {
        image.format = D3DFMT_L8;
        image.pixels.assign(in, in + count);
        return;
    }
    image.format = (channels == 3) ? D3DFMT_X8R8G8B8 : D3DFMT_A8R8G8B8;
    image.pixels.resize(count * 4);
    uint8_t* out = image.pixels.data();
    for (size_t i = 0; i < count; ++i, in += channels, out += 4) {
        switch (channels) {
            case 2:  // grey and alpha
                out[0] = out[1] = out[2] = in[0];
                out[3] = in[1];
                break;
            case 3:
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
                out[3] = 255;
                break;
            default:
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
                out[3] = in[3];
                break;
        }
    }
}

}  // namespace

const char* ImageDecodeErrorText(ImageDecodeError error) {
    switch (error) {
        case ImageDecodeError::None:
            return "decoded";
        case ImageDecodeError::Empty:
            return "the file is empty";
        case ImageDecodeError::Unrecognised:
            return "not an image the decoder reads: unknown format, damaged header, or over "
                   "16384 pixels a side";
        case ImageDecodeError::TooLarge:
            return "over the size limit (16384 pixels a side, 67108864 pixels in all)";
        case ImageDecodeError::Damaged:
            return "the image data is damaged or cut short";
    }
    return "unknown error";
}

bool DecodeImage(const uint8_t* data, size_t size, DecodedImage& image) {
    return DecodeImageFile(data, size, image) == ImageDecodeError::None;
}

ImageDecodeError DecodeImageFile(const uint8_t* data, size_t size, DecodedImage& image) {
    image = DecodedImage{};
    if (!data || size == 0) return ImageDecodeError::Empty;
    if (size > static_cast<size_t>(INT_MAX)) return ImageDecodeError::TooLarge;
    const int length = static_cast<int>(size);
    // Before the decoder reads even the header: for some kinds it builds
    // tables from what it reads on the way.
    if (!StructureIsSafe(data, size)) return ImageDecodeError::Damaged;
    int width = 0, height = 0, channels = 0;
    // The header's size is checked before stb allocates anything for it.
    // Readers that refuse an oversized header themselves leave it unrecognised.
    if (!stbi_info_from_memory(data, length, &width, &height, &channels)) {
        return ImageDecodeError::Unrecognised;
    }
    // A BMP stored top row first says so with a negative height, which the
    // header reader hands on as it is (the pixel reader takes its size).
    if (IsBmp(data, size) && height < 0 && height != INT_MIN) height = -height;
    if (width <= 0 || height <= 0) return ImageDecodeError::Unrecognised;
    if (!WithinLimits(width, height)) return ImageDecodeError::TooLarge;
    if (static_cast<int64_t>(width) * height >
        static_cast<int64_t>(size) * MaxPixelsPerByte(data, size)) {
        return ImageDecodeError::Damaged;
    }
    std::unique_ptr<stbi_uc, StbFree> pixels(
        stbi_load_from_memory(data, length, &width, &height, &channels, 0));
    if (!pixels || width <= 0 || height <= 0 || channels < 1 || channels > 4) {
        return ImageDecodeError::Damaged;
    }
    if (!WithinLimits(width, height)) return ImageDecodeError::TooLarge;
    image.width = width;
    image.height = height;
    ToTextureMemory(pixels.get(), channels, static_cast<size_t>(width) * height, image);
    return ImageDecodeError::None;
}

DecodedImage NextMipLevel(const DecodedImage& source) {
    DecodedImage level;
    level.format = source.format;
    level.width = source.width > 1 ? source.width / 2 : 1;
    level.height = source.height > 1 ? source.height / 2 : 1;
    const uint32_t bpp = FormatBytesPerPixel(source.format);
    if (bpp == 0 || source.width <= 0 || source.height <= 0 ||
        source.pixels.size() < static_cast<size_t>(source.width) * source.height * bpp) {
        return DecodedImage{};
    }
    level.pixels.resize(static_cast<size_t>(level.width) * level.height * bpp);
    const int stepX = source.width > 1 ? 1 : 0;
    const int stepY = source.height > 1 ? 1 : 0;
    const size_t sourcePitch = static_cast<size_t>(source.width) * bpp;
    uint8_t* out = level.pixels.data();
    for (int y = 0; y < level.height; ++y) {
        const uint8_t* row0 = source.pixels.data() + static_cast<size_t>(y * 2) * sourcePitch;
        const uint8_t* row1 = row0 + stepY * sourcePitch;
        for (int x = 0; x < level.width; ++x) {
            const size_t left = static_cast<size_t>(x * 2) * bpp;
            const size_t right = left + stepX * bpp;
            for (uint32_t c = 0; c < bpp; ++c, ++out) {
                const unsigned sum =
                    row0[left + c] + row0[right + c] + row1[left + c] + row1[right + c];
                *out = static_cast<uint8_t>((sum + 2) / 4);
            }
        }
    }
    return level;
}

}  // namespace corvale
