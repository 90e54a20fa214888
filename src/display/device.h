// The device interface: the fixed-function renderer everything in the display
// subsystem and the effects draw through.
//
// It offers the operations and the visible results of a Direct3D 9 device as the
// rest of the program relies on them: render, texture-stage and sampler states,
// transforms, textures with lock/unlock, vertex and 16-bit index buffers, the
// primitive kinds in use, point lights and a material, render targets and depth
// surfaces, viewport clears, scenes, present, device loss and reset. Constants
// keep their Direct3D names and numeric values, so code reads the same against
// the states and formats it asks for. `Adapter` plays the role of the object
// that answers format questions before a device exists and creates devices.
//
// Conventions:
// - Every call returns a DeviceResult (D3D_OK on success); creation calls give
//   their object through a shared_ptr out-parameter, left null on failure.
// - Objects are reference counted with shared_ptr: dropping the last reference
//   releases it. A texture or surface keeps its memory while anyone holds it.
// - Binding a texture, vertex buffer or index buffer does not keep it alive: a
//   destroyed object simply counts as unbound. The render target and the
//   depth-stencil surface in use ARE held by the device (like Direct3D), so
//   they must be set back to the back buffer before they can be released.
// - Reset fails with D3DERR_INVALIDCALL while any default-pool object (render
//   target textures, depth-stencil surfaces, default-pool buffers and dynamic
//   textures) or an outside reference to the back buffer or its depth surface
//   is alive. Managed objects survive Reset untouched.
// - Colours are 32-bit ARGB words (alpha in the top byte).
// - Matrices use the row-vector convention: a point p becomes p * M, the
//   translation is the fourth row.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace corvale {

// ---------------------------------------------------------------------------
// Results

enum DeviceResult : uint32_t {
    D3D_OK = 0,
    D3DERR_WRONGTEXTUREFORMAT = 0x88760818,
    D3DERR_UNSUPPORTEDCOLOROPERATION = 0x88760819,
    D3DERR_OUTOFVIDEOMEMORY = 0x8876017C,
    D3DERR_WASSTILLDRAWING = 0x8876021C,
    D3DERR_NOTFOUND = 0x88760866,
    D3DERR_MOREDATA = 0x88760867,
    D3DERR_DEVICELOST = 0x88760868,
    D3DERR_DEVICENOTRESET = 0x88760869,
    D3DERR_NOTAVAILABLE = 0x8876086A,
    D3DERR_INVALIDCALL = 0x8876086C,
    E_OUTOFMEMORY = 0x8007000E,
};

// ---------------------------------------------------------------------------
// Formats, pools, usage, lock flags

enum Format : uint32_t {
    D3DFMT_UNKNOWN = 0,
    D3DFMT_R8G8B8 = 20,
    D3DFMT_A8R8G8B8 = 21,
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_R5G6B5 = 23,
    D3DFMT_X1R5G5B5 = 24,
    D3DFMT_A1R5G5B5 = 25,
    D3DFMT_A4R4G4B4 = 26,
    D3DFMT_A8 = 28,
    D3DFMT_L8 = 50,
    D3DFMT_D16_LOCKABLE = 70,
    D3DFMT_D32 = 71,
    D3DFMT_D15S1 = 73,
    D3DFMT_D24S8 = 75,
    D3DFMT_D24X8 = 77,
    D3DFMT_D24X4S4 = 79,
    D3DFMT_D16 = 80,
    D3DFMT_INDEX16 = 101,
    D3DFMT_INDEX32 = 102,
};

enum Pool : uint32_t {
    D3DPOOL_DEFAULT = 0,
    D3DPOOL_MANAGED = 1,
    D3DPOOL_SYSTEMMEM = 2,
    D3DPOOL_SCRATCH = 3,
};

// Usage bits (a set, so plain uint32_t in the calls).
enum Usage : uint32_t {
    D3DUSAGE_RENDERTARGET = 0x1,
    D3DUSAGE_DEPTHSTENCIL = 0x2,
    D3DUSAGE_WRITEONLY = 0x8,
    D3DUSAGE_SOFTWAREPROCESSING = 0x10,
    D3DUSAGE_DONOTCLIP = 0x20,
    D3DUSAGE_POINTS = 0x40,
    D3DUSAGE_DYNAMIC = 0x200,
    D3DUSAGE_AUTOGENMIPMAP = 0x400,
};

