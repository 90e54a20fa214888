// ZIP archives: central directory, member extraction, traditional decryption.
#include "files/zip_archive.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "files/crc32.h"
#include "files/disk_path.h"
#include "files/stop_request.h"

namespace corvale {

namespace {

constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr size_t kZip64LocatorSize = 20;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr size_t kEndRecordSize = 22;
constexpr size_t kCentralRecordSize = 46;
constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kMaxCommentSize = 0xFFFF;
constexpr uint32_t kEncryptionHeaderSize = 12;

constexpr uint16_t kFlagEncrypted = 0x1;
constexpr uint16_t kFlagDataDescriptor = 0x8;
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;

// Deflate codes at best a 258-byte match in two bits, so a size beyond that
// ratio is a lie. The ratio bounds nothing useful on its own (a 4 MB member
// may honestly hold 4 GB); the callers' size limits do, before extraction.
constexpr uint64_t kMaxDeflateRatio = 1032;
constexpr uint64_t kDeflateSlack = 1024;

// Inflation goes in steps of this much output, looking for a stop request
// between them.
constexpr size_t kInflateStep = size_t{4} << 20;

// ZIP64 marks a size or offset that did not fit with all ones.
constexpr uint32_t kZip64Marker = 0xFFFFFFFF;
// Fields are put together byte by byte, so neither alignment nor the host's byte order matters.
uint16_t Read16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t Read32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Runs the eight bit steps of the reflected CRC-32 for each byte value at compile time, so CrcStep
// needs one lookup per byte.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

// One bare table step, without the inversions a finished CRC-32 has before and after; UpdateKeys
// needs it in this form.
uint32_t CrcStep(uint32_t value, uint8_t byte) {
    return (value >> 8) ^ kCrcTable[(value ^ byte) & 0xFF];
}

// Unpacks into `output`, which the caller must have sized to the expected length, since that
// bounds what zlib may write. Succeeds only when the stream ends with the output exactly full; a
// shorter, longer or malformed stream gives MemberBadData.
FileError Inflate(const FileData& compressed, FileData& output) {
    z_stream stream{};
    // Negative window bits tell zlib to expect raw deflate data, as ZIP members hold, with no zlib
    // header or checksum around it.
    if (inflateInit2(&stream, -15) != Z_OK) return FileError::OutOfMemory;
    // zlib refuses a null output even when no room is needed.
    uint8_t none = 0;
    stream.next_in = const_cast<Bytef*>(compressed.empty() ? &none : compressed.data());
    stream.avail_in = static_cast<uInt>(compressed.size());
    // Until the stream ends or cannot go on: with the output full, a stream
    // that still has bytes to give stops for want of room (Z_BUF_ERROR).
    size_t produced = 0;
    int result = Z_OK;
    do {
        if (StopRequested() != 0) {
            inflateEnd(&stream);
            return FileError::Stopped;
        }
        // For 10 MiB the steps are 4, 4 and 2 MiB. If the end marker is still unread once the
        // output is full, a pass with no room lets zlib reach it.
        const size_t step = std::min(output.size() - produced, kInflateStep);
        stream.next_out = step == 0 ? &none : output.data() + produced;
        stream.avail_out = static_cast<uInt>(step);
        result = inflate(&stream, Z_NO_FLUSH);
        produced += step - stream.avail_out;
    } while (result == Z_OK);
    inflateEnd(&stream);
    const bool whole = result == Z_STREAM_END && produced == output.size();
    return whole ? FileError::None : FileError::MemberBadData;
}

// Asked only after no end record was found, to tell a ZIP file that lost its end from a file of
// another kind.
bool StartsLikeZip(std::FILE* stream) {
    uint8_t start[4];
    return fseeko(stream, 0, SEEK_SET) == 0 && std::fread(start, 1, 4, stream) == 4 &&
           Read32(start) == kLocalSignature;
}

}  // namespace

const char* ZipDirectoryErrorText(ZipDirectoryError error) {
    switch (error) {
        case ZipDirectoryError::None:
            return "no error";
        case ZipDirectoryError::Unreadable:
            return "the file cannot be read";
        case ZipDirectoryError::NotZip:
            return "not a ZIP archive (no end-of-directory record)";
        case ZipDirectoryError::CutShort:
            return "cut short: the file ends before its directory";
        case ZipDirectoryError::Zip64:
            return "a ZIP64 archive (4 GiB or more, or more than 65,535 members), which the "
                   "player does not read";
        case ZipDirectoryError::Spanned:
            return "split over several disks, which the player does not read";
        case ZipDirectoryError::BadEndRecord:
            return "damaged: its end record does not describe the directory before it";
        case ZipDirectoryError::TooManyMembers:
            return "more than 65,535 members, more than its end record can count";
        case ZipDirectoryError::OverlappingMembers:
            return "members share their data (an archive made to unpack far more than it holds)";
    }
    return "unknown archive error";
}

// Resets the old archive's state first, since the key state builds on whatever it holds and the
// spent budget belongs to the previous file. The inflation budget comes last because it needs the
// file size that ReadEndRecord finds.
int ZipArchive::ReadDirectory(StreamPtr stream, const char* password, std::string name) {
    FreeDirectory();
    stream_ = std::move(stream);
    name_ = std::move(name);
    keys_ = Keys{};
    inflated_ = 0;
    try {
        directoryError_ = ReadEndRecord();
    } catch (...) {
        directoryError_ = ZipDirectoryError::Unreadable;
    }
    if (directoryError_ == ZipDirectoryError::None) {
        if (password != nullptr) {
            for (const char* p = password; *p != '\0'; ++p)
                UpdateKeys(keys_, static_cast<uint8_t>(*p));
        }
        // A 1 MiB archive may inflate to 4128 MiB in all; one of 50,000 bytes would get
        // 206,400,000, below the minimum, so it gets 268,435,456.
        const uint64_t budget = static_cast<uint64_t>(fileSize_) * kInflateBudgetPerByte;
        inflateBudget_ = std::max(budget, kMinInflateBudget);
        return 0;
    }
    // LimitEntries can refuse an archive after ReadEntries has filled `entries_`, so a refusal has
    // to clear them.
    FreeDirectory();
    stream_.reset();
    return 1;
}

// Sizes the file, finds the end record and works back from it to the directory. ZIP64 is looked
// for before the disk and count fields are judged, because such an archive may fill those with all
// ones and would otherwise be called spanned or damaged.
ZipDirectoryError ZipArchive::ReadEndRecord() {
    if (!stream_ || fseeko(stream_.get(), 0, SEEK_END) != 0) return ZipDirectoryError::Unreadable;
    fileSize_ = ftello(stream_.get());
    if (fileSize_ < 0) return ZipDirectoryError::Unreadable;
    const int64_t end = FindEndRecord();
    if (end < 0) {
        return StartsLikeZip(stream_.get()) ? ZipDirectoryError::CutShort
                                            : ZipDirectoryError::NotZip;
    }
    uint8_t record[kEndRecordSize];
    if (!ReadAt(end, record, sizeof record)) return ZipDirectoryError::Unreadable;
    const uint16_t disk = Read16(record + 4);
    const uint16_t directoryDisk = Read16(record + 6);
    const uint16_t count = Read16(record + 8);
    const uint16_t total = Read16(record + 10);
    const uint32_t size = Read32(record + 12);
    const uint32_t offset = Read32(record + 16);
    uint8_t locator[kZip64LocatorSize];
    if ((end >= static_cast<int64_t>(kZip64LocatorSize) &&
         ReadAt(end - static_cast<int64_t>(kZip64LocatorSize), locator, sizeof locator) &&
         Read32(locator) == kZip64LocatorSignature) ||
        size == kZip64Marker || offset == kZip64Marker) {
        return ZipDirectoryError::Zip64;
    }
    // Only whole single-disk archives are read.
    if (disk != 0 || directoryDisk != 0) return ZipDirectoryError::Spanned;
    // A directory larger than everything before the end record would start before byte 0. With the
    // record at 5000 and a size of 300, it starts at 4700.
    if (count != total || size > end) return ZipDirectoryError::BadEndRecord;
    // The directory is found from the end record (its offset field is off by
    // whatever a self-extractor put before the archive).
    const int64_t directoryStart = end - size;
    if (const ZipDirectoryError error = ReadEntries(directoryStart, size, count);
        error != ZipDirectoryError::None) {
        return error;
    }
    return LimitEntries(directoryStart) ? ZipDirectoryError::None
                                        : ZipDirectoryError::OverlappingMembers;
}

// Reads the last 65,535 + 22 bytes, or the whole file if shorter, because the comment after the
// record has a 16-bit length.
int64_t ZipArchive::FindEndRecord() const {
    if (fileSize_ < static_cast<int64_t>(kEndRecordSize)) return -1;
    const size_t tailSize =
        static_cast<size_t>(std::min<int64_t>(fileSize_, kMaxCommentSize + kEndRecordSize));
    const int64_t tailStart = fileSize_ - static_cast<int64_t>(tailSize);
    FileData tail(tailSize);
    if (!ReadAt(tailStart, tail.data(), tail.size())) return -1;

    // A comment may itself hold the signature: the record whose comment ends
    // the file is the real one. Failing that, accept trailing bytes after
    // the nearest record whose comment fits.
    int64_t fallback = -1;
    // Starts at the last place a whole record fits, so its 22 bytes stay inside `tail`; in a
    // 22-byte file that is index 0 alone.
    for (size_t i = tailSize - kEndRecordSize + 1; i-- > 0;) {
        if (Read32(&tail[i]) != kEndSignature) continue;
        const int64_t position = tailStart + static_cast<int64_t>(i);
        const int64_t commentEnd = position + kEndRecordSize + Read16(&tail[i + 20]);
        if (commentEnd == fileSize_) return position;
        if (fallback < 0 && commentEnd <= fileSize_) fallback = position;
    }
    return fallback;
}

ZipDirectoryError ZipArchive::ReadEntries(int64_t directoryStart, uint32_t directorySize,
                                          uint32_t count) {
    FileData block(directorySize);
    if (!ReadAt(directoryStart, block.data(), block.size())) return ZipDirectoryError::Unreadable;
    std::vector<Entry> entries;
    // The count is not yet proven, so the reservation is held to what the block could contain: 460
    // bytes have room for at most 10 records of 46 bytes, whatever count is claimed.
    entries.reserve(std::min<size_t>(count, directorySize / kCentralRecordSize));
    size_t offset = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // `offset` never passes `directorySize`, so this subtraction cannot wrap; the fixed part
        // must be there before its length fields are read.
        if (directorySize - offset < kCentralRecordSize) return ZipDirectoryError::BadEndRecord;
        const uint8_t* record = &block[offset];
        if (Read32(record) != kCentralSignature) return ZipDirectoryError::BadEndRecord;
        const size_t nameLength = Read16(record + 28);
        const size_t recordSize =
            kCentralRecordSize + nameLength + Read16(record + 30) + Read16(record + 32);
        if (directorySize - offset < recordSize) return ZipDirectoryError::BadEndRecord;

        Entry entry;
        entry.name.assign(reinterpret_cast<const char*>(record + kCentralRecordSize), nameLength);
        std::replace(entry.name.begin(), entry.name.end(), '/', '\\');
        entry.crc = Read32(record + 16);
        entry.compressedSize = Read32(record + 20);
        entry.uncompressedSize = Read32(record + 24);
        entry.localHeaderOffset = Read32(record + 42);
        if (entry.compressedSize == kZip64Marker || entry.uncompressedSize == kZip64Marker ||
            entry.localHeaderOffset == kZip64Marker) {
            return ZipDirectoryError::Zip64;
        }
        entries.push_back(std::move(entry));
        offset += recordSize;
    }
    // A count that wrapped past 65,535 leaves records behind the last one read.
    if (directorySize - offset >= 4 && Read32(&block[offset]) == kCentralSignature)
        return ZipDirectoryError::TooManyMembers;
    // Replaced only once every record has parsed, so a failure leaves no partial list.
    entries_ = std::move(entries);
    return ZipDirectoryError::None;
}

