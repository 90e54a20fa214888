// The per-frame drawing context handed to layers: the display, a screen camera
// (display/screen_camera.h), and the two screen-space quads the 2D effects are
// made of.
//
// Quads are given in back-buffer pixels as pre-transformed vertices and placed
// at the depth where the camera's projection puts a point at distance 1/rhw,
// so 2D and 3D layers can share one depth buffer.
#pragma once

#include <cstdint>

#include "display/screen_camera.h"
#include "render/render_state_block.h"

namespace corvale {

class Display;

class RenderContext {
public:
    // Binds the display, copies the camera and applies it (viewport and
    // projection), and puts the context's own block to its defaults with depth
    // test ALWAYS and depth writes on.
    void BeginContext(Display& display, const ScreenCamera& camera);
    // ClearTargets on the display.
    void ClearContext(uint32_t color, float depth, int32_t stencil);
    // Textured quad: UV (0,0) at (x, y) to (1,1) at the opposite corner,
    // drawn with `block`. The colour is not inspected.
    void DrawQuad(float x, float y, float width, float height, uint32_t color,
                  RenderStateBlock& block, float rhw);
    // Coloured quad. Without a block the context's own is used: nothing is
    // drawn for alpha 0, alpha 255 is opaque, anything between is blended.
    void FillQuad(float x, float y, float width, float height, uint32_t color,
                  RenderStateBlock* block, float rhw);
    // Applies the (possibly changed) camera again.
    void ApplyCamera();

    Display* GetDisplay() const { return display_; }
    ScreenCamera& Camera() { return camera_; }
    const ScreenCamera& Camera() const { return camera_; }
    RenderStateBlock& Block() { return block_; }

private:
    Display* display_ = nullptr;
    ScreenCamera camera_;
    RenderStateBlock block_;
};

}  // namespace corvale
