// What the player tells the web page it runs in (see web/corvale-page.js):
// frames asked for by a test, the first frame shown, the end of a run.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvale {

// Frame `index` of a ?frame= run, as PNG bytes.
void PageFrame(uint64_t index, const uint8_t* png, size_t size);
// The first pass has been drawn.
void PageFirstFrame();
// The run is over with the player's exit status (stderr said why, if it failed).
void PageFinished(int status);

}  // namespace corvale
