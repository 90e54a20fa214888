// RenderTarget: a layer that draws its child layers into an off-screen
// texture instead of onto the screen. The texture is published in the
// script's texture cache under the layer's texture name, so image panels and
// scene materials can show it; with more than one surface the older frames are
// published too, as NAME_1 (the frame before), NAME_2 ... Only texture handles
// rotate between frames, nothing is copied. The layer draws nothing itself.
//
// Arguments: texture name (required), width (512), height (256), bits (16, or
// anything else for 32), surface count (1 to 4). SetTransparent 1 gives the
// surfaces an alpha channel: they clear to transparent and keep what their
// children cover, so the texture can be laid over a background.
//
// Depth surfaces are device resources the texture cache does not manage, so
// the layer listens to the Display itself: it lets go of them before a reset
// (the device refuses to reset while they live) and makes them again after.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "display/device_listener.h"
#include "effects/render_surface.h"
#include "script/demo_script.h"
#include "script/layer.h"

namespace corvale {

struct LayerAssets;

// What a RenderTarget's NEW line asks for.
struct RenderTargetArguments {
    std::string textureName;
    int32_t width = 512;
    int32_t height = 256;
    int32_t bits = 16;
    int32_t count = 1;  // surfaces, 1 to kMaxSurfaces

    // All surfaces together in pixels (negative sizes count as 0).
    int64_t Pixels() const;
};

class RenderTarget : public Layer, public DeviceListener {
public:
    static constexpr int kMaxSurfaces = 4;
    static constexpr int kNameCapacity = 500;  // the texture name keeps 499 characters

    ~RenderTarget() override;

    // Releases the surfaces (texture references and depth) and stops listening.
    void Close() override;
    // "SetFillColor" r g b a, "ForceNoClear" flag, "SetViewport" x y w h
    // (clipped to the texture; kept when nothing is left), "SetTransparent"
    // flag. 0 for these, 1 for any other name.
    int32_t Command(const char* command, const char* arguments) override;
    // The names Command knows, as scripts spell them.
    static std::span<const char* const> Commands();
    // Rotates the frames, lets playing children pre-render, then draws them
    // into the newest surface after clearing or fading it with the fill colour.
    void PreRender() override;
    // Creates the surfaces, cleared to opaque black. 1 without a texture name,
    // with a size of 0 or less, or when a texture or depth surface cannot be made.
    int Init(DemoScript* owner, const char* name, const char* arguments);

    bool OnDeviceLost(Display& display) override;
    bool OnDeviceRestored(Display& display) override;

    // The texture names a NEW line's arguments publish.
    static void ListAssets(const char* arguments, LayerAssets& assets);
    // Reads a NEW line's arguments as Init does; false without a texture name.
    static bool ReadArguments(const char* arguments, RenderTargetArguments& out);
    // Whether all surfaces together stay within the pixel budget of the
    // largest picture we load; Init refuses targets that do not.
    static bool FitsPixelBudget(const RenderTargetArguments& arguments);
    // The published name of surface `index`: NAME, NAME_1, NAME_2, NAME_3.
    static std::string SurfaceName(const std::string& name, int index);

    int32_t Count() const { return count_; }
    const RenderSurface& GetSurface(int index) const { return surfaces_[size_t(index)]; }
    const Viewport& GetViewport() const { return viewport_; }
    uint32_t FillColour() const { return fillColour_; }
    bool ForceNoClear() const { return forceNoClear_; }
    bool Transparent() const { return transparent_; }

private:
    void SetViewportCommand(const char* arguments);
    // Remakes the surfaces with or without an alpha channel.
    void SetTransparent(bool transparent);
    // Clears (or fades) towards transparent and draws the children so that
    // the texture keeps their coverage in its alpha.
    void DrawTransparent(Display& display, RenderContext& context, bool cover,
                         const std::vector<Layer*>& children);
    void RotateFrames();
    bool ChildDrawn(const Layer* child) const;

    int32_t count_ = 0;
    std::array<RenderSurface, kMaxSurfaces> surfaces_;
    bool forceNoClear_ = false;
    bool transparent_ = false;  // SetTransparent: the texture has an alpha channel
    Viewport viewport_;
    uint32_t fillColour_ = 0xFF000000u;
    Display* listening_ = nullptr;  // the display told about resets
};

}  // namespace corvale