// Lock flags (a set).
enum LockFlags : uint32_t {
    D3DLOCK_READONLY = 0x10,
    D3DLOCK_NOSYSLOCK = 0x800,
    D3DLOCK_NOOVERWRITE = 0x1000,
    D3DLOCK_DISCARD = 0x2000,
    D3DLOCK_DONOTWAIT = 0x4000,
    D3DLOCK_NO_DIRTY_UPDATE = 0x8000,
};

enum ResourceType : uint32_t {
    D3DRTYPE_SURFACE = 1,
    D3DRTYPE_VOLUME = 2,
    D3DRTYPE_TEXTURE = 3,
    D3DRTYPE_VOLUMETEXTURE = 4,
    D3DRTYPE_CUBETEXTURE = 5,
    D3DRTYPE_VERTEXBUFFER = 6,
    D3DRTYPE_INDEXBUFFER = 7,
};

enum MultiSampleType : uint32_t {
    D3DMULTISAMPLE_NONE = 0,
    D3DMULTISAMPLE_NONMASKABLE = 1,
    D3DMULTISAMPLE_2_SAMPLES = 2,
    D3DMULTISAMPLE_3_SAMPLES = 3,
    D3DMULTISAMPLE_4_SAMPLES = 4,
    D3DMULTISAMPLE_8_SAMPLES = 8,
    D3DMULTISAMPLE_16_SAMPLES = 16,
};

enum SwapEffect : uint32_t {
    D3DSWAPEFFECT_DISCARD = 1,
    D3DSWAPEFFECT_FLIP = 2,
    D3DSWAPEFFECT_COPY = 3,
};

inline constexpr uint32_t D3DPRESENT_INTERVAL_DEFAULT = 0;
inline constexpr uint32_t D3DPRESENT_INTERVAL_ONE = 1;
inline constexpr uint32_t D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000;

// Device types and creation flags, kept for callers that mirror the original
// calls; the adapter has one device type and one way of processing vertices.
inline constexpr uint32_t D3DDEVTYPE_HAL = 1;
inline constexpr uint32_t D3DCREATE_MIXED_VERTEXPROCESSING = 0x80;
inline constexpr uint32_t D3DCAPS2_DYNAMICTEXTURES = 0x20000000;

// ---------------------------------------------------------------------------
// Clear, primitives, vertex formats

enum ClearFlags : uint32_t {
    D3DCLEAR_TARGET = 0x1,
    D3DCLEAR_ZBUFFER = 0x2,
    D3DCLEAR_STENCIL = 0x4,
};

enum PrimitiveType : uint32_t {
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
};

// Flexible vertex format bits. Fields lie in this order: position (XYZ: 3
// floats, XYZRHW: 4), normal (3 floats), point size (1 float), diffuse (ARGB
// word), specular (ARGB word), then the texture coordinate sets (2 floats each
// unless D3DFVF_TEXCOORDSIZEn says otherwise).
enum FvfBits : uint32_t {
    D3DFVF_XYZ = 0x002,
    D3DFVF_XYZRHW = 0x004,
    D3DFVF_POSITION_MASK = 0x400E,
    D3DFVF_NORMAL = 0x010,
    D3DFVF_PSIZE = 0x020,
    D3DFVF_DIFFUSE = 0x040,
    D3DFVF_SPECULAR = 0x080,
    D3DFVF_TEXCOUNT_MASK = 0xF00,
    D3DFVF_TEXCOUNT_SHIFT = 8,
    D3DFVF_TEX0 = 0x000,
    D3DFVF_TEX1 = 0x100,
    D3DFVF_TEX2 = 0x200,
    D3DFVF_TEX3 = 0x300,
    D3DFVF_TEX4 = 0x400,
    D3DFVF_TEX5 = 0x500,
    D3DFVF_TEX6 = 0x600,
    D3DFVF_TEX7 = 0x700,
    D3DFVF_TEX8 = 0x800,
};

// Size code of coordinate set `set` (bits 16 + 2 * set of the FVF): 0 = two
// floats, 1 = three, 2 = four, 3 = one.
inline constexpr uint32_t D3DFVF_TEXTUREFORMAT2 = 0;
inline constexpr uint32_t D3DFVF_TEXTUREFORMAT3 = 1;
inline constexpr uint32_t D3DFVF_TEXTUREFORMAT4 = 2;
inline constexpr uint32_t D3DFVF_TEXTUREFORMAT1 = 3;
inline constexpr uint32_t D3DFVF_TEXCOORDSIZE1(uint32_t set) {
    return 3u << (set * 2 + 16);
}
inline constexpr uint32_t D3DFVF_TEXCOORDSIZE3(uint32_t set) {
    return 1u << (set * 2 + 16);
}
inline constexpr uint32_t D3DFVF_TEXCOORDSIZE4(uint32_t set) {
    return 2u << (set * 2 + 16);
}

