// The shell's platform services on POSIX systems (and in a web page).
#include "app/platform.h"

#include <SDL.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace corvale {

void AttachParentConsole() {}

bool IsTerminal(std::FILE* stream) {
    return isatty(fileno(stream)) != 0;
}

bool DesktopAvailable() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver != nullptr &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        return false;
    }
    return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
}

void ShowAlertBox(const char* title, const char* text) {
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr);
}

void UseHeadlessVideo() {
    // In a web page the canvas is the display, and it shows the frames as they come.
#if !defined(__EMSCRIPTEN__)
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
#endif
}

}  // namespace corvale
