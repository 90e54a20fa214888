/*
 * Answers what each Direct3D format becomes in OpenGL from one constant table, which CORVALE_GLES
 * builds in one of two versions. The lookup scans the table and hands out a pointer into it, and
 * the capability check turns the flags of that row into a Direct3D result code. Both versions list
 * the same formats with the same capability flags, so a format is accepted or refused alike in
 * each; storage, transfer layout and channel mapping are what differ. No GL call is made here, so
 * a format can be checked without a context.
 */
#include "display/gl/gl_formats.h"

namespace corvale {
namespace {

#if CORVALE_GLES
// ES has no swizzles (the field is unused): formats without alpha are stored
// without it (or with it set on upload), alpha-only and luminance pictures in
// ES's unsized GL_ALPHA and GL_LUMINANCE, which read as Direct3D's A8 and L8 do.
#define IDENTITY \
    { GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA }
// Bytes per pixel describe the Direct3D memory that callers lock, before any conversion: X8R8G8B8
// takes 4 although its GL_RGB upload takes 3. Rows that end without a conversion get
// PixelConversion::NONE; R5G6B5 can do so because both APIs pack it alike.
const GlFormat kFormats[] = {
    {D3DFMT_A8R8G8B8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, IDENTITY, true, true, false, false,
     PixelConversion::BGRA_TO_RGBA},
    {D3DFMT_X8R8G8B8, GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, 4, IDENTITY, true, true, false, false,
     PixelConversion::BGRX_TO_RGB},
    {D3DFMT_R5G6B5, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2, IDENTITY, true, true, false,
     false},
    {D3DFMT_X1R5G5B5, GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 2, IDENTITY, true, false,
     false, false, PixelConversion::XRGB1555_TO_RGBA5551},
    {D3DFMT_A1R5G5B5, GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 2, IDENTITY, true, false,
     false, false, PixelConversion::ARGB1555_TO_RGBA5551},
    {D3DFMT_A4R4G4B4, GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 2, IDENTITY, true, false, false,
     false, PixelConversion::ARGB4444_TO_RGBA4444},
    {D3DFMT_A8, GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 1, IDENTITY, true, false, false, false},
    {D3DFMT_L8, GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, 1, IDENTITY, true, false, false,
     false},
    {D3DFMT_D16, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 2, IDENTITY, false,
     false, true, false},
    {D3DFMT_D24S8, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4, IDENTITY, false,
     false, true, true},
    {D3DFMT_D24X8, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 4, IDENTITY, false,
     false, true, false},
    // ES has no 32-bit integer depth; 24 bits is what most desktop drivers give for it too.
    {D3DFMT_D32, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 4, IDENTITY, false,
     false, true, false},
};
#undef IDENTITY
#else
// Formats whose memory lacks alpha read alpha 1 through the swizzle, so a
// 24-bit picture or a 16-bit render target blends as opaque.
const GlFormat kFormats[] = {
    {D3DFMT_A8R8G8B8,
     GL_RGBA8,
     GL_BGRA,
     GL_UNSIGNED_BYTE,
     4,
     {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA},
     true,
     true,
     false,
     false},
    {D3DFMT_X8R8G8B8,
     GL_RGB8,
     GL_BGRA,
     GL_UNSIGNED_BYTE,
     4,
     {GL_RED, GL_GREEN, GL_BLUE, GL_ONE},
     true,
     true,
     false,
     false},
    {D3DFMT_R5G6B5,
     GL_RGB565,
     GL_RGB,
     GL_UNSIGNED_SHORT_5_6_5,
     2,
     {GL_RED, GL_GREEN, GL_BLUE, GL_ONE},
     true,
     true,
     false,
     false},
    {D3DFMT_X1R5G5B5,
     GL_RGB5_A1,
     GL_BGRA,
     GL_UNSIGNED_SHORT_1_5_5_5_REV,
     2,
     {GL_RED, GL_GREEN, GL_BLUE, GL_ONE},
     true,
     false,
     false,
     false},
    {D3DFMT_A1R5G5B5,
     GL_RGB5_A1,
     GL_BGRA,
     GL_UNSIGNED_SHORT_1_5_5_5_REV,
     2,
     {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA},
     true,
     false,
     false,
     false},
    // Alpha in bits 12-15, red 8-11, green 4-7, blue 0-3.
    {D3DFMT_A4R4G4B4,
     GL_RGBA4,
     GL_BGRA,
     GL_UNSIGNED_SHORT_4_4_4_4_REV,
     2,
     {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA},
     true,
     false,
     false,
     false},
    {D3DFMT_A8,
     GL_R8,
     GL_RED,
     GL_UNSIGNED_BYTE,
     1,
     {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED},
     true,
     false,
     false,
     false},
    {D3DFMT_L8,
     GL_R8,
     GL_RED,
     GL_UNSIGNED_BYTE,
     1,
     {GL_RED, GL_RED, GL_RED, GL_ONE},
     true,
     false,
     false,
     false},
    {D3DFMT_D16,
     GL_DEPTH_COMPONENT16,
     GL_DEPTH_COMPONENT,
     GL_UNSIGNED_SHORT,
     2,
     {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA},
     false,
     false,
     true,
     false},
    {D3DFMT_D24S8,
     GL_DEPTH24_STENCIL8,
     GL_DEPTH_STENCIL,
     GL_UNSIGNED_INT_24_8,
     4,
     {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA},
     false,
     false,
     true,
     true},
    {D3DFMT_D24X8,
     GL_DEPTH_COMPONENT24,
     GL_DEPTH_COMPONENT,
     GL_UNSIGNED_INT,
     4,
     {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA},
     false,
     false,
     true,
     false},
    {D3DFMT_D32,
     GL_DEPTH_COMPONENT32,
     GL_DEPTH_COMPONENT,
     GL_UNSIGNED_INT,
     4,
     {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA},
     false,
     false,
     true,
     false},
};
#endif

}  // namespace

// The pointer refers to static storage, so it stays valid for the whole run and must not be freed.
// Each format has one row per table, so the first match is the only one.
const GlFormat* FindGlFormat(Format format) {
    for (const GlFormat& entry : kFormats) {
        if (entry.format == format) return &entry;
    }
    return nullptr;
}

}  // namespace corvale