// ---------------------------------------------------------------------------
// Render states (index of SetRenderState; 0 to 209 are meaningful)

enum RenderStateType : uint32_t {
    D3DRS_ZENABLE = 7,
    D3DRS_FILLMODE = 8,
    D3DRS_SHADEMODE = 9,
    D3DRS_ZWRITEENABLE = 14,
    D3DRS_ALPHATESTENABLE = 15,
    D3DRS_LASTPIXEL = 16,
    D3DRS_SRCBLEND = 19,
    D3DRS_DESTBLEND = 20,
    D3DRS_CULLMODE = 22,
    D3DRS_ZFUNC = 23,
    D3DRS_ALPHAREF = 24,
    D3DRS_ALPHAFUNC = 25,
    D3DRS_DITHERENABLE = 26,
    D3DRS_ALPHABLENDENABLE = 27,
    D3DRS_FOGENABLE = 28,
    D3DRS_SPECULARENABLE = 29,
    D3DRS_FOGCOLOR = 34,
    D3DRS_FOGTABLEMODE = 35,
    D3DRS_FOGSTART = 36,
    D3DRS_FOGEND = 37,
    D3DRS_FOGDENSITY = 38,
    D3DRS_RANGEFOGENABLE = 48,
    D3DRS_STENCILENABLE = 52,
    D3DRS_STENCILFAIL = 53,
    D3DRS_STENCILZFAIL = 54,
    D3DRS_STENCILPASS = 55,
    D3DRS_STENCILFUNC = 56,
    D3DRS_STENCILREF = 57,
    D3DRS_STENCILMASK = 58,
    D3DRS_STENCILWRITEMASK = 59,
    D3DRS_TEXTUREFACTOR = 60,
    D3DRS_WRAP0 = 128,
    D3DRS_CLIPPING = 136,
    D3DRS_LIGHTING = 137,
    D3DRS_AMBIENT = 139,
    D3DRS_FOGVERTEXMODE = 140,
    D3DRS_COLORVERTEX = 141,
    D3DRS_LOCALVIEWER = 142,
    D3DRS_NORMALIZENORMALS = 143,
    D3DRS_DIFFUSEMATERIALSOURCE = 145,
    D3DRS_SPECULARMATERIALSOURCE = 146,
    D3DRS_AMBIENTMATERIALSOURCE = 147,
    D3DRS_EMISSIVEMATERIALSOURCE = 148,
    D3DRS_VERTEXBLEND = 151,
    D3DRS_CLIPPLANEENABLE = 152,
    D3DRS_POINTSIZE = 154,
    D3DRS_POINTSIZE_MIN = 155,
    D3DRS_POINTSPRITEENABLE = 156,
    D3DRS_POINTSCALEENABLE = 157,
    D3DRS_POINTSCALE_A = 158,
    D3DRS_POINTSCALE_B = 159,
    D3DRS_POINTSCALE_C = 160,
    D3DRS_MULTISAMPLEANTIALIAS = 161,
    D3DRS_MULTISAMPLEMASK = 162,
    D3DRS_POINTSIZE_MAX = 166,
    D3DRS_COLORWRITEENABLE = 168,
    D3DRS_BLENDOP = 171,
    D3DRS_SCISSORTESTENABLE = 174,
    D3DRS_BLENDFACTOR = 193,
    D3DRS_SRGBWRITEENABLE = 194,
    D3DRS_DEPTHBIAS = 195,
    D3DRS_SEPARATEALPHABLENDENABLE = 206,
    D3DRS_SRCBLENDALPHA = 207,
    D3DRS_DESTBLENDALPHA = 208,
    D3DRS_BLENDOPALPHA = 209,
};

// Number of render-state slots a device keeps (indices 0 .. 209).
inline constexpr uint32_t kRenderStateCount = 210;

enum FillMode : uint32_t { D3DFILL_POINT = 1, D3DFILL_WIREFRAME = 2, D3DFILL_SOLID = 3 };
enum ShadeMode : uint32_t { D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD = 2, D3DSHADE_PHONG = 3 };
enum ZBufferType : uint32_t { D3DZB_FALSE = 0, D3DZB_TRUE = 1, D3DZB_USEW = 2 };
enum CullMode : uint32_t { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };

