// Render surfaces: creation, depth surfaces and switching the device's targets.
#include "effects/render_surface.h"

#include "display/display.h"
#include "textures/texture_cache.h"

namespace corvale {

namespace {

// The format of a surface with `bits` that is not transparent.
Format OpaqueFormat(int32_t bits) {
    return bits == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8;
}

}  // namespace

int RenderSurface::CreateSurface(TextureCache& cache, int32_t width, int32_t height, int32_t bits,
                                 const std::string& name, std::shared_ptr<Surface> sharedDepth) {
    ReleaseSurface();
    cache_ = &cache;
    depth_.reset();
    savedDepth_.reset();
    savedTarget_.reset();
    taken_.reset();
    ownsDepth_ = false;
    bits_ = bits;

    Display* display = cache.GetDisplay();
    texture_ = cache.Acquire(name.c_str(), 0);
    const Format format = OpaqueFormat(bits);
    bool failed = texture_ == nullptr || display == nullptr ||
                  texture_->InitBlank(name.c_str(), width, height, format, TEXTURE_RENDER_TARGET) ||
                  texture_->CreateDeviceTexture(*display);
    if (!failed) {
        if (sharedDepth) {
            depth_ = std::move(sharedDepth);
        } else {
            ownsDepth_ = true;
            failed = !CreateDepth(*display);
        }
    }
    if (failed) {
        ReleaseSurface();
        return 1;
    }
    if (BeginDrawing(*display) == 0) {
        display->ClearTargets(0xFF000000u, 1.0f, -1);
        EndDrawing(*display);
    }
    return 0;
}

// The depth surface covers the texture as the device made it (never smaller
// than the colour target it is drawn with).
bool RenderSurface::CreateDepth(Display& display) {
    Device* device = display.GetDevice();
    if (device == nullptr || texture_ == nullptr) return false;
    static constexpr Format k16[] = {D3DFMT_D16, D3DFMT_D16_LOCKABLE, D3DFMT_D15S1};
    static constexpr Format k32[] = {D3DFMT_D24S8, D3DFMT_D32, D3DFMT_D24X8};
    const uint32_t width = static_cast<uint32_t>(texture_->Width());
    const uint32_t height = static_cast<uint32_t>(texture_->Height());
    for (Format format : bits_ == 16 ? k16 : k32) {
        if (device->CreateDepthStencilSurface(width, height, format, D3DMULTISAMPLE_NONE, 0, true,
                                              depth_) == D3D_OK &&
            depth_) {
            depthFormat_ = format;
            return true;
        }
        depth_.reset();
    }
    return false;
}

void RenderSurface::RestoreDepth(Display& display, std::shared_ptr<Surface> sharedDepth) {
    if (texture_ == nullptr) return;
    if (!ownsDepth_) {
        depth_ = std::move(sharedDepth);
    } else if (!depth_) {
        CreateDepth(display);
    }
}

int RenderSurface::SetTransparent(Display& display, bool transparent) {
    if (texture_ == nullptr) return 1;
    const std::string name = texture_->Name();
    const Format format = transparent ? D3DFMT_A8R8G8B8 : OpaqueFormat(bits_);
    const uint32_t flags = TEXTURE_RENDER_TARGET | (transparent ? TEXTURE_PREMULTIPLIED : 0);
    if (texture_->InitBlank(name.c_str(), texture_->Width(), texture_->Height(), format, flags) ||
        texture_->CreateDeviceTexture(display)) {
        return 1;
    }
    if (BeginDrawing(display) == 0) {
        if (transparent) {
            ClearToTransparent(display);
        } else {
            display.ClearTargets(0xFF000000u, -1.0f, -1);
        }
        EndDrawing(display);
    }
    return 0;
}

void RenderSurface::ClearToTransparent(Display& display) {
    // ClearTargets leaves the colour alone when its alpha is 0.
    if (Device* device = display.GetDevice()) device->Clear(D3DCLEAR_TARGET, 0, 1.0f, 0);
}

void RenderSurface::ReleaseSurface() {
    if (texture_ == nullptr) return;
    depth_.reset();
    ownsDepth_ = false;
    if (cache_ != nullptr) cache_->Release(texture_);
    texture_ = nullptr;
}

int RenderSurface::BeginDrawing(Display& display) {
    if (texture_ == nullptr || texture_->DeviceTexture() == nullptr || !display.IsUsable()) {
        return 1;
    }
    EndDrawing(display);
    Device& device = *display.GetDevice();
    if (device.GetRenderTarget(0, savedTarget_) != D3D_OK) savedTarget_.reset();
    if (device.GetDepthStencilSurface(savedDepth_) != D3D_OK) savedDepth_.reset();
    int result = 1;
    if (savedTarget_ && texture_->DeviceTexture()->GetSurfaceLevel(0, taken_) == D3D_OK && taken_ &&
        device.SetRenderTarget(0, taken_.get()) == D3D_OK) {
        // Without a depth surface of its own (one that could not be made
        // again after a reset) the texture is drawn without depth rather than
        // with the back buffer's, which has another size.
        device.SetDepthStencilSurface(depth_.get());
        result = display.BeginFrame();
        if (result == 0) return 0;
        // The device holds the targets in use: give it its own back before
        // letting go of ours.
        device.SetRenderTarget(0, savedTarget_.get());
        device.SetDepthStencilSurface(savedDepth_.get());
    }
    taken_.reset();
    savedTarget_.reset();
    savedDepth_.reset();
    return result;
}

void RenderSurface::EndDrawing(Display& display) {
    if (texture_ == nullptr || !savedTarget_) return;
    display.EndFrame();
    if (Device* device = display.GetDevice()) {
        device->SetRenderTarget(0, savedTarget_.get());
        device->SetDepthStencilSurface(savedDepth_.get());
    }
    savedTarget_.reset();
    savedDepth_.reset();
    taken_.reset();
}

}  // namespace corvale
