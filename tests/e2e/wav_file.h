// Reads back the WAV files a capture writes (16-bit stereo PCM, 44-byte
// header), checking that the header agrees with the file.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace corvale::test {

// The sample frames of a whole WAV file, or -1 when the file is missing or
// its header does not describe the bytes that follow it.
inline int64_t WavFrames(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::string wav((std::istreambuf_iterator<char>(file)), {});
    if (wav.size() < 44 || wav.compare(0, 4, "RIFF") != 0 || wav.compare(8, 4, "WAVE") != 0 ||
        wav.compare(36, 4, "data") != 0) {
        return -1;
    }
    auto u32 = [&](size_t at) {
        uint32_t value = 0;
        for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(wav[at + i]);
        return value;
    };
    const uint32_t dataBytes = u32(40);
    if (u32(4) != 36 + dataBytes || wav.size() != 44 + static_cast<size_t>(dataBytes) ||
        dataBytes % 4 != 0) {
        return -1;
    }
    return dataBytes / 4;
}

}  // namespace corvale::test