bool ZipArchive::LimitEntries(int64_t directoryStart) {
    // In the order of their headers, each member's header and data must end
    // before the next member's header begins. Two records pointing at one
    // member, or at the inside of another, fail that.
    std::vector<Entry*> byOffset;
    byOffset.reserve(entries_.size());
    // Pointers are sorted instead of the entries, so an entry keeps the index by which callers
    // know it.
    for (Entry& entry : entries_) byOffset.push_back(&entry);
    std::sort(byOffset.begin(), byOffset.end(), [](const Entry* a, const Entry* b) {
        return a->localHeaderOffset < b->localHeaderOffset;
    });
    for (size_t i = 0; i < byOffset.size(); ++i) {
        Entry& entry = *byOffset[i];
        const bool last = i + 1 == byOffset.size();
        entry.dataLimit =
            last ? static_cast<uint64_t>(directoryStart) : byOffset[i + 1]->localHeaderOffset;
        // The local name and extra field are left out, so this is the earliest the data could end:
        // offset 0 with 100 compressed bytes gives 130, and a next header at 120 refuses the
        // archive. Extract checks again with the real lengths.
        const uint64_t leastEnd =
            uint64_t{entry.localHeaderOffset} + kLocalHeaderSize + entry.compressedSize;
        // A last member that runs into the directory does not refuse the archive; it fails alone
        // in Extract.
        if (!last && leastEnd > entry.dataLimit) return false;
    }
    return true;
}

