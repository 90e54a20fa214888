// Drawing a loaded scene with the fixed-function pipeline: the view from the
// scene's first camera, up to eight point lights, then the scene's render
// queue, whose instance objects draw their subsets with their materials.
#pragma once

#include <cstdint>

#include "display/device.h"

namespace corvale {

class Display;
class RenderContext;
class Scene;

// Draws the whole scene into the context's display; nothing when the scene is
// not loaded. The first camera with a node sets the field of view of the
// context's camera (kept for the rest of the frame) and the view matrix;
// without one, the frame's projection and the last view stay. Cameras and
// lights without a node count as absent.
void DrawScene(Scene& scene, RenderContext& context);

// Whether the scene's subsets are drawn lit: it has a light with a node, on or off.
bool IsSceneLit(const Scene& scene);
// Each of the ARGB word's four channels as c / 255 x factor.
ColorValue ScaledColor(uint32_t argb, float factor);
// Sends a render state only when it differs from the remembered value.
void SetRenderStateIfChanged(Display& display, RenderStateType state, uint32_t value);

}  // namespace corvale
