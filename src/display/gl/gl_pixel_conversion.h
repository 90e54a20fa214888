// Conversions of the device formats' memory into layouts OpenGL ES accepts.
// Desktop GL uploads every format as it lies (GL_BGRA and the _REV packed
// types, with swizzles for missing channels); ES has none of those, so the
// browser build rearranges the texels on upload instead.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvale {

enum class PixelConversion : uint8_t {
    NONE,
    BGRA_TO_RGBA,          // A8R8G8B8: bytes B G R A -> R G B A
    BGRX_TO_RGB,           // X8R8G8B8: bytes B G R X -> R G B
    ARGB1555_TO_RGBA5551,  // A1R5G5B5 words -> GL_UNSIGNED_SHORT_5_5_5_1
    XRGB1555_TO_RGBA5551,  // X1R5G5B5 words, alpha set
    ARGB4444_TO_RGBA4444,  // A4R4G4B4 words -> GL_UNSIGNED_SHORT_4_4_4_4
};

// Bytes a converted pixel takes, given the bytes of the source pixel.
uint32_t ConvertedPixelBytes(PixelConversion conversion, uint32_t sourceBytes);

// Converts `pixels` pixels from `source` into `dest` (room for
// pixels * ConvertedPixelBytes). 16-bit words are in the machine's order.
void ConvertPixels(PixelConversion conversion, const uint8_t* source, size_t pixels, uint8_t* dest);

}  // namespace corvale