enum CompareFunc : uint32_t {
    D3DCMP_NEVER = 1,
    D3DCMP_LESS = 2,
    D3DCMP_EQUAL = 3,
    D3DCMP_LESSEQUAL = 4,
    D3DCMP_GREATER = 5,
    D3DCMP_NOTEQUAL = 6,
    D3DCMP_GREATEREQUAL = 7,
    D3DCMP_ALWAYS = 8,
};

enum Blend : uint32_t {
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE = 2,
    D3DBLEND_SRCCOLOR = 3,
    D3DBLEND_INVSRCCOLOR = 4,
    D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6,
    D3DBLEND_DESTALPHA = 7,
    D3DBLEND_INVDESTALPHA = 8,
    D3DBLEND_DESTCOLOR = 9,
    D3DBLEND_INVDESTCOLOR = 10,
    D3DBLEND_SRCALPHASAT = 11,
    D3DBLEND_BOTHSRCALPHA = 12,
    D3DBLEND_BOTHINVSRCALPHA = 13,
    D3DBLEND_BLENDFACTOR = 14,
    D3DBLEND_INVBLENDFACTOR = 15,
};

enum BlendOp : uint32_t {
    D3DBLENDOP_ADD = 1,
    D3DBLENDOP_SUBTRACT = 2,
    D3DBLENDOP_REVSUBTRACT = 3,
    D3DBLENDOP_MIN = 4,
    D3DBLENDOP_MAX = 5,
};

enum MaterialColorSource : uint32_t {
    D3DMCS_MATERIAL = 0,
    D3DMCS_COLOR1 = 1,
    D3DMCS_COLOR2 = 2,
};

// ---------------------------------------------------------------------------
// Texture stages and samplers

enum TextureStageStateType : uint32_t {
    D3DTSS_COLOROP = 1,
    D3DTSS_COLORARG1 = 2,
    D3DTSS_COLORARG2 = 3,
    D3DTSS_ALPHAOP = 4,
    D3DTSS_ALPHAARG1 = 5,
    D3DTSS_ALPHAARG2 = 6,
    D3DTSS_BUMPENVMAT00 = 7,
    D3DTSS_BUMPENVMAT01 = 8,
    D3DTSS_BUMPENVMAT10 = 9,
    D3DTSS_BUMPENVMAT11 = 10,
    D3DTSS_TEXCOORDINDEX = 11,
    D3DTSS_BUMPENVLSCALE = 22,
    D3DTSS_BUMPENVLOFFSET = 23,
    D3DTSS_TEXTURETRANSFORMFLAGS = 24,
    D3DTSS_COLORARG0 = 26,
    D3DTSS_ALPHAARG0 = 27,
    D3DTSS_RESULTARG = 28,
    D3DTSS_CONSTANT = 32,
};

// Texture stages (and samplers) a device has; stage-state types run 0 .. 32,
// sampler-state types 0 .. 13.
inline constexpr uint32_t kMaxTextureStages = 8;
inline constexpr uint32_t kStageStateCount = 33;
inline constexpr uint32_t kSamplerStateCount = 14;

enum TextureOp : uint32_t {
    D3DTOP_DISABLE = 1,
    D3DTOP_SELECTARG1 = 2,
    D3DTOP_SELECTARG2 = 3,
    D3DTOP_MODULATE = 4,
    D3DTOP_MODULATE2X = 5,
    D3DTOP_MODULATE4X = 6,
    D3DTOP_ADD = 7,
    D3DTOP_ADDSIGNED = 8,
    D3DTOP_ADDSIGNED2X = 9,
    D3DTOP_SUBTRACT = 10,
    D3DTOP_ADDSMOOTH = 11,
    D3DTOP_BLENDDIFFUSEALPHA = 12,
    D3DTOP_BLENDTEXTUREALPHA = 13,
    D3DTOP_BLENDFACTORALPHA = 14,
    D3DTOP_BLENDCURRENTALPHA = 16,
};

// Texture arguments: a selector in the low four bits plus modifier bits.
enum TextureArg : uint32_t {
    D3DTA_SELECTMASK = 0x0F,
    D3DTA_DIFFUSE = 0,
    D3DTA_CURRENT = 1,
    D3DTA_TEXTURE = 2,
    D3DTA_TFACTOR = 3,
    D3DTA_SPECULAR = 4,
    D3DTA_TEMP = 5,
    D3DTA_CONSTANT = 6,
    D3DTA_COMPLEMENT = 0x10,
    D3DTA_ALPHAREPLICATE = 0x20,
};

