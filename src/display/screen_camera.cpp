/*
 * Derives the camera's pixel scales, centre and depth mapping from a viewport and projection; the
 * field-of-view setter works out new projection scales and runs the same derivation again.
 */
#include "display/screen_camera.h"

#include <cmath>

namespace corvale {

void ScreenCamera::SetScreenCamera(int32_t viewX, int32_t viewY, int32_t viewWidth,
                                   int32_t viewHeight, float newXScale, float newYScale,
                                   float newNear, float newFar) {
    x = viewX;
    y = viewY;
    width = viewWidth;
    height = viewHeight;
    xScale = newXScale;
    yScale = newYScale;
    nearPlane = newNear;
    farPlane = newFar;
    scaleX = static_cast<float>(width) * xScale * nearPlane;
    scaleY = -(static_cast<float>(height) * yScale * nearPlane);
    // With near 1 and far 101, depthScale and depthOffset are both 1.01, so QuadDepth gives 0 at
    // distance 1 and 1 at distance 101.
    depthScale = farPlane / (farPlane - nearPlane);
    centreX = static_cast<float>(x) + static_cast<float>(width) * 0.5f;
    centreY = static_cast<float>(y) + static_cast<float>(height) * 0.5f;
    depthOffset = depthScale * nearPlane;
}

// Reuses the stored viewport and planes, so those must be set beforehand. A quarter turn (pi / 2)
// at 640x480 gives scales of 1 and about 1.333.
void ScreenCamera::SetFieldOfView(float fov) {
    const float newXScale = 1.0f / std::tan(fov * 0.5f);
    // An empty viewport has no aspect ratio; keep the scales finite.
    const float newYScale =
        height > 0 ? newXScale * static_cast<float>(width) / static_cast<float>(height) : newXScale;
    SetScreenCamera(x, y, width, height, newXScale, newYScale, nearPlane, farPlane);
}

}  // namespace corvale
