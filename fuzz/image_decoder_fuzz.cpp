// Fuzzes picture decoding the way texture creation uses it: a file that
// decodes must describe itself consistently (size within the limits, pixel
// bytes matching size and format), and its whole mip chain must be made.
#include <cstdint>
#include <cstdlib>

#include "textures/image_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    corvale::DecodedImage image;
    if (!corvale::DecodeImage(data, size, image)) {
        if (!image.pixels.empty()) std::abort();
        return 0;
    }
    while (true) {
        const uint32_t bpp = corvale::FormatBytesPerPixel(image.format);
        if (bpp == 0 || image.width <= 0 || image.height <= 0 ||
            image.width > corvale::kMaxImageDimension ||
            image.height > corvale::kMaxImageDimension ||
            image.pixels.size() != static_cast<size_t>(image.width) * image.height * bpp) {
            std::abort();
        }
        if (image.width == 1 && image.height == 1) break;
        image = corvale::NextMipLevel(image);
    }
    return 0;
}
