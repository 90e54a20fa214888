// PNG files, written with stb_image_write.
#pragma once

#include <cstdint>
#include <vector>

#include "image.h"

namespace corvale {

// The bytes of a PNG file holding `image`, as RGBA or (with `withAlpha`
// false) RGB. Empty when encoding fails.
std::vector<uint8_t> EncodePngFile(const Image& image, bool withAlpha);

}  // namespace corvale
