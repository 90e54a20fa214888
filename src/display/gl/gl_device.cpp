/*
 * Runs a Direct3D 9 style fixed-function device on a GL context. Most setters only store the
 * Direct3D value and raise a dirty bit, while Present, ReadBackBuffer and Clear change GL directly
 * and mark its state stale afterwards. Creation makes the context first, then completes the
 * parameters, builds the back buffer and sets the default states; Reset repeats those last three
 * steps once outside references are gone. Pictures are rendered off screen with the top row first,
 * resolved if multisampled, and then blitted to the window or read back. Resources share one block
 * with the device that tells them whether the context still exists.
 */
#include "display/gl/gl_device.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "display/display_window.h"
#include "display/letterbox.h"

namespace corvale {
namespace {

#if !CORVALE_GLES
// Unset, empty and exactly "0" leave clip control allowed. Other values, even "00" or "no", turn
// it off.
bool ClipControlForcedOff() {
    const char* value = std::getenv("CORVALE_GL_NO_CLIP_CONTROL");
    return value && value[0] && std::strcmp(value, "0") != 0;
}
#endif

// Picks the format for a windowed back buffer whose format was left open. A 16-bit desktop gives
// R5G6B5; other depths and a failed query give X8R8G8B8.
Format DesktopFormat(SDL_Window* window) {
    SDL_DisplayMode mode{};
    int index = window ? SDL_GetWindowDisplayIndex(window) : 0;
    if (index < 0) index = 0;
    if (SDL_GetDesktopDisplayMode(index, &mode) == 0 && SDL_BITSPERPIXEL(mode.format) == 16) {
        return D3DFMT_R5G6B5;
    }
    return D3DFMT_X8R8G8B8;
}

}  // namespace

// ---------------------------------------------------------------------------
// Creation and destruction

GlDevice::GlDevice(SDL_Window* window, const GlDeviceOptions& options)
    : shared_(std::make_shared<GlShared>()), options_(options) {
    // The window sits in the shared block beside the context because SDL needs both to make the
    // context current.
    shared_->window = window;
}

// Builds in two steps: the constructor touches no GL, and Initialise does all that can be refused.
// A null window is turned away before anything is allocated.
std::unique_ptr<GlDevice> GlDevice::Create(SDL_Window* window, PresentParameters& params,
                                           const GlDeviceOptions& options, DeviceResult& result) {
    result = D3DERR_INVALIDCALL;
    if (!window) return nullptr;
    std::unique_ptr<GlDevice> device;
    try {
        device.reset(new GlDevice(window, options));
    } catch (...) {
        result = E_OUTOFMEMORY;
        return nullptr;
    }
    result = device->Initialise(params);
    // Returning here destroys the partly built device, and its destructor deletes the context if
    // one was made.
    if (result != D3D_OK) return nullptr;
    return device;
}

// Leaves the caller's parameters alone until every step has succeeded, so a refused creation can
// be tried again with the same values.
DeviceResult GlDevice::Initialise(PresentParameters& params) {
#if CORVALE_GLES
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
#else
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
#endif
    // SDL applies the context attributes only to contexts created after they are set, so the calls
    // above must come first.
    shared_->context = SDL_GL_CreateContext(shared_->window);
    if (!shared_->context) return D3DERR_NOTAVAILABLE;
    shared_->MakeCurrent();
#if CORVALE_GLES
    // WebGL 2 has no clip control: depth is mapped in the vertex stage.
    clipControl_ = false;
#else
    // The driver's answer is checked as well as the request. libepoxy gives the version as major
    // times ten plus minor, so 33 means 3.3.
    if (epoxy_gl_version() < 33 || epoxy_is_desktop_gl() == 0) return D3DERR_NOTAVAILABLE;

    // Clip control is core from GL 4.5 and an extension before that, so a 3.3 context with the
    // extension still uses it. Either the option or the environment variable is enough to rule it
    // out.
    clipControl_ = !options_.forceClipZFallback && !ClipControlForcedOff() &&
                   (epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control"));
    // Direct3D clips depth to 0..1 and GL by default to -1..1. This makes GL take Direct3D's range
    // as it is; the lower-left origin is GL's default and stays.
    if (clipControl_) glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
#endif

    std::string log;
    if (!program_.Build(log)) {
        SDL_LogError(SDL_LOG_CATEGORY_RENDER, "fixed-function program: %s", log.c_str());
        return D3DERR_NOTAVAILABLE;
    }
    // CompleteParameters compares the requested sample count with this, so it has to be read
    // before that call further down.
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples_);
    // Holds the smallest and largest size. The largest is kept for the device caps, and the
    // initial 1 remains if the query writes nothing.
    GLfloat pointRange[2] = {1, 1};
#if CORVALE_GLES
    glGetFloatv(GL_ALIASED_POINT_SIZE_RANGE, pointRange);
#else
    glGetFloatv(GL_POINT_SIZE_RANGE, pointRange);
#endif
    pointSizeLimit_ = pointRange[1];

    glGenVertexArrays(1, &vao_);
    // The core profile has no default vertex array object, so one must be bound before attributes
    // are set up or anything is drawn.
    glBindVertexArray(vao_);
    glGenBuffers(1, &streamBuffer_);
    glGenFramebuffers(1, &drawFramebuffer_);
    glGenFramebuffers(1, &backFramebuffer_);
    glGenFramebuffers(1, &resolveFramebuffer_);
    glGenSamplers(kMaxTextureStages, samplers_);
    // A sampler object bound to a unit overrides the filter and wrap settings of the texture
    // there. This matches Direct3D, where those settings belong to the stage and not to the
    // texture.
    for (uint32_t unit = 0; unit < kMaxTextureStages; ++unit) glBindSampler(unit, samplers_[unit]);

    // Direct3D's rules where GL's defaults differ.
    glDisable(GL_DITHER);
#if !CORVALE_GLES
    // ES has neither switch: its point sizes always come from the program,
    // and its sRGB conversion only from sRGB formats, which are never made.
    glDisable(GL_FRAMEBUFFER_SRGB);
    glEnable(GL_PROGRAM_POINT_SIZE);
    // With the picture rendered top-down this puts t = 0 on a sprite's top row.
    glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, GL_LOWER_LEFT);
    // ES keeps the last vertex's colour for flat shading.
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
#endif
    glFrontFace(GL_CCW);
    // GL pads rows to 4 bytes by default. A row of three 16-bit pixels is 6 bytes and would be
    // taken as 8, so tightly packed rows need an alignment of 1.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);

