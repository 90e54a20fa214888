// Helpers shared by every device backend and its users.
#include "display/device.h"

#include <cstring>

namespace corvale {

// Stateless arithmetic on device values: byte sizes of vertices and pixels, vertex counts of
// draws, and conversions of colour and float words. The functions share no data, and the size and
// count lookups answer an unlisted format or primitive type with 0 instead of an error.
uint32_t FvfVertexSize(uint32_t fvf) {
    uint32_t size = 0;
    switch (fvf & D3DFVF_POSITION_MASK) {
        case D3DFVF_XYZ:
            size += 12;
            break;
        case D3DFVF_XYZRHW:
            size += 16;
            break;
        default:
            break;
    }
    if (fvf & D3DFVF_NORMAL) size += 12;
    if (fvf & D3DFVF_PSIZE) size += 4;
    if (fvf & D3DFVF_DIFFUSE) size += 4;
    if (fvf & D3DFVF_SPECULAR) size += 4;
    // The count field can hold up to 15; past set 7 the shift below would reach 32 bits, which is
    // undefined for a 32-bit value.
    uint32_t sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    if (sets > 8) sets = 8;
    for (uint32_t set = 0; set < sets; ++set) {
        // Size code 0 means two floats, so XYZ | DIFFUSE | TEX1 gives 12 + 4 + 8 = 24 bytes.
        switch ((fvf >> (16 + set * 2)) & 3) {
            case D3DFVF_TEXTUREFORMAT1:
                size += 4;
                break;
            case D3DFVF_TEXTUREFORMAT2:
                size += 8;
                break;
            case D3DFVF_TEXTUREFORMAT3:
                size += 12;
                break;
            case D3DFVF_TEXTUREFORMAT4:
                size += 16;
                break;
        }
    }
    return size;
}

uint32_t FormatBytesPerPixel(Format format) {
    switch (format) {
        case D3DFMT_A8R8G8B8:
        // Unused X bits still occupy memory, so they count.
        case D3DFMT_X8R8G8B8:
        case D3DFMT_D32:
        case D3DFMT_D24S8:
        case D3DFMT_D24X8:
        case D3DFMT_D24X4S4:
        case D3DFMT_INDEX32:
            return 4;
        case D3DFMT_R8G8B8:
            return 3;
        case D3DFMT_R5G6B5:
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
        case D3DFMT_A4R4G4B4:
        case D3DFMT_D16:
        case D3DFMT_D16_LOCKABLE:
        case D3DFMT_D15S1:
        case D3DFMT_INDEX16:
            return 2;
        case D3DFMT_A8:
        case D3DFMT_L8:
            return 1;
        default:
            return 0;
    }
}

uint32_t PrimitiveVertexCount(PrimitiveType type, uint32_t primitiveCount) {
    // Without this, strips and fans would report 1 or 2 vertices for an empty draw.
    if (primitiveCount == 0) return 0;
    switch (type) {
        case D3DPT_POINTLIST:
            return primitiveCount;
        case D3DPT_LINELIST:
            return primitiveCount * 2;
        case D3DPT_LINESTRIP:
            return primitiveCount + 1;
        case D3DPT_TRIANGLELIST:
            return primitiveCount * 3;
        // Each triangle after the first adds one vertex: 4 triangles take 6.
        case D3DPT_TRIANGLESTRIP:
        case D3DPT_TRIANGLEFAN:
            return primitiveCount + 2;
        default:
            return 0;
    }
}

ColorValue ColorValueFromArgb(uint32_t argb) {
    // Alpha moves from the top byte to last place: 0x80FF0000 becomes {1, 0, 0, 0.502}.
    return {((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
            ((argb >> 24) & 0xFF) / 255.0f};
}

uint32_t FloatBits(float value) {
    uint32_t bits;
    // Copies the bit pattern without numeric conversion or breaking aliasing rules: 1.0f becomes
    // 0x3F800000.
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float FloatFromBits(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace corvale
