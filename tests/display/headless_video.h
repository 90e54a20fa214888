// SDL video for render tests, set up once per process: the offscreen driver
// (an OpenGL context without a display server) unless the environment names
// another, as CTest does.
#pragma once

#include <SDL.h>
#include <stdlib.h>

namespace corvale {

// True when SDL video is up; the first call starts it.
inline bool InitTestVideo() {
    static const bool ready = [] {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
        // Closing the video subsystem lets the GL driver free what it keeps per process.
        atexit(SDL_Quit);
        return true;
    }();
    return ready;
}

}  // namespace corvale