// Generation flags of D3DTSS_TEXCOORDINDEX (upper bits; the low bits pick the
// vertex's coordinate set).
enum TexCoordIndexFlags : uint32_t {
    D3DTSS_TCI_PASSTHRU = 0x00000,
    D3DTSS_TCI_CAMERASPACENORMAL = 0x10000,
    D3DTSS_TCI_CAMERASPACEPOSITION = 0x20000,
    D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR = 0x30000,
    D3DTSS_TCI_SPHEREMAP = 0x40000,
};

enum TextureTransformFlags : uint32_t {
    D3DTTFF_DISABLE = 0,
    D3DTTFF_COUNT1 = 1,
    D3DTTFF_COUNT2 = 2,
    D3DTTFF_COUNT3 = 3,
    D3DTTFF_COUNT4 = 4,
    D3DTTFF_PROJECTED = 256,
};

enum SamplerStateType : uint32_t {
    D3DSAMP_ADDRESSU = 1,
    D3DSAMP_ADDRESSV = 2,
    D3DSAMP_ADDRESSW = 3,
    D3DSAMP_BORDERCOLOR = 4,
    D3DSAMP_MAGFILTER = 5,
    D3DSAMP_MINFILTER = 6,
    D3DSAMP_MIPFILTER = 7,
    D3DSAMP_MIPMAPLODBIAS = 8,
    D3DSAMP_MAXMIPLEVEL = 9,
    D3DSAMP_MAXANISOTROPY = 10,
    D3DSAMP_SRGBTEXTURE = 11,
    D3DSAMP_ELEMENTINDEX = 12,
    D3DSAMP_DMAPOFFSET = 13,
};

enum TextureFilter : uint32_t {
    D3DTEXF_NONE = 0,
    D3DTEXF_POINT = 1,
    D3DTEXF_LINEAR = 2,
    D3DTEXF_ANISOTROPIC = 3,
};

enum TextureAddress : uint32_t {
    D3DTADDRESS_WRAP = 1,
    D3DTADDRESS_MIRROR = 2,
    D3DTADDRESS_CLAMP = 3,
    D3DTADDRESS_BORDER = 4,
    D3DTADDRESS_MIRRORONCE = 5,
};

// ---------------------------------------------------------------------------
// Transforms, lights, material, viewport

enum TransformStateType : uint32_t {
    D3DTS_VIEW = 2,
    D3DTS_PROJECTION = 3,
    D3DTS_TEXTURE0 = 16,
    D3DTS_TEXTURE1 = 17,
    D3DTS_TEXTURE2 = 18,
    D3DTS_TEXTURE3 = 19,
    D3DTS_TEXTURE4 = 20,
    D3DTS_TEXTURE5 = 21,
    D3DTS_TEXTURE6 = 22,
    D3DTS_TEXTURE7 = 23,
    D3DTS_WORLD = 256,
};

enum LightType : uint32_t {
    D3DLIGHT_POINT = 1,
    D3DLIGHT_SPOT = 2,
    D3DLIGHT_DIRECTIONAL = 3,
};

// Lights that may be enabled at once.
inline constexpr uint32_t kMaxActiveLights = 8;

// 4 x 4 matrix, m[row][column], row-vector convention.
struct DeviceMatrix {
    float m[4][4];
    static DeviceMatrix Identity() {
        return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    }
};

struct DeviceVector {
    float x, y, z;
};

struct ColorValue {
    float r, g, b, a;
};

struct DeviceLight {
    LightType type;
    ColorValue diffuse;
    ColorValue specular;
    ColorValue ambient;
    DeviceVector position;  // world space
    DeviceVector direction;
    float range;
    float falloff;
    float attenuation0;
    float attenuation1;
    float attenuation2;
    float theta;
    float phi;
};

struct DeviceMaterial {
    ColorValue diffuse;
    ColorValue ambient;
    ColorValue specular;
    ColorValue emissive;
    float power;
};

// Pixels of the current render target; minZ .. maxZ is the depth range.
struct DeviceViewport {
    uint32_t x;
    uint32_t y;
    uint32_t width;
    uint32_t height;
    float minZ;
    float maxZ;
};

// ---------------------------------------------------------------------------
// Presentation, caps, descriptions

struct PresentParameters {
    uint32_t backBufferWidth = 0;              // 0 (windowed only): the window's drawable size
    uint32_t backBufferHeight = 0;             // 0 (windowed only): the window's drawable size
    Format backBufferFormat = D3DFMT_UNKNOWN;  // UNKNOWN (windowed only): desktop format
    uint32_t backBufferCount = 1;
    MultiSampleType multiSampleType = D3DMULTISAMPLE_NONE;
    uint32_t multiSampleQuality = 0;
    SwapEffect swapEffect = D3DSWAPEFFECT_DISCARD;
    bool windowed = true;
    bool enableAutoDepthStencil = false;
    Format autoDepthStencilFormat = D3DFMT_UNKNOWN;
    uint32_t flags = 0;
    uint32_t fullScreenRefreshRate = 0;
    uint32_t presentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
};

