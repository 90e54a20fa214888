// Alert box: stderr always, an SDL message box when a display is there.
#include "app/alert_box.h"

#include <SDL.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace corvale {

namespace {

bool boxEnabled = true;

bool DisplayAvailable() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver != nullptr &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        return false;
    }
    return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
}

}  // namespace

void SetAlertBoxEnabled(bool enabled) {
    boxEnabled = enabled;
}

void AlertBox(const char* format, ...) {
    char text[3000];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);

    std::fputs("ALERT:  ", stderr);
    std::fputs(text, stderr);
    std::fflush(stderr);
    if (boxEnabled && DisplayAvailable()) {
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "ALERT!", text, nullptr);
    }
}

}  // namespace corvale
