/*
 * Builds a ZIP archive in memory. Adding a member compresses it, appends its local header and data
 * to the body and records the same facts in an entry. Finishing copies the body and appends a
 * directory made from those entries, then the end record that locates it. Finishing changes no
 * state, so it can be repeated or followed by more members.
 */
#include "zip_writer.h"

#include <zlib.h>

#include <limits>

namespace corvale {

namespace {

constexpr uint16_t kVersion = 20;    // 2.0: deflate
constexpr uint16_t kDosTime = 0;     // 00:00:00
// The month sits from bit 5 up and the day in the low five bits, so month 1 and day 1 give 0x21; a
// plain 0 would be no valid day.
constexpr uint16_t kDosDate = 0x21;  // 1980-01-01

void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Raw deflate (no zlib header), as ZIP members hold it. False on failure.
bool Deflate(const std::vector<uint8_t>& input, std::vector<uint8_t>& output) {
    z_stream stream{};
    // The negative window size selects raw output with a 32 KiB window.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        return false;
    }
    // With room for the worst case, a single finishing call can take the whole input; the buffer
    // is cut to the real length afterwards.
    output.resize(deflateBound(&stream, static_cast<uLong>(input.size())));
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = output.data();
    stream.avail_out = static_cast<uInt>(output.size());
    const int result = deflate(&stream, Z_FINISH);
    output.resize(stream.total_out);
    deflateEnd(&stream);
    return result == Z_STREAM_END;
}

}  // namespace

// Every check that can refuse a member comes before the first write to the body, so a refused
// member leaves the archive as it was.
bool ZipWriter::Add(const std::string& name, const std::vector<uint8_t>& content) {
    constexpr size_t kMax32 = std::numeric_limits<uint32_t>::max();
    if (name.empty() || name.size() > 0xFFFF || content.size() >= kMax32 ||
        body_.size() >= kMax32 || entries_.size() >= 0xFFFF) {
        return false;
    }
    std::vector<uint8_t> packed;
    if (!Deflate(content, packed)) return false;
    Entry entry;
    entry.name = name;
    entry.crc = static_cast<uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), content.data(), static_cast<uInt>(content.size())));
    entry.size = static_cast<uint32_t>(content.size());
    // Deflate only pays when it is smaller; pictures that are already
    // compressed go in stored.
    const bool deflated = packed.size() < content.size();
    const std::vector<uint8_t>& data = deflated ? packed : content;
    entry.method = deflated ? 8 : 0;
    entry.compressedSize = static_cast<uint32_t>(data.size());
    // Taken before the header is appended, so it points at the header's first byte. After a first
    // member with a 5-byte name and 10 bytes of data, the next offset is 30 + 5 + 10 = 45.
    entry.offset = static_cast<uint32_t>(body_.size());
    // The 30 is the fixed part of the local header; the bound keeps later offsets within 32 bits.
    if (body_.size() + 30 + name.size() + data.size() >= kMax32) return false;

    Put32(body_, 0x04034B50);
    Put16(body_, kVersion);
    Put16(body_, 0);  // flags: sizes are in this header, no encryption
    Put16(body_, entry.method);
    Put16(body_, kDosTime);
    Put16(body_, kDosDate);
    Put32(body_, entry.crc);
    Put32(body_, entry.compressedSize);
    Put32(body_, entry.size);
    Put16(body_, static_cast<uint16_t>(name.size()));
    Put16(body_, 0);  // no extra field
    body_.insert(body_.end(), name.begin(), name.end());
    body_.insert(body_.end(), data.begin(), data.end());
    entries_.push_back(entry);
    return true;
}

std::vector<uint8_t> ZipWriter::Finish() const {
    std::vector<uint8_t> out = body_;
    // The copy holds just the members at this point, so its length is where the directory begins.
    const uint32_t directoryStart = static_cast<uint32_t>(out.size());
    for (const Entry& e : entries_) {
        Put32(out, 0x02014B50);
        Put16(out, kVersion);  // made by
        Put16(out, kVersion);  // needed
        Put16(out, 0);
        Put16(out, e.method);
        Put16(out, kDosTime);
        Put16(out, kDosDate);
        Put32(out, e.crc);
        Put32(out, e.compressedSize);
        Put32(out, e.size);
        Put16(out, static_cast<uint16_t>(e.name.size()));
        Put16(out, 0);  // extra field
        Put16(out, 0);  // comment
        Put16(out, 0);  // disk
        Put16(out, 0);  // internal attributes
        Put32(out, 0);  // external attributes
        Put32(out, e.offset);
        out.insert(out.end(), e.name.begin(), e.name.end());
    }
    const uint32_t directorySize = static_cast<uint32_t>(out.size()) - directoryStart;
    Put32(out, 0x06054B50);
    Put16(out, 0);
    Put16(out, 0);
    // The count appears twice, for this disk and for the whole archive, which are the same in a
    // single-file archive.
    Put16(out, static_cast<uint16_t>(entries_.size()));
    Put16(out, static_cast<uint16_t>(entries_.size()));
    Put32(out, directorySize);
    Put32(out, directoryStart);
    Put16(out, 0);  // no comment
    return out;
}

}  // namespace corvale
