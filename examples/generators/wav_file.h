// RIFF WAVE files: 16-bit PCM, mono.
#pragma once

#include <cstdint>
#include <vector>

#include "synth.h"

namespace corvale {

// The bytes of a mono 16-bit WAV file holding `signal` (clipped to -1 .. 1).
std::vector<uint8_t> EncodeWavFile(const Signal& signal, int rate);

}  // namespace corvale
