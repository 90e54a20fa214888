// One surface of a render target: a render-target texture published in the
// texture cache under a name, the depth surface drawn with it, and the
// device's own targets saved while drawing into it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "display/device.h"

namespace corvale {

class Display;
class ManagedTexture;
class TextureCache;

class RenderSurface {
public:
    RenderSurface() = default;
    ~RenderSurface() { ReleaseSurface(); }
    RenderSurface(const RenderSurface&) = delete;
    RenderSurface& operator=(const RenderSurface&) = delete;

    // Takes the texture `name` from `cache` and makes it a blank render target
    // of width x height (R5G6B5 for 16 bits, else X8R8G8B8), with a depth
    // surface of its own (sharedDepth null) or the given one, then clears it to
    // opaque black. 0 on success; 1 (nothing kept) for a non-positive size, a
    // texture the device refuses, or no usable depth format.
    int CreateSurface(TextureCache& cache, int32_t width, int32_t height, int32_t bits,
                      const std::string& name, std::shared_ptr<Surface> sharedDepth);
    // Drops the depth surface and returns the texture to its cache.
    void ReleaseSurface();
    // Makes the texture again with an alpha channel (A8R8G8B8, premultiplied,
    // cleared to transparent) or without one as created (cleared to opaque
    // black). 0 on success, 1 when the device cannot make it now (it is made
    // after the next reset).
    int SetTransparent(Display& display, bool transparent);
    // Clears the texture's colour to 0 (transparent black), whatever the
    // viewport's depth clearing does; only while drawing into it.
    static void ClearToTransparent(Display& display);

    // Makes the texture the device's render target (with the depth surface)
    // and begins a scene: 0 when drawing has begun, 1 when the display cannot
    // draw or the texture is missing (the device's targets are left as they were).
    int BeginDrawing(Display& display);
    // Ends the scene and gives the device its own targets back.
    void EndDrawing(Display& display);

    // Device-reset support: a depth surface must not outlive a reset.
    void DropDepth() { depth_.reset(); }
    // Makes the depth surface again (owner) or takes the shared one.
    void RestoreDepth(Display& display, std::shared_ptr<Surface> sharedDepth);

    ManagedTexture* Texture() const { return texture_; }
    const std::shared_ptr<Surface>& Depth() const { return depth_; }
    bool OwnsDepth() const { return ownsDepth_; }
    Format DepthFormat() const { return depthFormat_; }

private:
    bool CreateDepth(Display& display);

    ManagedTexture* texture_ = nullptr;
    std::shared_ptr<Surface> depth_;
    bool ownsDepth_ = false;
    TextureCache* cache_ = nullptr;
    std::shared_ptr<Surface> savedDepth_;
    std::shared_ptr<Surface> savedTarget_;
    std::shared_ptr<Surface> taken_;  // level 0 of the texture while drawing
    int32_t bits_ = 16;
    Format depthFormat_ = D3DFMT_UNKNOWN;
};

}  // namespace corvale
