// Writes captured frames as PNG files (8-bit RGBA, top row first).
#pragma once

#include <cstdint>
#include <vector>

namespace corvale {

// Writes `rgba` (width x height pixels, 4 bytes each, top row first) to
// `path`. Returns false when the file cannot be written.
bool WritePng(const char* path, const uint8_t* rgba, int width, int height);

// Encodes the same into memory (tests, and WritePng).
std::vector<uint8_t> EncodePng(const uint8_t* rgba, int width, int height);

}  // namespace corvale
