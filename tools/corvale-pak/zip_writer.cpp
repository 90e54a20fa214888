// The ZIP writer: local entries as members come, the directory at the end.
#include "corvale-pak/zip_writer.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>

#include "files/crc32.h"

namespace corvale {

namespace {

constexpr uint16_t kVersion = 20;  // 2.0: deflate, made on MS-DOS (no Unix modes)
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;
constexpr uint16_t kDosTime = 0;     // 00:00:00
constexpr uint16_t kDosDate = 0x21;  // 1980-01-01
constexpr uint64_t kLocalHeaderSize = 30;
constexpr uint64_t kCentralRecordSize = 46;
constexpr uint64_t kEndRecordSize = 22;

void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Raw deflate (no zlib header), as ZIP members hold it, at the best
// compression. False on failure.
bool Deflate(const std::vector<uint8_t>& input, std::vector<uint8_t>& output) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    uint8_t none = 0;  // zlib refuses a null buffer even when nothing is read
    output.resize(deflateBound(&stream, static_cast<uLong>(input.size())));
    stream.next_in = input.empty() ? &none : const_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = output.data();
    stream.avail_out = static_cast<uInt>(output.size());
    const int result = deflate(&stream, Z_FINISH);
    output.resize(stream.total_out);
    deflateEnd(&stream);
    return result == Z_STREAM_END;
}

}  // namespace

bool ZipWriter::Add(const std::string& name, const std::vector<uint8_t>& content,
                    std::string& error) {
    if (name.empty() || name.size() > kZipMaxNameLength) {
        error = "a member name must have 1 to 65535 bytes";
        return false;
    }
    if (entries_.size() >= kZipMaxMembers) {
        error = "an archive holds at most 65535 members";
        return false;
    }
    if (content.size() >= kZipMaxOffset) {
        error = "a member must be smaller than 4 GiB";
        return false;
    }
    std::vector<uint8_t> packed;
    if (!Deflate(content, packed)) {
        error = "deflate failed";
        return false;
    }
    // Deflate only pays when it is smaller: pictures that are compressed
    // already go in stored.
    const bool deflated = packed.size() < content.size();
    const std::vector<uint8_t>& data = deflated ? packed : content;
    // The member's own directory record and the end record must still fit
    // below the 32-bit offsets.
    const uint64_t end = written_ + kLocalHeaderSize + name.size() + data.size();
    if (end + kCentralRecordSize + name.size() + kEndRecordSize > kZipMaxOffset) {
        error = "the archive would reach 4 GiB, more than a ZIP file without ZIP64 holds";
        return false;
    }

    Entry entry;
    entry.name = name;
    entry.method = deflated ? kMethodDeflated : kMethodStored;
    entry.crc = Crc32(0, content.data(), content.size());
    entry.size = static_cast<uint32_t>(content.size());
    entry.compressedSize = static_cast<uint32_t>(data.size());
    entry.offset = static_cast<uint32_t>(written_);

    std::vector<uint8_t> header;
    Put32(header, 0x04034B50);
    PutSharedFields(header, entry);
    header.insert(header.end(), name.begin(), name.end());
    if (!Write(header, error) || !Write(data, error)) return false;
    entries_.push_back(std::move(entry));
    return true;
}

bool ZipWriter::Finish(std::string& error) {
    std::vector<uint8_t> out;
    const auto directoryStart = static_cast<uint32_t>(written_);
    for (const Entry& e : entries_) {
        Put32(out, 0x02014B50);
        Put16(out, kVersion);  // made by
        PutSharedFields(out, e);
        Put16(out, 0);  // comment
        Put16(out, 0);  // disk
        Put16(out, 0);  // internal attributes
        Put32(out, 0);  // external attributes
        Put32(out, e.offset);
        out.insert(out.end(), e.name.begin(), e.name.end());
    }
    const auto directorySize = static_cast<uint32_t>(out.size());
    Put32(out, 0x06054B50);
    Put16(out, 0);  // this disk
    Put16(out, 0);  // the directory's disk
    Put16(out, static_cast<uint16_t>(entries_.size()));
    Put16(out, static_cast<uint16_t>(entries_.size()));
    Put32(out, directorySize);
    Put32(out, directoryStart);
    Put16(out, 0);  // no comment
    if (!Write(out, error)) return false;
    if (std::fflush(stream_) != 0) {
        error = std::string("cannot write the archive: ") + std::strerror(errno);
        return false;
    }
    return true;
}

void ZipWriter::PutSharedFields(std::vector<uint8_t>& out, const Entry& entry) {
    Put16(out, kVersion);  // needed
    Put16(out, 0);         // flags: sizes in the header, no encryption
    Put16(out, entry.method);
    Put16(out, kDosTime);
    Put16(out, kDosDate);
    Put32(out, entry.crc);
    Put32(out, entry.compressedSize);
    Put32(out, entry.size);
    Put16(out, static_cast<uint16_t>(entry.name.size()));
    Put16(out, 0);  // no extra field
}

bool ZipWriter::Write(const std::vector<uint8_t>& bytes, std::string& error) {
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size()) {
        error = std::string("cannot write the archive: ") + std::strerror(errno);
        return false;
    }
    written_ += bytes.size();
    return true;
}

}  // namespace corvale
