// Entry points of the OpenGL 3.3 core device backend.
//
// The device renders into an off-screen back buffer and presents it into the
// given SDL window (made with CreateDisplayWindow, or any window created with
// SDL_WINDOW_OPENGL and the attributes SetDisplayGlAttributes sets). Each device
// owns its GL context on that window; use one device at a time per thread.
#pragma once

#include <memory>

#include "display/device.h"

struct SDL_Window;

namespace corvale {

struct GlDeviceOptions {
    // Map depth to 0..1 in the vertex stage instead of with glClipControl, even
    // when the driver has it. The environment variable CORVALE_GL_NO_CLIP_CONTROL=1
    // forces the same.
    bool forceClipZFallback = false;
    // false: Present only ends the frame (offline capture); nothing reaches the window.
    bool presentToWindow = true;
    // Send a depth test that can change nothing (ZFUNC ALWAYS with writes off)
    // to GL as it is stated, instead of switching GL's test off; for comparing
    // pixels with that shortcut.
    bool keepInertDepthTest = false;
    // Nonzero: ReadBackBuffer gives frames of this size, and the back buffer
    // is rendered at the largest size of its own aspect that fits them
    // (centred, black bars), its coordinates scaled to it: a picture for a
    // larger screen drawn at that screen's resolution, not scaled up after.
    int frameWidth = 0;
    int frameHeight = 0;
};

// The adapter of `window` (not owned; it must outlive the adapter and its devices).
std::unique_ptr<Adapter> CreateGlAdapter(SDL_Window* window, const GlDeviceOptions& options = {});

// A device presenting into `window`, or null (with `result` set when given) when
// the parameters are refused or GL 3.3 core is not available. On success
// `params` holds the values applied.
std::unique_ptr<Device> CreateGlDevice(SDL_Window* window, PresentParameters& params,
                                       const GlDeviceOptions& options = {},
                                       DeviceResult* result = nullptr);

}  // namespace corvale