void ZipArchive::FreeDirectory() {
    entries_.clear();
}

// The view points into `entries_` and is good only until the directory is freed or read again.
std::string_view ZipArchive::EntryName(int index) const {
    if (index < 0 || index >= EntryCount()) return {};
    return entries_[static_cast<size_t>(index)].name;
}

// `name` must be null-terminated even with a `length`, because the byte after the counted ones is
// read: "a.txt" with length 3 does not match an entry named "a.t".
bool ZipArchive::NameMatches(int index, const char* name, int length) const {
    if (name == nullptr || index < 0 || index >= EntryCount()) return false;
    const std::string& entryName = entries_[static_cast<size_t>(index)].name;
    const size_t size = length < 0 ? std::strlen(name) : static_cast<size_t>(length);
    if (size != entryName.size()) return false;
    // `name` must end right there: a longer name is a different file.
    if (std::memchr(name, '\0', size) != nullptr || name[size] != '\0') return false;
    return SamePathIgnoringCase(std::string_view(name, size), entryName);
}

int64_t ZipArchive::EntrySize(int index) const {
    if (index < 0 || index >= EntryCount()) return -1;
    return entries_[static_cast<size_t>(index)].uncompressedSize;
}

int ZipArchive::ExtractEntry(int index, FileData& output) {
    output.clear();
    extractError_ = FileError::NotFound;
    if (index < 0 || index >= EntryCount() || !stream_) return 1;
    Entry& entry = entries_[static_cast<size_t>(index)];
    if (entry.failure != FileError::None) {
        extractError_ = entry.failure;
        output = FileData();
        return 1;
    }
    try {
        extractError_ = Extract(entry, output);
    } catch (...) {
        extractError_ = FileError::OutOfMemory;
    }
    if (extractError_ == FileError::None) return 0;
    // What is wrong with the member stays wrong; a lack of memory, a spent
    // budget or a stop is not the member's.
    if (extractError_ != FileError::OutOfMemory && extractError_ != FileError::Stopped &&
        extractError_ != FileError::ArchiveBudgetSpent) {
        entry.failure = extractError_;
    }
    output = FileData();
    return 1;
}