namespace corvale {

// These are the rows whose renderTarget flag is set. The list is written out apart from the table,
// so a change to one has to be carried to the other.
bool IsBackBufferFormat(Format format) {
    return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5;
}

// The order of the tests matters: depth-stencil usage is settled first, and the render-target and
// texture flags are consulted only without it. D3DUSAGE_DYNAMIC has no test of its own, so such a
// request is answered by the texture flag.
DeviceResult CheckGlFormat(uint32_t usage, ResourceType type, Format format) {
    const GlFormat* info = FindGlFormat(format);
    if (!info) return D3DERR_NOTAVAILABLE;
    // Depth is offered as a plain surface and not as a texture: D24S8 passes with D3DRTYPE_SURFACE
    // and fails with D3DRTYPE_TEXTURE. GlTexture::Create refuses this usage as well.
    if (usage & D3DUSAGE_DEPTHSTENCIL) {
        return info->depth && type == D3DRTYPE_SURFACE ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    if (type != D3DRTYPE_SURFACE && type != D3DRTYPE_TEXTURE) return D3DERR_NOTAVAILABLE;
    // A1R5G5B5 is refused here but accepted below as an ordinary texture. Depth formats have both
    // flags false, so without depth-stencil usage they are refused either way.
    if (usage & D3DUSAGE_RENDERTARGET) return info->renderTarget ? D3D_OK : D3DERR_NOTAVAILABLE;
    return info->texture ? D3D_OK : D3DERR_NOTAVAILABLE;
}

}  // namespace corvale
