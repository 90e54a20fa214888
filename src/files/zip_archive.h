// Reader for the members of one ZIP file: stored and deflated members, with or
// without the traditional PKWARE encryption.
//
// The central directory is read once; lookups walk it in memory and every
// extraction seeks to the member's local header in the kept stream. Sizes and
// offsets in the file are untrusted: a member whose sizes the file cannot hold
// fails without a large allocation, and every extracted member is checked
// against its size and CRC-32. An archive whose members share data (so that a
// small file unpacks many times over) is refused whole; a member that failed
// is not tried again; and each archive unpacks at most a budget of bytes over
// its life. Single-threaded: extractions share the stream.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_system.h"

namespace corvale {

struct StreamCloser {
    void operator()(std::FILE* stream) const { std::fclose(stream); }
};
using StreamPtr = std::unique_ptr<std::FILE, StreamCloser>;

// Why an archive was refused as a whole.
enum class ZipDirectoryError {
    None,
    Unreadable,          // the file cannot be read
    NotZip,              // no end record, and it does not start like a ZIP file
    CutShort,            // starts like a ZIP file, but its end (the directory) is missing
    Zip64,               // ZIP64 records or sizes: 4 GiB or more, or more than 65,535 members
    Spanned,             // split over several disks
    BadEndRecord,        // the end record does not describe the directory before it
    TooManyMembers,      // more members than the end record's count can hold
    OverlappingMembers,  // two members' data share bytes
};

const char* ZipDirectoryErrorText(ZipDirectoryError error);

// Each archive unpacks at most this many times its own size (at least
// kMinInflateBudget): four times what deflate could make of all its bytes.
inline constexpr uint64_t kInflateBudgetPerByte = 4 * 1032;
inline constexpr uint64_t kMinInflateBudget = uint64_t{256} << 20;

class ZipArchive {
public:
    // Reads the central directory of the archive in `stream` and keeps the
    // stream for extraction; `password` (may be null) keys encrypted members;
    // `name` names the archive in messages. Returns 0 on success, 1 when the
    // archive is refused (the stream is then closed; DirectoryError() says
    // why).
    int ReadDirectory(StreamPtr stream, const char* password, std::string name = {});
    ZipDirectoryError DirectoryError() const { return directoryError_; }
    const std::string& Name() const { return name_; }
    // Forgets the directory; the archive then holds no entries.
    void FreeDirectory();

    int EntryCount() const { return static_cast<int>(entries_.size()); }
    // The entry's name with `/` turned into `\`; empty when out of range.
    std::string_view EntryName(int index) const;
    // True when the entry's name equals `name` (its first `length` bytes, or
    // all of it for a negative length) ignoring ASCII case, `/` and `\`
    // counting as the same separator, and `name` has exactly that length.
    bool NameMatches(int index, const char* name, int length) const;
    // Uncompressed size from the central directory, or -1 out of range.
    int64_t EntrySize(int index) const;
    // Replaces `output` with the member's content (EntrySize bytes). Returns 0
    // on success, 1 on failure (then `output` is empty and ExtractError()
    // says why). Inflation never writes or allocates past EntrySize. A member
    // that failed fails again at once with the same reason; a stop request
    // (files/stop_request.h) ends an inflation within a few milliseconds.
    int ExtractEntry(int index, FileData& output);
    // Why the last ExtractEntry failed; None after a success.
    FileError ExtractError() const { return extractError_; }

private:
    struct Entry {
        std::string name;
        uint32_t crc = 0;
        uint32_t compressedSize = 0;
        uint32_t uncompressedSize = 0;
        uint32_t localHeaderOffset = 0;
        // Where the next member (or the directory) begins: the data must
        // end before it.
        uint64_t dataLimit = 0;
        FileError failure = FileError::None;  // why it failed before, if it did
    };
    struct Keys {
        uint32_t key0 = 0x12345678;
        uint32_t key1 = 0x23456789;
        uint32_t key2 = 0x34567890;
    };

    // Position of the end record, or -1 when the file has none.
    int64_t FindEndRecord() const;
    ZipDirectoryError ReadEndRecord();
    ZipDirectoryError ReadEntries(int64_t directoryStart, uint32_t directorySize, uint32_t count);
    // Sets each entry's data limit; false when two members' data overlap.
    bool LimitEntries(int64_t directoryStart);
    bool ReadAt(int64_t offset, void* dest, size_t count) const;
    FileError Extract(const Entry& entry, FileData& output);

    static void UpdateKeys(Keys& keys, uint8_t plain);
    static void Decrypt(Keys& keys, uint8_t* data, size_t count);

    StreamPtr stream_;
    std::string name_;
    int64_t fileSize_ = 0;
    uint64_t inflated_ = 0;  // bytes unpacked so far
    uint64_t inflateBudget_ = 0;
    ZipDirectoryError directoryError_ = ZipDirectoryError::None;
    std::vector<Entry> entries_;
    Keys keys_;  // after the password; each extraction starts from a copy
    FileError extractError_ = FileError::None;
};

}  // namespace corvale