struct DeviceCaps {
    uint32_t caps2 = 0;  // D3DCAPS2_DYNAMICTEXTURES when dynamic textures work
    uint32_t maxTextureWidth = 0;
    uint32_t maxTextureHeight = 0;
    uint32_t maxTextureBlendStages = 0;
    uint32_t maxSimultaneousTextures = 0;
    uint32_t maxActiveLights = 0;
    uint32_t maxPrimitiveCount = 0;
    uint32_t maxVertexIndex = 0;
    float maxPointSize = 0;
};

struct DisplayMode {
    uint32_t width;
    uint32_t height;
    uint32_t refreshRate;
    Format format;
};

struct SurfaceDesc {
    Format format;
    ResourceType type;
    uint32_t usage;
    Pool pool;
    MultiSampleType multiSampleType;
    uint32_t multiSampleQuality;
    uint32_t width;
    uint32_t height;
};

struct VertexBufferDesc {
    uint32_t length;  // bytes
    uint32_t usage;
    uint32_t fvf;
    Pool pool;
};

struct IndexBufferDesc {
    uint32_t length;  // bytes
    uint32_t usage;
    Format format;  // D3DFMT_INDEX16 or D3DFMT_INDEX32
    Pool pool;
};

// Memory of a locked texture level: row r starts at bits + r * pitch, row 0 is
// the top of the picture.
struct LockedRect {
    int32_t pitch;
    void* bits;
};

// ---------------------------------------------------------------------------
// Objects

// A colour or depth surface: a texture's mip level, a depth-stencil surface,
// or the back buffer and its automatic depth buffer.
class Surface : public std::enable_shared_from_this<Surface> {
public:
    virtual ~Surface() = default;
    // Size, format, usage and pool of the surface.
    virtual DeviceResult GetDesc(SurfaceDesc& desc) const = 0;
};

// A 2D texture with a chain of mip levels, level 0 the largest.
class Texture : public std::enable_shared_from_this<Texture> {
public:
    virtual ~Texture() = default;
    // Number of mip levels.
    virtual uint32_t GetLevelCount() const = 0;
    // Size, format, usage and pool of `level`.
    virtual DeviceResult GetLevelDesc(uint32_t level, SurfaceDesc& desc) const = 0;
    // Maps the whole of `level` for writing (and reading). Managed-pool and
    // dynamic textures only; one lock per level at a time. Pitch is bytes per row.
    virtual DeviceResult LockRect(uint32_t level, LockedRect& locked, uint32_t flags) = 0;
    // Ends the lock of `level` and makes the written texels visible to drawing.
    virtual DeviceResult UnlockRect(uint32_t level) = 0;
    // The surface of `level`, for SetRenderTarget (render-target textures).
    virtual DeviceResult GetSurfaceLevel(uint32_t level, std::shared_ptr<Surface>& surface) = 0;
};

class VertexBuffer : public std::enable_shared_from_this<VertexBuffer> {
public:
    virtual ~VertexBuffer() = default;
    // Maps `size` bytes from `offset` (offset 0 and size 0: the whole buffer).
    // DISCARD gives fresh memory; NOOVERWRITE promises not to touch vertices that
    // earlier draws use. One lock at a time.
    virtual DeviceResult Lock(uint32_t offset, uint32_t size, void*& data, uint32_t flags) = 0;
    // Ends the lock; the written bytes are used by later draws.
    virtual DeviceResult Unlock() = 0;
    virtual DeviceResult GetDesc(VertexBufferDesc& desc) const = 0;
};

class IndexBuffer : public std::enable_shared_from_this<IndexBuffer> {
public:
    virtual ~IndexBuffer() = default;
    // As VertexBuffer::Lock.
    virtual DeviceResult Lock(uint32_t offset, uint32_t size, void*& data, uint32_t flags) = 0;
    virtual DeviceResult Unlock() = 0;
    virtual DeviceResult GetDesc(IndexBufferDesc& desc) const = 0;
};

// ---------------------------------------------------------------------------
// The device

class Device {
public:
    virtual ~Device() = default;

