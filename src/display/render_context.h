// The per-frame drawing context handed to layers: the display, a screen camera
// that maps a viewport to a perspective projection, and the two screen-space
// quads the 2D effects are made of.
//
// Quads are given in back-buffer pixels as pre-transformed vertices and placed
// at the depth where the camera's projection puts a point at distance 1/rhw,
// so 2D and 3D layers can share one depth buffer.
#pragma once

#include <cstdint>

#include "scene/render_state_block.h"

namespace corvale {

class Display;

struct ScreenCamera {
    // Derived by SetScreenCamera.
    float scaleX = 0;       // width * xScale * near: camera space to pixels
    float scaleY = 0;       // -(height * yScale * near)
    float depthScale = 0;   // far / (far - near)
    float centreX = 0;      // x + width / 2
    float centreY = 0;      // y + height / 2
    float depthOffset = 0;  // depthScale * near; depth at distance Z = depthScale - depthOffset / Z
    // Given.
    int32_t x = 0;  // viewport in back-buffer pixels
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    float xScale = 0;  // projection scales
    float yScale = 0;
    float nearPlane = 0;
    float farPlane = 0;

    // Stores the inputs and derives the scales, centre and depth mapping.
    void SetScreenCamera(int32_t x, int32_t y, int32_t width, int32_t height, float xScale,
                         float yScale, float nearPlane, float farPlane);
    // Horizontal field of view in radians; the vertical scale follows the
    // viewport's aspect ratio.
    void SetFieldOfView(float fov);
    // Depth-buffer value of a point at camera distance 1 / rhw: where the
    // projection puts it, so screen quads share the depth buffer with 3D.
    float QuadDepth(float rhw) const { return depthScale - rhw * depthOffset; }
};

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
