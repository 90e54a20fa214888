// The shell's platform services on Windows.
#include "app/platform.h"

#include <io.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "files/windows/utf16.h"

namespace corvale {

namespace {

// True when the standard handle leads somewhere: a file, a pipe, a console.
bool Directed(DWORD which) {
    HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

}  // namespace

// Windows has no ALSA; its sound system keeps its messages to itself.
void QuietSoundSystem() {}

// The Windows build is one program that loads only what every Windows has.
void* LoadSystemLibrary(const char* name, std::string& why) {
    why = std::string(name) + " is not loaded on Windows";
    return nullptr;
}

void* SystemLibrarySymbol(void*, const char*) {
    return nullptr;
}

void AttachParentConsole() {
    // Output redirected to a file or a pipe stays there.
    const bool outDirected = Directed(STD_OUTPUT_HANDLE);
    const bool errorsDirected = Directed(STD_ERROR_HANDLE);
    // Attached even when both are redirected: Ctrl+C in that console then
    // reaches the player too.
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    if (!outDirected && std::freopen("CONOUT$", "w", stdout) != nullptr)
        SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout))));
    if (!errorsDirected && std::freopen("CONOUT$", "w", stderr) != nullptr) {
        std::setvbuf(stderr, nullptr, _IONBF, 0);
        SetStdHandle(STD_ERROR_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stderr))));
    }
}

bool IsTerminal(std::FILE* stream) {
    // The NUL device passes isatty(); only a console has a console mode.
    DWORD mode = 0;
    return GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))), &mode) != 0;
}

bool DesktopAvailable() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    return driver == nullptr ||
           (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0);
}

void ShowAlertBox(const char* title, const char* text) {
    MessageBoxW(nullptr, Utf16(text).c_str(), Utf16(title).c_str(),
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

// SDL's offscreen driver needs EGL, which Windows lacks: a capture renders in
// a hidden window of the desktop's own driver.
void UseHeadlessVideo() {}

}  // namespace corvale
