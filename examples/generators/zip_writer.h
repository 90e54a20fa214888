// ZIP archives as the player reads them: each member stored or deflated
// (whichever is smaller), no encryption, no archive comment. Member times
// are fixed, so the same files always give the same archive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvale {

class ZipWriter {
public:
    // Adds a member named `name` (with `/` separators) holding `content`.
    // False when the member cannot be compressed or breaks a limit of the
    // format (names up to 65535 bytes, sizes below 4 GiB, 65535 members).
    bool Add(const std::string& name, const std::vector<uint8_t>& content);

    // The archive: the local entries, the central directory and its end.
    std::vector<uint8_t> Finish() const;

private:
    struct Entry {
        std::string name;
        uint16_t method = 0;  // 0 stored, 8 deflated
        uint32_t crc = 0;
        uint32_t compressedSize = 0;
        uint32_t size = 0;
        uint32_t offset = 0;  // of the local header
    };
    std::vector<Entry> entries_;
    std::vector<uint8_t> body_;  // local headers and member data
};

}  // namespace corvale
