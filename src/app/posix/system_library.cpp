// System libraries the player can do without, loaded at run time.
#include <dlfcn.h>

#include "app/platform.h"

namespace corvale {

void* LoadSystemLibrary(const char* name, std::string& why) {
    void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* error = dlerror();
        why = error != nullptr ? error : std::string(name) + " cannot be loaded";
    }
    return library;
}

void* SystemLibrarySymbol(void* library, const char* symbol) {
    return library != nullptr ? dlsym(library, symbol) : nullptr;
}

}  // namespace corvale
