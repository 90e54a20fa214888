// The streamed variant of the tune: eight bars of drums, bass and pads at
// 125 BPM (15.36 s), mixed straight to a signal, for the demo's second
// script that times its events in seconds and tenths.
#pragma once

#include "synth.h"

namespace corvale {

inline constexpr int kGrooveRate = 22050;

// The groove at kGrooveRate, mono, with a short fade at its end.
Signal RenderGroove();

}  // namespace corvale
