// ZIP archives as the player reads them, written member by member to a
// stream: each member stored or deflated (whichever is smaller), no
// encryption, no archive comment, no extra fields. Member times are fixed, so
// the same members in the same order always give the same bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace corvale {

// What the format without ZIP64 can hold.
inline constexpr uint64_t kZipMaxOffset = UINT32_MAX;  // sizes and offsets are 32 bits
inline constexpr size_t kZipMaxMembers = 0xFFFF;
inline constexpr size_t kZipMaxNameLength = 0xFFFF;

class ZipWriter {
public:
    // Writes to `stream` (not owned), which must be at its start.
    explicit ZipWriter(std::FILE* stream) : stream_(stream) {}

    // Appends a member named `name` (with `/` separators) holding `content`.
    // False with `error` set when the member breaks a limit of the format,
    // deflate fails or the stream cannot be written.
    bool Add(const std::string& name, const std::vector<uint8_t>& content, std::string& error);

    // Writes the central directory and its end record and flushes. False
    // with `error` set when the stream cannot be written.
    bool Finish(std::string& error);

    size_t MemberCount() const { return entries_.size(); }
    uint64_t BytesWritten() const { return written_; }

private:
    struct Entry {
        std::string name;
        uint16_t method = 0;  // 0 stored, 8 deflated
        uint32_t crc = 0;
        uint32_t compressedSize = 0;
        uint32_t size = 0;
        uint32_t offset = 0;  // of the local header
    };

    // The fields a member's local header and its directory record share,
    // from the version needed to extract it to its extra field's length.
    static void PutSharedFields(std::vector<uint8_t>& out, const Entry& entry);
    bool Write(const std::vector<uint8_t>& bytes, std::string& error);

    std::FILE* stream_;
    std::vector<Entry> entries_;
    uint64_t written_ = 0;
};

}  // namespace corvale
