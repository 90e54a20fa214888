/*
 * Makes and destroys the SDL window that the OpenGL device presents into. The GL attributes are
 * set first, because SDL reads them when it creates the window and the context. The mode then
 * decides the window flags and, for full screen, the size. The caller owns the window and must
 * release the Display before destroying it.
 */
#include "display/display_window.h"

#include <SDL.h>

namespace corvale {

void SetDisplayGlAttributes() {
#if defined(__EMSCRIPTEN__)
    // WebGL 2.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    // WebGL 2 corresponds to OpenGL ES 3.0.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
#else
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
#endif
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    // SDL treats these sizes as minimums, so the window may still get depth or stencil bits.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
    SDL_GL_SetAttribute(SDL_GL_FRAMEBUFFER_SRGB_CAPABLE, 0);
}

SDL_Window* CreateDisplayWindow(const char* title, int width, int height, WindowMode mode) {
    SetDisplayGlAttributes();
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    switch (mode) {
        case WindowMode::FULLSCREEN_DESKTOP:
            flags |= SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS;
            break;
        case WindowMode::RESIZABLE:
            flags |= SDL_WINDOW_RESIZABLE;
            break;
        case WindowMode::HIDDEN:
            flags |= SDL_WINDOW_HIDDEN;
            break;
    }
    // This runs before the desktop size is read, so a failed query still leaves a usable size.
    if (width <= 0) width = 1;
    if (height <= 0) height = 1;
    // A full-screen window is made desktop-sized from the start: without a
    // window manager nothing resizes it, yet its drawable already reports the
    // desktop's size, so a smaller window showed only part of the picture.
    SDL_DisplayMode desktop{};
    // Only the first display is asked. On a 1920 x 1080 desktop a requested 640 x 480 becomes 1920
    // x 1080.
    if (mode == WindowMode::FULLSCREEN_DESKTOP && SDL_GetDesktopDisplayMode(0, &desktop) == 0 &&
        desktop.w > 0 && desktop.h > 0) {
        width = desktop.w;
        height = desktop.h;
    }
    return SDL_CreateWindow(title ? title : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                            width, height, flags);
}

void DisplayWindowDeleter::operator()(SDL_Window* window) const {
    if (window) SDL_DestroyWindow(window);
}

}  // namespace corvale