// Checks the sizes against the file before the output is allocated, then decrypts, unpacks and
// compares the CRC. The output length and the CRC come from the central directory, so the content
// agrees with what EntrySize reported.
FileError ZipArchive::Extract(const Entry& entry, FileData& output) {
    uint8_t local[kLocalHeaderSize];
    if (!ReadAt(entry.localHeaderOffset, local, sizeof local)) return FileError::MemberBadHeader;
    if (Read32(local) != kLocalSignature) return FileError::MemberBadHeader;
    const uint16_t flags = Read16(local + 6);
    const uint16_t method = Read16(local + 8);
    const bool encrypted = (flags & kFlagEncrypted) != 0;
    // A member written as a stream carries its sizes and CRC after the data,
    // and the central directory repeats them; the check byte of its
    // encryption header is then the high byte of the modification time.
    const bool descriptor = (flags & kFlagDataDescriptor) != 0;
    const uint32_t compressedSize = descriptor ? entry.compressedSize : Read32(local + 18);
    const uint8_t checkByte = descriptor ? local[11] : local[17];
    const uint32_t size = entry.uncompressedSize;

    // The local header's name and extra field may differ in size from the directory's, so its own
    // lengths count: a header at 1000 with 8 and 20 bytes puts the data at 1058.
    int64_t dataOffset = static_cast<int64_t>(entry.localHeaderOffset) + kLocalHeaderSize +
                         Read16(local + 26) + Read16(local + 28);
    if (dataOffset + compressedSize > fileSize_) return FileError::MemberBadHeader;
    if (static_cast<uint64_t>(dataOffset) + compressedSize > entry.dataLimit)
        return FileError::MemberOverlaps;
    const uint32_t headerSize = encrypted ? kEncryptionHeaderSize : 0;
    // Without this check the subtraction below would wrap to a huge payload size.
    if (compressedSize < headerSize) return FileError::MemberBadSizes;
    const uint32_t payloadSize = compressedSize - headerSize;
    if (method == kMethodStored) {
        if (payloadSize != size) return FileError::MemberBadSizes;
    } else if (method == kMethodDeflated) {
        // The ratio is 64-bit, so the product cannot overflow; 100 payload bytes may claim at most
        // 104,224.
        if (size > payloadSize * kMaxDeflateRatio + kDeflateSlack) return FileError::MemberBadSizes;
    } else {
        return FileError::MemberBadMethod;
    }

    // Decryption changes the keys with each byte, so a copy keeps `keys_` at its state after the
    // password for the next member.
    Keys keys = keys_;
    if (encrypted) {
        uint8_t header[kEncryptionHeaderSize];
        if (!ReadAt(dataOffset, header, sizeof header)) return FileError::MemberBadHeader;
        // Only the last byte is compared, but all 12 must be decrypted because they advance the
        // keys to where the payload begins.
        Decrypt(keys, header, sizeof header);
        if (header[kEncryptionHeaderSize - 1] != checkByte) return FileError::MemberBadPassword;
        dataOffset += kEncryptionHeaderSize;
    }

    if (method == kMethodStored) {
        output.resize(size);
        if (!ReadAt(dataOffset, output.data(), output.size())) return FileError::MemberBadHeader;
        if (encrypted) Decrypt(keys, output.data(), output.size());
    } else {
        // The inner minimum keeps the subtraction from wrapping. With 200 of 256 MiB spent, a
        // member of 60 MiB is refused but one of 50 MiB still fits.
        if (size > inflateBudget_ - std::min(inflated_, inflateBudget_))
            return FileError::ArchiveBudgetSpent;
        // Charged before the work, so tries that fail or are stopped count too. Stored members are
        // not charged, as they yield no more than the file holds.
        inflated_ += size;
        FileData compressed(payloadSize);
        if (!ReadAt(dataOffset, compressed.data(), compressed.size()))
            return FileError::MemberBadHeader;
        if (encrypted) Decrypt(keys, compressed.data(), compressed.size());
        output.resize(size);
        if (const FileError error = Inflate(compressed, output); error != FileError::None)
            return error;
    }
    if (Crc32(0, output.data(), output.size()) != entry.crc) return FileError::MemberBadCrc;
    return FileError::None;
}

