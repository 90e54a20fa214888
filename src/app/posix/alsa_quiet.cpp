// Silences the ALSA library's own error lines ("ALSA lib confmisc.c:855:
// (parse_card) cannot find card '0'" and more) by giving it an error handler
// that prints nothing. The library stays loaded, so the sound output that
// loads it later uses the same handler. Harmless without ALSA.
#include "app/platform.h"

#include <dlfcn.h>

namespace corvale {

namespace {

// The library's snd_lib_error_handler_t.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int error,
                                  const char* format, ...);

void Silent(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void QuietSoundSystem() {
    // Never closed: the handler must outlive every later use of the library.
    void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (library == nullptr) return;
    using SetHandler = int (*)(AlsaErrorHandler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(library, "snd_lib_error_set_handler")))
        set(Silent);
}

}  // namespace corvale
