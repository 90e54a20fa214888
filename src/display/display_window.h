// The SDL window a device presents into.
//
// The application shell owns the window; these helpers make one with what the
// GL device needs (an OpenGL 3.3 core context, double buffering, no depth in the
// window itself: the device draws into its own back buffer and blits).
#pragma once

#include <memory>

struct SDL_Window;

namespace corvale {

enum class WindowMode {
    FULLSCREEN_DESKTOP,  // borderless, desktop-sized, the picture scaled into it
    RESIZABLE,           // an ordinary resizable window of the given size
    HIDDEN,              // no visible window (tests, capture)
};

// Sets the SDL GL attributes for the next window and context.
void SetDisplayGlAttributes();

// SetDisplayGlAttributes, then creates the window (SDL video must be initialised).
// Returns null on failure (SDL_GetError says why).
SDL_Window* CreateDisplayWindow(const char* title, int width, int height, WindowMode mode);

struct DisplayWindowDeleter {
    void operator()(SDL_Window* window) const;
};
using DisplayWindowPtr = std::unique_ptr<SDL_Window, DisplayWindowDeleter>;

}  // namespace corvale