    // --- Life cycle and presentation
    // D3D_OK, D3DERR_DEVICELOST (wait) or D3DERR_DEVICENOTRESET (Reset may be called).
    virtual DeviceResult TestCooperativeLevel() = 0;
    // Rebuilds the back buffer (and automatic depth buffer) for `params` and puts
    // every state back to its default. Fails with D3DERR_INVALIDCALL while
    // default-pool objects are alive, with D3DERR_DEVICELOST while the device is
    // lost. On success `params` holds the values applied (sizes and formats filled in).
    virtual DeviceResult Reset(PresentParameters& params) = 0;
    virtual DeviceResult GetDeviceCaps(DeviceCaps& caps) = 0;
    // Whether a texture or surface of `format` can be made with `usage`
    // (D3DUSAGE_RENDERTARGET, D3DUSAGE_DEPTHSTENCIL, D3DUSAGE_DYNAMIC or 0).
    virtual DeviceResult CheckDeviceFormat(uint32_t usage, ResourceType type, Format format) = 0;
    virtual DeviceResult BeginScene() = 0;
    virtual DeviceResult EndScene() = 0;
    // Shows the back buffer in the window; its content stays (the copy swap).
    virtual DeviceResult Present() = 0;
    // Clears the current viewport of the render target (D3DCLEAR_TARGET), depth
    // (D3DCLEAR_ZBUFFER) and stencil (D3DCLEAR_STENCIL), ignoring write masks.
    virtual DeviceResult Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil) = 0;

    // --- Objects
    // levels 0 makes the full mip chain. Render targets need D3DPOOL_DEFAULT.
    virtual DeviceResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels,
                                       uint32_t usage, Format format, Pool pool,
                                       std::shared_ptr<Texture>& texture) = 0;
    virtual DeviceResult CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf,
                                            Pool pool, std::shared_ptr<VertexBuffer>& buffer) = 0;
    virtual DeviceResult CreateIndexBuffer(uint32_t length, uint32_t usage, Format format,
                                           Pool pool, std::shared_ptr<IndexBuffer>& buffer) = 0;
    // A default-pool depth-stencil surface for render-target textures.
    virtual DeviceResult CreateDepthStencilSurface(uint32_t width, uint32_t height, Format format,
                                                   MultiSampleType multiSample,
                                                   uint32_t multiSampleQuality, bool discard,
                                                   std::shared_ptr<Surface>& surface) = 0;

    // --- Render targets and viewport
    // Index 0 only. Also resets the viewport to the whole of the new target.
    virtual DeviceResult SetRenderTarget(uint32_t index, Surface* surface) = 0;
    // A new reference to the current render target.
    virtual DeviceResult GetRenderTarget(uint32_t index, std::shared_ptr<Surface>& surface) = 0;
    // null detaches depth.
    virtual DeviceResult SetDepthStencilSurface(Surface* surface) = 0;
    // D3DERR_NOTFOUND when there is none.
    virtual DeviceResult GetDepthStencilSurface(std::shared_ptr<Surface>& surface) = 0;
    virtual DeviceResult SetViewport(const DeviceViewport& viewport) = 0;
    virtual DeviceResult GetViewport(DeviceViewport& viewport) = 0;

    // --- States
    virtual DeviceResult SetRenderState(RenderStateType state, uint32_t value) = 0;
    virtual DeviceResult GetRenderState(RenderStateType state, uint32_t& value) = 0;
    virtual DeviceResult SetTextureStageState(uint32_t stage, TextureStageStateType type,
                                              uint32_t value) = 0;
    virtual DeviceResult GetTextureStageState(uint32_t stage, TextureStageStateType type,
                                              uint32_t& value) = 0;
    virtual DeviceResult SetSamplerState(uint32_t sampler, SamplerStateType type,
                                         uint32_t value) = 0;
    virtual DeviceResult GetSamplerState(uint32_t sampler, SamplerStateType type,
                                         uint32_t& value) = 0;
    virtual DeviceResult SetTransform(TransformStateType type, const DeviceMatrix& matrix) = 0;
    virtual DeviceResult GetTransform(TransformStateType type, DeviceMatrix& matrix) = 0;
    // null unbinds. The device does not keep the texture alive.
    virtual DeviceResult SetTexture(uint32_t stage, Texture* texture) = 0;
    virtual DeviceResult SetFVF(uint32_t fvf) = 0;
    virtual DeviceResult GetFVF(uint32_t& fvf) = 0;
    // Stream 0 only. The device does not keep the buffer alive.
    virtual DeviceResult SetStreamSource(uint32_t stream, VertexBuffer* buffer,
                                         uint32_t offsetBytes, uint32_t stride) = 0;
    // The device does not keep the buffer alive.
    virtual DeviceResult SetIndices(IndexBuffer* buffer) = 0;
    virtual DeviceResult SetLight(uint32_t index, const DeviceLight& light) = 0;
    virtual DeviceResult GetLight(uint32_t index, DeviceLight& light) = 0;
    // Enabling a light that was never set gives it the default (white directional) light.
    virtual DeviceResult LightEnable(uint32_t index, bool enable) = 0;
    virtual DeviceResult GetLightEnable(uint32_t index, bool& enable) = 0;
    virtual DeviceResult SetMaterial(const DeviceMaterial& material) = 0;
    virtual DeviceResult GetMaterial(DeviceMaterial& material) = 0;
    // Accepted and remembered; vertex processing is the same either way.
    virtual DeviceResult SetSoftwareVertexProcessing(bool software) = 0;

    // --- Drawing (with the vertex format set by SetFVF)
    // Vertices from user memory. Afterwards stream 0 is unset, as in Direct3D.
    virtual DeviceResult DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount,
                                         const void* vertices, uint32_t stride) = 0;
    // Vertices from the stream source, starting at vertex startVertex.
    virtual DeviceResult DrawPrimitive(PrimitiveType type, uint32_t startVertex,
                                       uint32_t primitiveCount) = 0;
    // Indices from SetIndices, each plus baseVertexIndex, pick stream vertices.
    virtual DeviceResult DrawIndexedPrimitive(PrimitiveType type, int32_t baseVertexIndex,
                                              uint32_t minVertexIndex, uint32_t numVertices,
                                              uint32_t startIndex, uint32_t primitiveCount) = 0;

    // --- Beyond Direct3D: capture and tests
    // The back buffer as RGBA8, top row first (resolved when multisampled),
    // into `rgba` resized to fit; its memory is reused when large enough.
    virtual bool ReadBackBuffer(std::vector<uint8_t>& rgba, int& width, int& height) = 0;
    // Waits until every command submitted so far has been carried out, so
    // that the work of a frame is not left to overlap the next one.
    virtual void Finish() {}
    // Test hook: true makes the device lost (TestCooperativeLevel answers
    // D3DERR_DEVICELOST, drawing does nothing, Present fails); false then moves it
    // to D3DERR_DEVICENOTRESET until a successful Reset.
    virtual void SimulateDeviceLoss(bool lost) = 0;
};

