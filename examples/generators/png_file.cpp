/*
 * Packs an image's pixels as PNG bytes in memory, with stb handing its output to a callback that
 * appends to a vector.
 */
#include "png_file.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

namespace corvale {

namespace {

void Append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

std::vector<uint8_t> EncodePngFile(const Image& image, bool withAlpha) {
    std::vector<uint8_t> pixels = image.ToRgba8();
    if (!withAlpha) {
        size_t to = 0;
        // Compacting in place works because each write lands at or before the byte just read: the
        // second pixel moves from 4 to 3.
        for (size_t from = 0; from < pixels.size(); from += 4) {
            pixels[to++] = pixels[from];
            pixels[to++] = pixels[from + 1];
            pixels[to++] = pixels[from + 2];
        }
        pixels.resize(to);
    }
    const int components = withAlpha ? 4 : 3;
    std::vector<uint8_t> out;
    // Rows are tightly packed, so the stride is width times components.
    if (stbi_write_png_to_func(Append, &out, image.Width(), image.Height(), components,
                               pixels.data(), image.Width() * components) == 0) {
        out.clear();
    }
    return out;
}

}  // namespace corvale
