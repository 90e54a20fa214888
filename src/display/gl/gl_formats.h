// How each device format is stored, uploaded and sampled in OpenGL.
#pragma once

#include "display/gl/gl_api.h"
#include "display/gl/gl_pixel_conversion.h"

#include "display/device.h"

namespace corvale {

struct GlFormat {
    Format format;
    GLenum internalFormat;
    GLenum uploadFormat;  // pixel transfer format of the format's memory layout
    GLenum uploadType;
    uint32_t bytesPerPixel;
    GLint swizzle[4];   // what the shader reads as r, g, b, a
    bool texture;       // usable as a lockable texture
    bool renderTarget;  // usable as a render-target texture and as a back buffer
    bool depth;
    bool stencil;
    // How memory is rearranged before upload (ES only; uploadFormat and
    // uploadType describe the converted layout).
    PixelConversion conversion = PixelConversion::NONE;
};

// The entry of `format`, or null when this backend does not support it.
const GlFormat* FindGlFormat(Format format);

}  // namespace corvale

namespace corvale {

// Back-buffer formats the backend accepts.
bool IsBackBufferFormat(Format format);

// The answer to "can a resource of `format` be made with `usage`" (the usage
// bits D3DUSAGE_RENDERTARGET, D3DUSAGE_DEPTHSTENCIL, D3DUSAGE_DYNAMIC or none).
DeviceResult CheckGlFormat(uint32_t usage, ResourceType type, Format format);

}  // namespace corvale