// ---------------------------------------------------------------------------
// The adapter: format questions before a device exists, and device creation.

class Adapter {
public:
    virtual ~Adapter() = default;
    // The desktop's current mode.
    virtual DeviceResult GetAdapterDisplayMode(DisplayMode& mode) = 0;
    // Whether a back buffer of `backBufferFormat` works on a display of `displayFormat`.
    virtual DeviceResult CheckDeviceType(Format displayFormat, Format backBufferFormat,
                                         bool windowed) = 0;
    // Whether a resource of `checkFormat` can be made with `usage`.
    virtual DeviceResult CheckDeviceFormat(Format adapterFormat, uint32_t usage, ResourceType type,
                                           Format checkFormat) = 0;
    // Whether the depth format can be used with the render-target format.
    virtual DeviceResult CheckDepthStencilMatch(Format adapterFormat, Format renderTargetFormat,
                                                Format depthStencilFormat) = 0;
    // Whether surfaces of `surfaceFormat` can be multisampled with `type`;
    // qualityLevels (may be null) receives the number of quality levels.
    virtual DeviceResult CheckDeviceMultiSampleType(Format surfaceFormat, bool windowed,
                                                    MultiSampleType type,
                                                    uint32_t* qualityLevels) = 0;
    // Makes a device presenting into the adapter's window. On success `params`
    // holds the values applied.
    virtual DeviceResult CreateDevice(PresentParameters& params,
                                      std::unique_ptr<Device>& device) = 0;
};

// ---------------------------------------------------------------------------
// Helpers

// Bytes of one vertex of the flexible vertex format `fvf`.
uint32_t FvfVertexSize(uint32_t fvf);

// Bytes per pixel of a colour or depth format; 0 for an unknown one.
uint32_t FormatBytesPerPixel(Format format);

// Number of vertices `primitiveCount` primitives of `type` take; 0 for an unknown type.
uint32_t PrimitiveVertexCount(PrimitiveType type, uint32_t primitiveCount);

// The colour value of an ARGB word (each channel / 255).
ColorValue ColorValueFromArgb(uint32_t argb);

// A float's bits as a state value (D3DRS_POINTSIZE and the like) and back.
uint32_t FloatBits(float value);
float FloatFromBits(uint32_t bits);

}  // namespace corvale
