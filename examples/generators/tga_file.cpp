#include "tga_file.h"

namespace corvale {

std::vector<uint8_t> EncodeTgaFile(const Image& image, bool withAlpha) {
    const int width = image.Width(), height = image.Height();
    std::vector<uint8_t> out(18, 0);
    out[2] = 2;  // uncompressed true colour
    out[12] = static_cast<uint8_t>(width);
    out[13] = static_cast<uint8_t>(width >> 8);
    out[14] = static_cast<uint8_t>(height);
    out[15] = static_cast<uint8_t>(height >> 8);
    out[16] = withAlpha ? 32 : 24;
    // Bit 5: the first stored row is the top one. Low bits: alpha bits.
    out[17] = static_cast<uint8_t>(0x20 | (withAlpha ? 8 : 0));
    const std::vector<uint8_t> rgba = image.ToRgba8();
    out.reserve(out.size() + rgba.size());
    for (size_t i = 0; i < rgba.size(); i += 4) {
        out.push_back(rgba[i + 2]);  // stored blue, green, red (, alpha)
        out.push_back(rgba[i + 1]);
        out.push_back(rgba[i]);
        if (withAlpha) out.push_back(rgba[i + 3]);
    }
    return out;
}

}  // namespace corvale
