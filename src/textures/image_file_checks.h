// Checks on picture files ahead of the decoder. The decoder trusts some of
// what a file says about itself; these refuse the files where that trust
// would cost gigabytes, or write past its own tables.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvale {

// Whether the file starts as a BMP does ("BM").
bool IsBmp(const uint8_t* data, size_t size);

// Whether a TGA file ends before the pixels its header promises (the decoder
// draws what is missing black). False for files of any other kind.
bool TgaCutShort(const uint8_t* data, size_t size);

// The most pixels one byte of this file's kind can stand for.
int64_t MaxPixelsPerByte(const uint8_t* data, size_t size);

// False when the file's structure asks the decoder for something unsafe:
// PNG chunks running past the end of the file, JPEG Huffman tables with more
// than 256 codes, PNM header numbers beyond 65535.
bool StructureIsSafe(const uint8_t* data, size_t size);

}  // namespace corvale