// Seeks to an absolute position each time, so callers need not care where an earlier read left the
// shared stream. A short read is a failure.
bool ZipArchive::ReadAt(int64_t offset, void* dest, size_t count) const {
    // An empty buffer may have a null pointer, which must not reach fread.
    if (count == 0) return true;
    if (fseeko(stream_.get(), offset, SEEK_SET) != 0) return false;
    return std::fread(dest, 1, count, stream_.get()) == count;
}

// The order matters: key1 uses the low byte of the new key0, and key2 the top byte of the new
// key1.
void ZipArchive::UpdateKeys(Keys& keys, uint8_t plain) {
    keys.key0 = CrcStep(keys.key0, plain);
    keys.key1 = (keys.key1 + (keys.key0 & 0xFF)) * 134775813u + 1;
    keys.key2 = CrcStep(keys.key2, static_cast<uint8_t>(keys.key1 >> 24));
}

// Decrypts in place. Each key byte depends on the plain bytes before it, so data must be passed in
// file order with the same `keys`, as Extract does with the header and then the payload.
void ZipArchive::Decrypt(Keys& keys, uint8_t* data, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        // `t` stays within 16 bits, so the product fits in 32; its bits 8 to 15 are the key byte.
        const uint32_t t = (keys.key2 & 0xFFFF) | 2;
        const uint8_t plain = static_cast<uint8_t>(data[i] ^ ((t * (t ^ 1)) >> 8));
        data[i] = plain;
        UpdateKeys(keys, plain);
    }
}

}  // namespace corvale
