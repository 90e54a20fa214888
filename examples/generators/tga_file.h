// Truevision TGA files: uncompressed true colour (image type 2), 24 bits
// (no alpha) or 32 bits (8 alpha bits), stored top row first.
#pragma once

#include <cstdint>
#include <vector>

#include "image.h"

namespace corvale {

// The bytes of a TGA file holding `image`; with `withAlpha` false the alpha
// channel is dropped.
std::vector<uint8_t> EncodeTgaFile(const Image& image, bool withAlpha);

}  // namespace corvale