    // Completed on a copy, since CompleteParameters overwrites the fields left open even when it
    // goes on to refuse the rest.
    PresentParameters applied = params;
    DeviceResult result = CompleteParameters(applied);
    if (result != D3D_OK) return result;
    result = BuildBackBuffer(applied);
    if (result != D3D_OK) return result;
    params = applied;
    // Kept so that Reset can rebuild a back buffer with the last working values if the new ones
    // fail.
    params_ = applied;
    // Must follow BuildBackBuffer: the default viewport takes the render target's size, and the
    // depth test default depends on whether an automatic depth surface exists.
    ResetStates();
    return D3D_OK;
}

GlDevice::~GlDevice() {
    // Without its window the context cannot be made current; deleting it frees
    // its objects all the same.
    if (shared_->context && shared_->MakeCurrent()) {
        // The surfaces go while the context is current, because their GL objects can only be
        // deleted then. The render target is often the same surface as the back buffer, so the
        // object is freed when the last of the references goes.
        renderTarget_.reset();
        depthStencil_.reset();
        backBuffer_.reset();
        autoDepth_.reset();
        if (resolveRenderbuffer_) glDeleteRenderbuffers(1, &resolveRenderbuffer_);
        glDeleteFramebuffers(1, &drawFramebuffer_);
        glDeleteFramebuffers(1, &backFramebuffer_);
        glDeleteFramebuffers(1, &resolveFramebuffer_);
        glDeleteSamplers(kMaxTextureStages, samplers_);
        glDeleteBuffers(1, &streamBuffer_);
        glDeleteVertexArrays(1, &vao_);
        program_.Release();
    }
    // Objects still held elsewhere must not touch the context once it is gone.
    shared_->alive = false;
    // Deleted after the alive flag is cleared, so a resource released later by the application
    // finds the flag already down.
    if (shared_->context) SDL_GL_DeleteContext(shared_->context);
    shared_->context = nullptr;
}

