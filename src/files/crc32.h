// CRC-32 as ZIP and zlib define it (reflected polynomial 0xEDB88320).
//
// Every extracted archive member is checked against its CRC, so this runs
// over every byte the file system delivers from an archive: on processors
// with carry-less multiplication it folds 64 bytes at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvale {

// Continues `crc` (0 to start) over `size` bytes; the same value as zlib's
// crc32(crc, data, size).
uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t size);

}  // namespace corvale
