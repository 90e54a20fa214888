// Calls into the page's script: Module.corvalePage holds the handlers.
#include "web/web_page.h"

#include <emscripten.h>

namespace corvale {
namespace {

// clang-format off
EM_JS(void, CallPageFrame, (double index, const uint8_t* png, size_t size), {
    const page = Module["corvalePage"];
    if (page && page.frame) page.frame(index, HEAPU8.slice(png, png + size));
});
// Without corvalePage or this handler the call does nothing.
EM_JS(void, CallPageFirstFrame, (), {
    const page = Module["corvalePage"];
    if (page && page.firstFrame) page.firstFrame();
});
EM_JS(void, CallPageFinished, (int status), {
    const page = Module["corvalePage"];
    if (page && page.finished) page.finished(status);
});
// clang-format on

}  // namespace

// The page gets its own copy of the bytes, so `png` need only last for the call.
void PageFrame(uint64_t index, const uint8_t* png, size_t size) {
    // A double arrives as a plain JavaScript number, exact up to 2^53.
    CallPageFrame(static_cast<double>(index), png, size);
}

void PageFirstFrame() {
    CallPageFirstFrame();
}

// The page's handler, if set, has run by the time this returns.
void PageFinished(int status) {
    CallPageFinished(status);
}

}  // namespace corvale