// Fills in what the caller left open and refuses what the backend cannot do.
DeviceResult GlDevice::CompleteParameters(PresentParameters& params) const {
    // Only windowed mode may leave the size and format open. With a 1280x720 window, a request for
    // 0x480 becomes 1280x480, since each side is filled in separately. A full-screen request with
    // a zero side is refused below.
    if (params.windowed) {
        if (params.backBufferWidth == 0 || params.backBufferHeight == 0) {
            int width = 0, height = 0;
            SDL_GL_GetDrawableSize(shared_->window, &width, &height);
            // A window can report a drawable size of zero. At least one pixel is used, as a zero
            // would fail the check below.
            if (params.backBufferWidth == 0) params.backBufferWidth = std::max(width, 1);
            if (params.backBufferHeight == 0) params.backBufferHeight = std::max(height, 1);
        }
        if (params.backBufferFormat == D3DFMT_UNKNOWN) {
            params.backBufferFormat = DesktopFormat(shared_->window);
        }
    }
    if (params.backBufferWidth == 0 || params.backBufferHeight == 0) return D3DERR_INVALIDCALL;
    // Tested after the desktop format has been filled in, so an unknown format gets this far only
    // in full-screen mode, where it is refused.
    if (!IsBackBufferFormat(params.backBufferFormat)) return D3DERR_INVALIDCALL;
    if (params.swapEffect < D3DSWAPEFFECT_DISCARD || params.swapEffect > D3DSWAPEFFECT_COPY) {
        return D3DERR_INVALIDCALL;
    }
    // Zero means one, as in Direct3D. It is replaced before the count checks so that a copy swap
    // with a count of 0 passes as one buffer.
    if (params.backBufferCount == 0) params.backBufferCount = 1;
    if (params.backBufferCount > 3 ||
        (params.swapEffect == D3DSWAPEFFECT_COPY && params.backBufferCount != 1)) {
        return D3DERR_INVALIDCALL;
    }
    // The type's value is the sample count and compares directly with the driver's limit: with a
    // limit of 8, type 4 passes and type 16 is refused.
    if (params.multiSampleType != D3DMULTISAMPLE_NONE) {
        // Multisampling goes with the discard swap only, as in Direct3D.
        if (params.multiSampleType == D3DMULTISAMPLE_NONMASKABLE ||
            params.multiSampleType > D3DMULTISAMPLE_16_SAMPLES ||
            static_cast<GLint>(params.multiSampleType) > maxSamples_ ||
            params.multiSampleQuality != 0 || params.swapEffect != D3DSWAPEFFECT_DISCARD) {
            return D3DERR_INVALIDCALL;
        }
    }
    // The depth format matters only when the device makes the depth surface itself. Otherwise it
    // is neither checked nor changed.
    if (params.enableAutoDepthStencil) {
        const GlFormat* depth = FindGlFormat(params.autoDepthStencilFormat);
        if (!depth || !depth->depth) return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

// Makes the surfaces in local variables and moves them into the members only once the colour
// surface has proved usable as a framebuffer. Called by Initialise and Reset, in both cases with
// parameters that CompleteParameters has accepted.
DeviceResult GlDevice::BuildBackBuffer(const PresentParameters& params) {
    shared_->MakeCurrent();
    const uint32_t samples = params.multiSampleType;
    // For frames of a set size the picture is stored at the largest size of
    // its aspect that fits them.
    uint32_t storageWidth = params.backBufferWidth, storageHeight = params.backBufferHeight;
    if (options_.frameWidth > 0 && options_.frameHeight > 0) {
        // A 640x480 back buffer with 1920x1080 frames is limited by height: the scale is 2.25 and
        // the storage 1440x1080. The surface still keeps 640x480 as its stated size, which
        // viewports are checked against.
        const ScreenRect fit = LetterboxRect(static_cast<int>(params.backBufferWidth),
                                             static_cast<int>(params.backBufferHeight),
                                             options_.frameWidth, options_.frameHeight);
        storageWidth = static_cast<uint32_t>(fit.width);
        storageHeight = static_cast<uint32_t>(fit.height);
    }
    std::shared_ptr<GlSurface> color, depth;
    DeviceResult result = GlSurface::CreateRenderbuffer(
        shared_, params.backBufferWidth, params.backBufferHeight, params.backBufferFormat, samples,
        D3DUSAGE_RENDERTARGET, false, color, storageWidth, storageHeight);
    if (result != D3D_OK) return result;
    if (params.enableAutoDepthStencil) {
        // Takes the same sample count and storage size as the colour surface, because the two are
        // attached to one framebuffer and their sample counts must agree.
        result = GlSurface::CreateRenderbuffer(
            shared_, params.backBufferWidth, params.backBufferHeight, params.autoDepthStencilFormat,
            samples, D3DUSAGE_DEPTHSTENCIL, false, depth, storageWidth, storageHeight);
        if (result != D3D_OK) return result;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, backFramebuffer_);
    // This framebuffer holds just the back buffer's colour and is the source for Present and
    // ReadBackBuffer. Drawing uses a separate one, so changing the render target does not disturb
    // it.
    color->Attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        return D3DERR_NOTAVAILABLE;
    }
    if (resolveRenderbuffer_) glDeleteRenderbuffers(1, &resolveRenderbuffer_);
    // Zero also tells Present and ReadBackBuffer that the picture is single-sampled and can be
    // read without a resolve.
    resolveRenderbuffer_ = 0;
    if (samples > 1) {
        glGenRenderbuffers(1, &resolveRenderbuffer_);
        glBindRenderbuffer(GL_RENDERBUFFER, resolveRenderbuffer_);
        // Single-sampled, with the colour surface's format and storage size, because a multisample
        // resolve needs matching formats and equal rectangles.
        glRenderbufferStorage(GL_RENDERBUFFER, color->FormatInfo().internalFormat, storageWidth,
                              storageHeight);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, resolveFramebuffer_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  resolveRenderbuffer_);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    backBuffer_ = std::move(color);
    autoDepth_ = std::move(depth);
    // The same surfaces are now held twice, once as the device's own and once as the current
    // targets. HasExternalBackBufferReferences counts on exactly this.
    renderTarget_ = backBuffer_;
    depthStencil_ = autoDepth_;

    if (options_.presentToWindow) {
        // Immediate presentation turns vertical sync off; full screen or an explicit interval
        // turns it on. A windowed device with the default interval leaves SDL's current setting
        // alone.
        if (params.presentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE) {
            SDL_GL_SetSwapInterval(0);
        } else if (!params.windowed || params.presentationInterval != D3DPRESENT_INTERVAL_DEFAULT) {
            SDL_GL_SetSwapInterval(1);
        }
    }
    // Raised before the bind, as the draw framebuffer still refers to the earlier attachments. The
    // result of that bind decides whether the build succeeds.
    dirty_ |= DIRTY_FRAMEBUFFER;
    return BindDrawFramebuffer() ? D3D_OK : D3DERR_NOTAVAILABLE;
}

// Puts Direct3D's defaults into the stored states. Each array is zeroed first, so a state not
// listed here starts at 0.
void GlDevice::ResetStates() {
    std::fill(std::begin(renderStates_), std::end(renderStates_), 0u);
    uint32_t* rs = renderStates_;
    // The depth test starts on only if the device made its own depth surface. A depth surface set
    // later does not switch it on.
    rs[D3DRS_ZENABLE] = autoDepth_ ? D3DZB_TRUE : D3DZB_FALSE;
    rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRS_ZWRITEENABLE] = 1;
    rs[D3DRS_LASTPIXEL] = 1;
    rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    // Float states are stored as their bit pattern in the integer array: 1.0 becomes 0x3F800000,
    // not 1.
    rs[D3DRS_FOGEND] = FloatBits(1.0f);
    rs[D3DRS_FOGDENSITY] = FloatBits(1.0f);
    rs[D3DRS_STENCILFAIL] = 1;  // KEEP
    rs[D3DRS_STENCILZFAIL] = 1;
    rs[D3DRS_STENCILPASS] = 1;
    rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_STENCILMASK] = 0xFFFFFFFF;
    rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFF;
    rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
    rs[D3DRS_CLIPPING] = 1;
    rs[D3DRS_LIGHTING] = 1;
    rs[D3DRS_COLORVERTEX] = 1;
    rs[D3DRS_LOCALVIEWER] = 1;
    rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    rs[D3DRS_POINTSIZE] = FloatBits(1.0f);
    rs[D3DRS_POINTSIZE_MIN] = FloatBits(1.0f);
    rs[D3DRS_POINTSCALE_A] = FloatBits(1.0f);
    rs[D3DRS_MULTISAMPLEANTIALIAS] = 1;
    rs[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFF;
    rs[D3DRS_POINTSIZE_MAX] = FloatBits(64.0f);
    rs[D3DRS_COLORWRITEENABLE] = 0xF;
    rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    rs[D3DRS_BLENDFACTOR] = 0xFFFFFFFF;
    rs[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
    rs[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;

    for (uint32_t stage = 0; stage < kMaxTextureStages; ++stage) {
        uint32_t* ts = stageStates_[stage];
        std::fill(ts, ts + kStageStateCount, 0u);
        // Only stage 0 starts active. A disabled colour operation ends the chain, so the later
        // stages have no effect until they are set.
        ts[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        ts[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        ts[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        // Each stage reads the texture coordinate set with its own number, so stage 2 starts with
        // set 2.
        ts[D3DTSS_TEXCOORDINDEX] = stage;
        ts[D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_DISABLE;
        ts[D3DTSS_COLORARG0] = D3DTA_CURRENT;
        ts[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
        ts[D3DTSS_RESULTARG] = D3DTA_CURRENT;

        uint32_t* ss = samplerStates_[stage];
        std::fill(ss, ss + kSamplerStateCount, 0u);
        ss[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
        ss[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
        ss[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        ss[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
        ss[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        ss[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        ss[D3DSAMP_MAXANISOTROPY] = 1;

        textureMatrices_[stage] = DeviceMatrix::Identity();
        // Only drops the device's weak reference; the texture itself lives on with its owner.
        textures_[stage].reset();
    }
    world_ = view_ = projection_ = DeviceMatrix::Identity();
    fvf_ = 0;
    stream_.reset();
    streamOffset_ = streamStride_ = 0;
    indices_.reset();
    lights_.clear();
    material_ = {};
    // In the target's stated size, not its storage size; the conversion to stored pixels comes
    // when a rectangle is sent to GL.
    viewport_ = {0, 0, renderTarget_->Width(), renderTarget_->Height(), 0.0f, 1.0f};
    softwareVertexProcessing_ = false;
    dirty_ = DIRTY_ALL;
    // One bit for each sampler, in the layout SetSamplerState uses, so all eight low units are
    // sent again.
    dirtySamplers_ = 0xFF;
    vertexArraysValid_ = false;
}

// ---------------------------------------------------------------------------
// Life cycle and presentation

DeviceResult GlDevice::TestCooperativeLevel() {
    // A lost device goes from LOST to NOT_RESET and back to normal only through a successful
    // Reset. The caller polls this to learn when Reset is worth trying.
    switch (loss_) {
        case Loss::LOST:
            return D3DERR_DEVICELOST;
        case Loss::NOT_RESET:
            return D3DERR_DEVICENOTRESET;
        default:
            return D3D_OK;
    }
}

// Ending the loss does not restore the device: it moves to NOT_RESET and waits for Reset. Ending a
// loss that was never started changes nothing.
void GlDevice::SimulateDeviceLoss(bool lost) {
    if (lost) {
        loss_ = Loss::LOST;
    } else if (loss_ == Loss::LOST) {
        loss_ = Loss::NOT_RESET;
    }
}

// Compares the reference counts with the holders the device itself accounts for. While the back
// buffer is also the render target, 2 references are expected, so an application that kept the
// result of GetRenderTarget makes 3 and is detected. With another target set, only 1 is expected.
bool GlDevice::HasExternalBackBufferReferences() const {
    const long colorHolders = 1 + (renderTarget_ == backBuffer_ ? 1 : 0);
    if (backBuffer_ && backBuffer_.use_count() > colorHolders) return true;
    const long depthHolders = 1 + (depthStencil_ == autoDepth_ ? 1 : 0);
    return autoDepth_ && autoDepth_.use_count() > depthHolders;
}

// Rebuilds the back buffer and returns all states to their defaults. It is refused while the
// device is still lost, and any other failure leaves the device in NOT_RESET, so Present fails
// until a later Reset succeeds.
DeviceResult GlDevice::Reset(PresentParameters& params) {
    if (loss_ == Loss::LOST) return D3DERR_DEVICELOST;
    // Everything in the default pool must be gone first: that is the contract
    // the device listeners are written against, so a forgotten release fails here.
    if (shared_->defaultPoolObjects > 0 || HasExternalBackBufferReferences()) {
        loss_ = Loss::NOT_RESET;
        return D3DERR_INVALIDCALL;
    }
    PresentParameters applied = params;
    DeviceResult result = CompleteParameters(applied);
    if (result != D3D_OK) {
        loss_ = Loss::NOT_RESET;
        return result;
    }
    // The old surfaces are let go before the new ones are made, so video memory need not hold both
    // sets at once.
    renderTarget_.reset();
    depthStencil_.reset();
    backBuffer_.reset();
    autoDepth_.reset();
    result = BuildBackBuffer(applied);
    if (result != D3D_OK) {
        // Keep a usable (if old-sized) target so later calls stay safe.
        BuildBackBuffer(params_);
        loss_ = Loss::NOT_RESET;
        return result;
    }
    // The caller sees the completed values only on success. After a failure its parameters are as
    // it passed them.
    params = applied;
    params_ = applied;
    ResetStates();
    loss_ = Loss::NONE;
    // A scene left open before the reset is forgotten, so the next BeginScene is accepted.
    inScene_ = false;
    return D3D_OK;
}

// Only the texture size is queried here, so the context must be current. The point size was read
// at creation, and the other values are fixed by the backend.
DeviceResult GlDevice::GetDeviceCaps(DeviceCaps& caps) {
    caps = {};
    if (!shared_->MakeCurrent()) return D3DERR_INVALIDCALL;
    GLint maxTexture = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    caps.caps2 = D3DCAPS2_DYNAMICTEXTURES;
    caps.maxTextureWidth = caps.maxTextureHeight = static_cast<uint32_t>(maxTexture);
    caps.maxTextureBlendStages = kMaxTextureStages;
    caps.maxSimultaneousTextures = kMaxTextureStages;
    caps.maxActiveLights = kMaxActiveLights;
    caps.maxPrimitiveCount = 0xFFFFF;
    caps.maxVertexIndex = 0xFFFFFF;
    caps.maxPointSize = pointSizeLimit_;
    return D3D_OK;
}

DeviceResult GlDevice::CheckDeviceFormat(uint32_t usage, ResourceType type, Format format) {
    return CheckGlFormat(usage, type, format);
}

// Scenes are only a pairing check: nothing is sent to GL, but a nested begin or an end without a
// begin is an error.
DeviceResult GlDevice::BeginScene() {
    if (inScene_) return D3DERR_INVALIDCALL;
    inScene_ = true;
    return D3D_OK;
}

DeviceResult GlDevice::EndScene() {
    if (!inScene_) return D3DERR_INVALIDCALL;
    inScene_ = false;
    return D3D_OK;
}

// Copies the back buffer to the window, scaled to fit, and swaps. The steps change GL state that
// draws rely on, so the draw framebuffer is bound again and the state marked stale at the end.
DeviceResult GlDevice::Present() {
    // Both loss states give the same error here; TestCooperativeLevel tells them apart.
    if (loss_ != Loss::NONE) return D3DERR_DEVICELOST;
    if (!options_.presentToWindow) return D3D_OK;
    if (!shared_->MakeCurrent()) return D3DERR_INVALIDCALL;
    // Blits count stored pixels, which can be more than the back buffer's stated size when a frame
    // size is set.
    const int width = static_cast<int>(backBuffer_->StorageWidth());
    const int height = static_cast<int>(backBuffer_->StorageHeight());
    GLuint source = backFramebuffer_;
    // The scissor test also limits blits and clears, and Clear leaves it on with the viewport's
    // rectangle. Left enabled, it would cut off part of the picture and the bars.
    glDisable(GL_SCISSOR_TEST);
    if (resolveRenderbuffer_) {
        // A multisampled picture resolves at its own size first: a scaling resolve is an error.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, backFramebuffer_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFramebuffer_);
        glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
        source = resolveFramebuffer_;
    }
    int windowWidth = 0, windowHeight = 0;
    SDL_GL_GetDrawableSize(shared_->window, &windowWidth, &windowHeight);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The colour mask applies to glClear too, so a mask left by a draw could keep old colours in
    // the bars.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0, 0, 0, 1);
    // The whole window is cleared every frame because its buffer's content is undefined after a
    // swap.
    glClear(GL_COLOR_BUFFER_BIT);
    // A window with no area has nowhere to put the picture, but the swap below still takes place.
    if (windowWidth > 0 && windowHeight > 0) {
        // Fit with the aspect ratio kept; the rest stays black.
        const ScreenRect fit = LetterboxRect(width, height, windowWidth, windowHeight);
        const int outWidth = fit.width, outHeight = fit.height, x = fit.x, y = fit.y;
        // At equal size each pixel is copied exactly; only a scaled picture is smoothed.
        const GLenum filter = outWidth == width && outHeight == height ? GL_NEAREST : GL_LINEAR;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
        // The window's framebuffer is bottom-up, the back buffer top-down.
        glBlitFramebuffer(0, 0, width, height, x, y + outHeight, x + outWidth, y,
                          GL_COLOR_BUFFER_BIT, filter);
    }
    SDL_GL_SwapWindow(shared_->window);
    glBindFramebuffer(GL_FRAMEBUFFER, drawFramebuffer_);
    dirty_ |= DIRTY_GL_STATE;
    return D3D_OK;
}

void GlDevice::Finish() {
    if (shared_->MakeCurrent()) glFinish();
}

// Gives the picture as 8-bit RGBA with the top row first. Width and height are zero on failure and
// are set only at the end, so they never describe a buffer that was not filled.
bool GlDevice::ReadBackBuffer(std::vector<uint8_t>& rgba, int& width, int& height) {
    width = height = 0;
    if (!backBuffer_ || !shared_->MakeCurrent()) return false;
    const int w = static_cast<int>(backBuffer_->StorageWidth());
    const int h = static_cast<int>(backBuffer_->StorageHeight());
    const bool framed = options_.frameWidth > 0 && options_.frameHeight > 0;
    const int frameWidth = framed ? options_.frameWidth : w;
    const int frameHeight = framed ? options_.frameHeight : h;
    // Without a frame size the frame is the stored picture itself, so the fit covers all of it and
    // the bar filling below is skipped.
    const ScreenRect fit = LetterboxRect(w, h, frameWidth, frameHeight);
    try {
        // Every byte is read back: a buffer reused at the same size is not
        // cleared first (a capture reads one back every frame); only the bars
        // around a framed picture are filled here.
        rgba.resize(static_cast<size_t>(frameWidth) * frameHeight * 4);
    } catch (...) {
        return false;
    }
    GLuint source = backFramebuffer_;
    glDisable(GL_SCISSOR_TEST);
    if (resolveRenderbuffer_) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, backFramebuffer_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFramebuffer_);
        glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        source = resolveFramebuffer_;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    // Row 0 of the back buffer is the top of the picture. The picture lands
    // at its place in the frame; rows are frameWidth pixels apart.
    uint8_t* const first = rgba.data() + (static_cast<size_t>(fit.y) * frameWidth + fit.x) * 4;
    // Makes GL step a whole frame row between picture rows, so the picture lands in place without
    // a second copy. It is set back to 0 afterwards, since other reads would otherwise be spaced
    // the same way.
    glPixelStorei(GL_PACK_ROW_LENGTH, frameWidth);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, first);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    if (fit.width != frameWidth || fit.height != frameHeight) {
        const uint8_t black[4] = {0, 0, 0, 255};
        for (int y = 0; y < frameHeight; ++y) {
            const bool pictureRow = y >= fit.y && y < fit.y + fit.height;
            for (int x = 0; x < frameWidth; ++x) {
                // Jumps over the picture so that only the bars are written. With fit.x at 240 and
                // a width of 1440, x goes from 240 straight to 1680. If the picture reaches the
                // right edge, x lands on the frame width and the check below ends the row before
                // anything is written past it.
                if (pictureRow && x == fit.x) x += fit.width;
                if (x >= frameWidth) break;
                std::memcpy(&rgba[(static_cast<size_t>(y) * frameWidth + x) * 4], black, 4);
            }
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, drawFramebuffer_);
    // The scissor test was switched off above, so the stored states must be sent again before the
    // next draw.
    dirty_ |= DIRTY_GL_STATE;
    width = frameWidth;
    height = frameHeight;
    return true;
}

// Bad flags, or flags for a depth or stencil part that is not there, are errors even on a lost
// device. Only after those checks does a lost device, or a call with no flags, succeed without
// doing anything.
DeviceResult GlDevice::Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil) {
    if (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) {
        return D3DERR_INVALIDCALL;
    }
    if ((flags & D3DCLEAR_ZBUFFER) && !depthStencil_) return D3DERR_INVALIDCALL;
    if ((flags & D3DCLEAR_STENCIL) && (!depthStencil_ || !depthStencil_->HasStencil())) {
        return D3DERR_INVALIDCALL;
    }
    if (loss_ != Loss::NONE || flags == 0) return D3D_OK;
    if (!shared_->MakeCurrent() || !BindDrawFramebuffer()) return D3DERR_INVALIDCALL;
    // Only the viewport is cleared, whatever the write masks say.
    glEnable(GL_SCISSOR_TEST);
    // The viewport is in the target's stated size, while the scissor works in stored pixels, so an
    // enlarged back buffer needs the conversion.
    const StorageRect clear = ToStorage(viewport_);
    glScissor(clear.x, clear.y, clear.width, clear.height);
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) {
        const ColorValue c = ColorValueFromArgb(color);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(c.r, c.g, c.b, c.a);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_ZBUFFER) {
        // GL applies the depth write mask to clears as well. After a draw with depth writes off,
        // the clear would otherwise leave the old depths.
        glDepthMask(GL_TRUE);
        glClearDepthf(std::clamp(z, 0.0f, 1.0f));
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_STENCIL) {
        glStencilMask(0xFFFFFFFF);
        // Only the low 8 bits are used: 0x1FF clears to 0xFF.
        glClearStencil(static_cast<GLint>(stencil & 0xFF));
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    glClear(mask);
    // The scissor and the write masks now hold the clear's values and not those of the render
    // states.
    dirty_ |= DIRTY_GL_STATE;
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// Objects

DeviceResult GlDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels,
                                     uint32_t usage, Format format, Pool pool,
                                     std::shared_ptr<Texture>& texture) {
    // Exceptions become a result code, and the output is emptied so that no half-made texture
    // reaches the caller.
    try {
        return GlTexture::Create(shared_, width, height, levels, usage, format, pool, texture);
    } catch (...) {
        texture.reset();
        return E_OUTOFMEMORY;
    }
}

DeviceResult GlDevice::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, Pool pool,
                                          std::shared_ptr<VertexBuffer>& buffer) {
    // Emptied first, so every refusal below leaves the caller with null and not with an earlier
    // buffer.
    buffer.reset();
    if (length == 0 || (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_MANAGED)) {
        return D3DERR_INVALIDCALL;
    }
    // As in Direct3D, dynamic use is for the default pool and cannot be combined with the managed
    // one.
    if (pool == D3DPOOL_MANAGED && (usage & D3DUSAGE_DYNAMIC)) return D3DERR_INVALIDCALL;
    try {
        auto made = std::make_shared<GlVertexBuffer>(shared_, length, usage, fvf, pool);
        // The object can be made while its GL storage fails. That is reported as a lack of video
        // memory, apart from a failed allocation in the catch below.
        if (!made->Storage().Valid()) return D3DERR_OUTOFVIDEOMEMORY;
        buffer = std::move(made);
        return D3D_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

DeviceResult GlDevice::CreateIndexBuffer(uint32_t length, uint32_t usage, Format format, Pool pool,
                                         std::shared_ptr<IndexBuffer>& buffer) {
    buffer.reset();
    // Indices are 16 or 32 bits wide; other formats are refused before anything is allocated.
    if (length == 0 || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) ||
        (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_MANAGED)) {
        return D3DERR_INVALIDCALL;
    }
    if (pool == D3DPOOL_MANAGED && (usage & D3DUSAGE_DYNAMIC)) return D3DERR_INVALIDCALL;
    try {
        auto made = std::make_shared<GlIndexBuffer>(shared_, length, usage, format, pool);
        if (!made->Storage().Valid()) return D3DERR_OUTOFVIDEOMEMORY;
        buffer = std::move(made);
        return D3D_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

DeviceResult GlDevice::CreateDepthStencilSurface(uint32_t width, uint32_t height, Format format,
                                                 MultiSampleType multiSample,
                                                 uint32_t multiSampleQuality, bool /*discard*/,
                                                 std::shared_ptr<Surface>& surface) {
    surface.reset();
    // Only quality level 0 exists in this backend, for back buffers and depth surfaces alike.
    if (multiSample == D3DMULTISAMPLE_NONMASKABLE || multiSampleQuality != 0) {
        return D3DERR_INVALIDCALL;
    }
    try {
        std::shared_ptr<GlSurface> made;
        DeviceResult result = GlSurface::CreateRenderbuffer(
            shared_, width, height, format, multiSample, D3DUSAGE_DEPTHSTENCIL, true, made);
        surface = std::move(made);
        return result;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

// ---------------------------------------------------------------------------
// Render targets and viewport

DeviceResult GlDevice::SetRenderTarget(uint32_t index, Surface* surface) {
    // The cast gives null for a null surface as well as for a foreign type, so one test refuses
    // both. Unlike the depth surface, the colour target cannot be removed.
    auto* target = dynamic_cast<GlSurface*>(surface);
    if (index != 0 || !target || !target->BelongsTo(shared_.get()) || target->IsDepth() ||
        !target->IsRenderTarget()) {
        return D3DERR_INVALIDCALL;
    }
    // Turns the raw pointer into an owning reference, so the target stays alive while it is set
    // even if the caller lets go of it.
    renderTarget_ = std::static_pointer_cast<GlSurface>(target->shared_from_this());
    // Direct3D makes the viewport the whole of the new target.
    viewport_ = {0, 0, target->Width(), target->Height(), 0.0f, 1.0f};
    dirty_ |= DIRTY_FRAMEBUFFER | DIRTY_GL_STATE;
    return D3D_OK;
}

DeviceResult GlDevice::GetRenderTarget(uint32_t index, std::shared_ptr<Surface>& surface) {
    surface.reset();
    if (index != 0 || !renderTarget_) return D3DERR_INVALIDCALL;
    // The caller now shares ownership. If this is the back buffer, the reference has to be
    // released before Reset, which otherwise refuses.
    surface = renderTarget_;
    return D3D_OK;
}

DeviceResult GlDevice::SetDepthStencilSurface(Surface* surface) {
    // Null is valid here and takes the depth surface away. Clearing depth or stencil is then an
    // error until another is set.
    if (!surface) {
        depthStencil_.reset();
    } else {
        auto* depth = dynamic_cast<GlSurface*>(surface);
        if (!depth || !depth->BelongsTo(shared_.get()) || !depth->IsDepth()) {
            return D3DERR_INVALIDCALL;
        }
        depthStencil_ = std::static_pointer_cast<GlSurface>(depth->shared_from_this());
    }
    dirty_ |= DIRTY_FRAMEBUFFER | DIRTY_GL_STATE;
    return D3D_OK;
}

DeviceResult GlDevice::GetDepthStencilSurface(std::shared_ptr<Surface>& surface) {
    surface = depthStencil_;
    return depthStencil_ ? D3D_OK : D3DERR_NOTFOUND;
}

DeviceResult GlDevice::SetViewport(const DeviceViewport& viewport) {
    // Summed in 64 bits because a 32-bit sum could wrap: x = 0xFFFFFFFF with a width of 2 would
    // give 1 and pass the check.
    const uint64_t right = static_cast<uint64_t>(viewport.x) + viewport.width;
    const uint64_t bottom = static_cast<uint64_t>(viewport.y) + viewport.height;
    // The depth range is written as a negated condition so that a NaN, which fails every
    // comparison, is refused too.
    if (right > renderTarget_->Width() || bottom > renderTarget_->Height() ||
        !(viewport.minZ >= 0.0f && viewport.maxZ <= 1.0f && viewport.minZ <= viewport.maxZ)) {
        return D3DERR_INVALIDCALL;
    }
    viewport_ = viewport;
    dirty_ |= DIRTY_GL_STATE;
    return D3D_OK;
}

DeviceResult GlDevice::GetViewport(DeviceViewport& viewport) {
    viewport = viewport_;
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// States

DeviceResult GlDevice::SetRenderState(RenderStateType state, uint32_t value) {
    if (state >= kRenderStateCount) return D3DERR_INVALIDCALL;
    renderStates_[state] = value;
    // A render state may feed GL directly or a value in the program, and the two are not told
    // apart here, so both groups are marked.
    dirty_ |= DIRTY_GL_STATE | DIRTY_SHADER_STATES;
    return D3D_OK;
}

DeviceResult GlDevice::GetRenderState(RenderStateType state, uint32_t& value) {
    if (state >= kRenderStateCount) return D3DERR_INVALIDCALL;
    value = renderStates_[state];
    return D3D_OK;
}

DeviceResult GlDevice::SetTextureStageState(uint32_t stage, TextureStageStateType type,
                                            uint32_t value) {
    if (stage >= kMaxTextureStages || type >= kStageStateCount) return D3DERR_INVALIDCALL;
    stageStates_[stage][type] = value;
    dirty_ |= DIRTY_STAGES;
    return D3D_OK;
}

DeviceResult GlDevice::GetTextureStageState(uint32_t stage, TextureStageStateType type,
                                            uint32_t& value) {
    if (stage >= kMaxTextureStages || type >= kStageStateCount) return D3DERR_INVALIDCALL;
    value = stageStates_[stage][type];
    return D3D_OK;
}

DeviceResult GlDevice::SetSamplerState(uint32_t sampler, SamplerStateType type, uint32_t value) {
    if (sampler >= kMaxTextureStages || type >= kSamplerStateCount) return D3DERR_INVALIDCALL;
    samplerStates_[sampler][type] = value;
    // Each sampler has its own bit, so changing sampler 3 sets 0x8 and leaves the others as they
    // are.
    dirtySamplers_ |= 1u << sampler;
    return D3D_OK;
}

DeviceResult GlDevice::GetSamplerState(uint32_t sampler, SamplerStateType type, uint32_t& value) {
    if (sampler >= kMaxTextureStages || type >= kSamplerStateCount) return D3DERR_INVALIDCALL;
    value = samplerStates_[sampler][type];
    return D3D_OK;
}

// Texture matrices are marked with the stages that use them, apart from the world, view and
// projection matrices, and so return early.
DeviceResult GlDevice::SetTransform(TransformStateType type, const DeviceMatrix& matrix) {
    if (type == D3DTS_WORLD) {
        world_ = matrix;
    } else if (type == D3DTS_VIEW) {
        view_ = matrix;
    } else if (type == D3DTS_PROJECTION) {
        projection_ = matrix;
    } else if (type >= D3DTS_TEXTURE0 && type <= D3DTS_TEXTURE7) {
        textureMatrices_[type - D3DTS_TEXTURE0] = matrix;
        dirty_ |= DIRTY_STAGES;
        return D3D_OK;
    } else if (type > D3DTS_WORLD && type < D3DTS_WORLD + 256) {
        return D3D_OK;  // blending matrices: accepted, vertex blending is not done
    } else {
        return D3DERR_INVALIDCALL;
    }
    dirty_ |= DIRTY_TRANSFORMS;
    return D3D_OK;
}

// The extra world matrices that SetTransform accepts are not stored, so asking for one is an error
// here.
DeviceResult GlDevice::GetTransform(TransformStateType type, DeviceMatrix& matrix) {
    if (type == D3DTS_WORLD) {
        matrix = world_;
    } else if (type == D3DTS_VIEW) {
        matrix = view_;
    } else if (type == D3DTS_PROJECTION) {
        matrix = projection_;
    } else if (type >= D3DTS_TEXTURE0 && type <= D3DTS_TEXTURE7) {
        matrix = textureMatrices_[type - D3DTS_TEXTURE0];
    } else {
        return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

DeviceResult GlDevice::SetTexture(uint32_t stage, Texture* texture) {
    if (stage >= kMaxTextureStages) return D3DERR_INVALIDCALL;
    if (texture) {
        auto* glTexture = dynamic_cast<GlTexture*>(texture);
        if (!glTexture || !glTexture->BelongsTo(shared_.get())) return D3DERR_INVALIDCALL;
        // Held weakly: binding a texture does not keep it alive, so its owner must hold it for as
        // long as it is to be drawn with.
        textures_[stage] = glTexture->weak_from_this();
    } else {
        textures_[stage].reset();
    }
    dirty_ |= DIRTY_STAGES;
    return D3D_OK;
}

DeviceResult GlDevice::SetFVF(uint32_t fvf) {
    fvf_ = fvf;
    // The vertex format decides both what the program reads from a vertex and which coordinates
    // the stages get, so both groups are marked.
    dirty_ |= DIRTY_SHADER_STATES | DIRTY_STAGES;
    return D3D_OK;
}

DeviceResult GlDevice::GetFVF(uint32_t& fvf) {
    fvf = fvf_;
    return D3D_OK;
}

DeviceResult GlDevice::SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t offsetBytes,
                                       uint32_t stride) {
    if (stream != 0) return D3DERR_INVALIDCALL;
    if (buffer) {
        auto* glBuffer = dynamic_cast<GlVertexBuffer*>(buffer);
        if (!glBuffer || !glBuffer->Storage().BelongsTo(shared_.get())) return D3DERR_INVALIDCALL;
        // Weak, like the textures. The buffer must be kept by its owner while it is in use.
        stream_ = glBuffer->weak_from_this();
    } else {
        stream_.reset();
    }
    // Stored even when the buffer is null, and not checked against the buffer's length here.
    streamOffset_ = offsetBytes;
    streamStride_ = stride;
    return D3D_OK;
}

DeviceResult GlDevice::SetIndices(IndexBuffer* buffer) {
    if (buffer) {
        auto* glBuffer = dynamic_cast<GlIndexBuffer*>(buffer);
        if (!glBuffer || !glBuffer->Storage().BelongsTo(shared_.get())) return D3DERR_INVALIDCALL;
        indices_ = glBuffer->weak_from_this();
    } else {
        indices_.reset();
    }
    return D3D_OK;
}

DeviceResult GlDevice::SetLight(uint32_t index, const DeviceLight& light) {
    if (light.type < D3DLIGHT_POINT || light.type > D3DLIGHT_DIRECTIONAL) {
        return D3DERR_INVALIDCALL;
    }
    auto found = lights_.find(index);
    // Setting a light again changes its values but not whether it is on. A new light starts
    // switched off.
    if (found == lights_.end()) {
        lights_[index] = {light, false};
    } else {
        found->second.light = light;
    }
    dirty_ |= DIRTY_LIGHTS;
    return D3D_OK;
}

DeviceResult GlDevice::GetLight(uint32_t index, DeviceLight& light) {
    auto found = lights_.find(index);
    if (found == lights_.end()) return D3DERR_INVALIDCALL;
    light = found->second.light;
    return D3D_OK;
}

DeviceResult GlDevice::LightEnable(uint32_t index, bool enable) {
    auto found = lights_.find(index);
    if (found == lights_.end()) {
        // Switching off a light that was never set succeeds and adds no entry, so GetLight still
        // fails for that index.
        if (!enable) return D3D_OK;
        // A light enabled before it is set is Direct3D's default: white, directional, along +z.
        DeviceLight light{};
        light.type = D3DLIGHT_DIRECTIONAL;
        light.diffuse = {1, 1, 1, 0};
        light.direction = {0, 0, 1};
        // Added switched off, so the count below does not include it. If the limit then refuses
        // it, the default light stays in the table, disabled.
        found = lights_.emplace(index, LightSlot{light, false}).first;
    }
    // The limit matters only when a light goes from off to on. Enabling one that is already on
    // succeeds even with the maximum active.
    if (enable && !found->second.enabled) {
        uint32_t active = 0;
        for (const auto& entry : lights_) active += entry.second.enabled ? 1 : 0;
        if (active >= kMaxActiveLights) return D3DERR_INVALIDCALL;
    }
    found->second.enabled = enable;
    dirty_ |= DIRTY_LIGHTS;
    return D3D_OK;
}

DeviceResult GlDevice::GetLightEnable(uint32_t index, bool& enable) {
    auto found = lights_.find(index);
    // An index without an entry is an error here, although LightEnable accepts the same index.
    if (found == lights_.end()) return D3DERR_INVALIDCALL;
    enable = found->second.enabled;
    return D3D_OK;
}

DeviceResult GlDevice::SetMaterial(const DeviceMaterial& material) {
    material_ = material;
    dirty_ |= DIRTY_MATERIAL;
    return D3D_OK;
}

DeviceResult GlDevice::GetMaterial(DeviceMaterial& material) {
    material = material_;
    return D3D_OK;
}

DeviceResult GlDevice::SetSoftwareVertexProcessing(bool software) {
    // Kept without marking anything dirty, so changing it causes no state to be sent again.
    softwareVertexProcessing_ = software;
    return D3D_OK;
}

}  // namespace corvale
