// Commands that act on the demo as a whole: music and its beat grid, the end
// of the demo, the display mode, the fill colour and the viewport. A script runs one with a NEW
// event whose first argument is the command's name.
#pragma once

#include "script/demo_script.h"

namespace corvale {

// Runs with the script, the event's target (unused) and the argument text
// after the command name. Never creates a layer.
using GlobalCommand = void (*)(DemoScript& script, const char* target, const char* arguments);

struct GlobalCommandEntry {
    const char* name;
    GlobalCommand command;
};

// The commands, in lookup order (searched before the layer classes).
inline constexpr int kGlobalCommandCount = 12;
extern const GlobalCommandEntry kGlobalCommandTable[kGlobalCommandCount];

// Packs red, green, blue, alpha (each modulo 256) into an ARGB word.
uint32_t PackColor(int32_t red, int32_t green, int32_t blue, int32_t alpha);

// Clips a requested viewport against a W x H back buffer: width/height 0 mean
// the whole size, right and bottom edges are clipped before left and top.
// Returns false (leaving `viewport` alone) when the result would be empty.
bool ClipViewport(int32_t x, int32_t y, int32_t width, int32_t height, int32_t modeWidth,
                  int32_t modeHeight, Viewport& viewport);

}  // namespace corvale
