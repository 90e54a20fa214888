// A screen camera: a viewport in back-buffer pixels with the perspective
// projection that maps camera space onto it, and the depth that projection
// gives a point, so screen-space quads and 3D share one depth buffer.
#pragma once

#include <cstdint>

namespace corvale {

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

}  // namespace corvale
