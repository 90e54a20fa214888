/*
 * Works out how many bytes a tracker module's headers lay claim to and compares that with the
 * bytes at hand. ModuleExtent tries the XM, IT, S3M and MOD parsers in turn, and the first to
 * return a value decides. XM and MOD store their parts back to back, so those parsers add sizes
 * up; S3M and IT point at their parts, so those keep the furthest end seen. A field that lies past
 * the data yields an extent beyond the file's size, which is how a cut shows. An empty result
 * means that nothing can be said, and ModuleCutShortText then stays silent.
 */
#include "music/module_extent.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace corvale {
namespace {

// Bounds-checked reads: a field past the end reads as absent.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint64_t Size() const { return size_; }
    // Comparing against size_ - at, once at <= size_ holds, avoids the sum at + count, which could
    // wrap for a huge offset. With 10 bytes, (8, 2) fits and (9, 2) does not.
    bool Has(uint64_t at, uint64_t count) const { return at <= size_ && count <= size_ - at; }
    std::optional<uint32_t> U8(uint64_t at) const {
        if (!Has(at, 1)) return std::nullopt;
        return data_[at];
    }
    std::optional<uint32_t> U16(uint64_t at) const {
        if (!Has(at, 2)) return std::nullopt;
        return uint32_t{data_[at]} | uint32_t{data_[at + 1]} << 8;
    }
    // MOD sample lengths are big-endian, while the other formats here are read with the
    // little-endian U16 and U32.
    std::optional<uint32_t> U16Big(uint64_t at) const {
        if (!Has(at, 2)) return std::nullopt;
        return uint32_t{data_[at]} << 8 | uint32_t{data_[at + 1]};
    }
    std::optional<uint32_t> U32(uint64_t at) const {
        if (!Has(at, 4)) return std::nullopt;
        return uint32_t{data_[at]} | uint32_t{data_[at + 1]} << 8 | uint32_t{data_[at + 2]} << 16 |
               uint32_t{data_[at + 3]} << 24;
    }
    bool Tag(uint64_t at, std::string_view tag) const {
        return Has(at, tag.size()) && std::memcmp(data_ + at, tag.data(), tag.size()) == 0;
    }

private:
    const uint8_t* data_;
    size_t size_;
};

bool IsDigit(uint8_t c) {
    return c >= '0' && c <= '9';
}

// Channels of a 31-sample MOD by its tag at 1080; 0 for no known tag.
uint32_t ModChannels(const uint8_t* tag) {
    const std::string_view t(reinterpret_cast<const char*>(tag), 4);
    if (t == "M.K." || t == "M!K!" || t == "M&K!" || t == "FLT4" || t == "4CHN" || t == "N.T.")
        return 4;
    if (t == "FLT8" || t == "OCTA" || t == "CD81" || t == "OKTA") return 8;
    // The digit is the count, so "6CHN" gives 6, and "0CHN" gives 0, which the caller takes as no
    // known tag.
    if (IsDigit(tag[0]) && t.substr(1) == "CHN") return tag[0] - '0';
    if (IsDigit(tag[0]) && IsDigit(tag[1]) && (t.substr(2) == "CH" || t.substr(2) == "CN"))
        return static_cast<uint32_t>((tag[0] - '0') * 10 + (tag[1] - '0'));
    if (t.substr(0, 3) == "TDZ" && IsDigit(tag[3])) return tag[3] - '0';
    return 0;
}

std::optional<uint64_t> ModExtent(const Bytes& in, const uint8_t* data) {
    constexpr uint64_t kHeader = 1084;
    // This one check covers the unchecked dereferences below: the tag at 1080, the order list at
    // 952 to 1079 and the 31 sample lengths, the last of them at 942.
    if (!in.Has(0, kHeader)) return std::nullopt;
    const uint32_t channels = ModChannels(data + 1080);
    if (channels == 0) return std::nullopt;
    // Patterns the song plays; any stored past them only make the file longer.
    const uint32_t songLength = std::min<uint32_t>(*in.U8(950), 128);
    uint32_t patterns = 0;
    // Patterns are numbered from 0, so the highest number played plus one is the count to include.
    // The cap of 128 orders keeps this loop from running into the tag.
    for (uint32_t i = 0; i < songLength; ++i) patterns = std::max(patterns, *in.U8(952 + i) + 1);
    // A pattern has 64 rows of 4 bytes a channel: with 4 channels that is 1024 bytes, so 10
    // patterns end at 1084 + 10240 = 11324.
    uint64_t extent = kHeader + uint64_t{patterns} * 64 * channels * 4;
    // Sample data follows the patterns without gaps, and its lengths count 2-byte words, hence the
    // doubling.
    for (uint32_t sample = 0; sample < 31; ++sample)
        extent += uint64_t{*in.U16Big(20 + sample * 30 + 22)} * 2;
    return extent;
}

std::optional<uint64_t> S3mExtent(const Bytes& in) {
    if (!in.Tag(44, "SCRM")) return std::nullopt;
    const auto orders = in.U16(32), instruments = in.U16(34), patterns = in.U16(36);
    if (!orders || !instruments || !patterns) return std::nullopt;
    // The pointer tables start right after the order list: 32 orders put them at 128, and 10
    // instruments with 8 patterns make them end at 164.
    const uint64_t pointers = 96 + *orders;
    uint64_t extent = pointers + 2 * (uint64_t{*instruments} + *patterns);
    for (uint32_t i = 0; i < *instruments; ++i) {
        const auto pointer = in.U16(pointers + 2 * i);
        if (!pointer) return std::nullopt;
        // S3M pointers count units of 16 bytes.
        const uint64_t at = uint64_t{*pointer} * 16;
        // The 80-byte header is counted before its fields are read, so when one of them is missing
        // the extent already lies past the file and the loop can just go on.
        extent = std::max(extent, at + 80);
        const auto type = in.U8(at);
        if (!type || *type != 1) continue;  // not a sample (or the header is missing)
        const auto high = in.U8(at + 13), low = in.U16(at + 14), length = in.U32(at + 16),
                   flags = in.U8(at + 31);
        if (!high || !low || !length || !flags) continue;
        // The data pointer is 24 bits wide, its high byte stored ahead of the low 16 bits, and it
        // too counts units of 16 bytes.
        const uint64_t start = (uint64_t{*high} << 16 | *low) * 16;
        // Flag 4 marks 16-bit data and flag 2 stereo, so a length of 1000 with both set takes 4000
        // bytes.
        const uint64_t bytes = uint64_t{*length} * ((*flags & 4) ? 2 : 1) * ((*flags & 2) ? 2 : 1);
        if (start != 0) extent = std::max(extent, start + bytes);
    }
    for (uint32_t i = 0; i < *patterns; ++i) {
        const auto pointer = in.U16(pointers + 2 * (uint64_t{*instruments} + i));
        if (!pointer) return std::nullopt;
        if (*pointer == 0) continue;  // an empty pattern
        const uint64_t at = uint64_t{*pointer} * 16;
        const auto packed = in.U16(at);
        // The packed length is measured from the pattern's own start, so its two bytes are not
        // added again. If even they are missing, at + 2 is past the file.
        extent = std::max(extent, at + (packed ? *packed : 2));
    }
    return extent;
}

std::optional<uint64_t> XmExtent(const Bytes& in) {
    if (!in.Tag(0, "Extended Module: ")) return std::nullopt;
    const auto headerSize = in.U32(60), patterns = in.U16(70), instruments = in.U16(72);
    if (!headerSize || !patterns || !instruments) return std::nullopt;
    // The header size is counted from offset 60, where the field itself sits, so 276 puts the
    // first pattern at 336.
    uint64_t at = 60 + uint64_t{*headerSize};
    for (uint32_t i = 0; i < *patterns; ++i) {
        const auto length = in.U32(at), packed = in.U16(at + 7);
        // Without these fields the walk can't find the next pattern, so it returns the end of the
        // last field it needed, which is beyond the file. The early returns below work the same
        // way.
        if (!length || !packed) return at + 9;
        at += uint64_t{*length} + *packed;
    }
    for (uint32_t i = 0; i < *instruments; ++i) {
        const auto size = in.U32(at), samples = in.U16(at + 27);
        if (!size || !samples) return at + 29;
        if (*samples == 0) {
            at += *size;
            continue;
        }
        const auto sampleHeaderSize = in.U32(at + 29);
        if (!sampleHeaderSize) return at + 33;
        if (*sampleHeaderSize < 4) return std::nullopt;  // each header starts with its length
        // All sample headers of an instrument come first and then all its sample data, so the
        // lengths are summed separately. Two 40-byte headers with lengths 100 and 50 move `at` to
        // headers + 80 + 150.
        const uint64_t headers = at + *size;
        uint64_t sampleBytes = 0;
        for (uint32_t s = 0; s < *samples; ++s) {
            const auto length = in.U32(headers + uint64_t{s} * *sampleHeaderSize);
            if (!length) return headers + uint64_t{s} * *sampleHeaderSize + 4;
            sampleBytes += *length;
        }
        at = headers + uint64_t{*samples} * *sampleHeaderSize + sampleBytes;
    }
    return at;
}

// The end of an IT sample compressed in blocks, each led by its byte count;
// past the data when a block count runs off the file. Blocks of a whole file
// never share bytes, so all samples together take at most one step for every
// two bytes: `steps` counts them down, and nothing is said past that.
std::optional<uint64_t> CompressedSampleEnd(const Bytes& in, uint64_t at, uint64_t samples,
                                            bool sixteenBit, bool stereo, uint64_t& steps) {
    const uint64_t perBlock = sixteenBit ? 0x4000 : 0x8000;
    // Blocks are rounded up for one channel and then doubled for stereo, as each channel has its
    // own: 40000 8-bit samples need 2 blocks, or 4 in stereo.
    const uint64_t blocks = (samples + perBlock - 1) / perBlock * (stereo ? 2 : 1);
    for (uint64_t b = 0; b < blocks; ++b) {
        if (steps == 0) return std::nullopt;
        --steps;
        const auto length = in.U16(at);
        if (!length) return at + 2;
        at += 2 + uint64_t{*length};
    }
    return at;
}

std::optional<uint64_t> ItExtent(const Bytes& in) {
    if (!in.Tag(0, "IMPM")) return std::nullopt;
    const auto orders = in.U16(32), instruments = in.U16(34), samples = in.U16(36),
               patterns = in.U16(38);
    if (!orders || !instruments || !samples || !patterns) return std::nullopt;
    const uint64_t sampleTable = 192 + uint64_t{*orders} + 4 * uint64_t{*instruments};
    const uint64_t patternTable = sampleTable + 4 * uint64_t{*samples};
    uint64_t extent = patternTable + 4 * uint64_t{*patterns};
    // One budget is shared by all samples, so headers with huge lengths that point at the same
    // bytes can't make the walk run on. The extra step leaves room for the read that finds the
    // data ended.
    uint64_t steps = in.Size() / 2 + 1;
    for (uint32_t i = 0; i < *samples; ++i) {
        const auto pointer = in.U32(sampleTable + 4 * i);
        if (!pointer) return std::nullopt;
        const uint64_t at = *pointer;
        extent = std::max(extent, at + 80);
        const auto flags = in.U8(at + 18), length = in.U32(at + 48), data = in.U32(at + 72);
        // Flag 1 says that the sample has data. A header that runs off the file is skipped here
        // too, its 80 bytes being already in the extent.
        if (!in.Tag(at, "IMPS") || !flags || !length || !data || (*flags & 1) == 0) continue;
        const bool sixteenBit = (*flags & 2) != 0, stereo = (*flags & 4) != 0;
        if ((*flags & 8) != 0) {
            const std::optional<uint64_t> end =
                CompressedSampleEnd(in, *data, *length, sixteenBit, stereo, steps);
            if (!end) return std::nullopt;
            extent = std::max(extent, *end);
        } else {
            const uint64_t bytes = uint64_t{*length} * (sixteenBit ? 2 : 1) * (stereo ? 2 : 1);
            extent = std::max(extent, *data + bytes);
        }
    }
    for (uint32_t i = 0; i < *patterns; ++i) {
        const auto pointer = in.U32(patternTable + 4 * i);
        if (!pointer) return std::nullopt;
        if (*pointer == 0) continue;  // an empty pattern
        const auto packed = in.U16(*pointer);
        // An 8-byte header precedes the packed data and is not part of the packed length.
        extent = std::max(extent, uint64_t{*pointer} + 8 + (packed ? *packed : 0));
    }
    return extent;
}

}  // namespace

// The first three formats are marked within their first 48 bytes. MOD goes last because its tag at
// 1080 could turn up inside another format's data.
std::optional<uint64_t> ModuleExtent(const uint8_t* data, size_t size) {
    if (data == nullptr) return std::nullopt;
    const Bytes in(data, size);
    if (auto extent = XmExtent(in)) return extent;
    if (auto extent = ItExtent(in)) return extent;
    if (auto extent = S3mExtent(in)) return extent;
    return ModExtent(in, data);
}

std::string ModuleCutShortText(const uint8_t* data, size_t size) {
    const std::optional<uint64_t> extent = ModuleExtent(data, size);
    // Bytes beyond the extent are no defect, so only a file shorter than it gets a text.
    if (!extent || *extent <= size) return "";
    return "the file ends after " + std::to_string(size) + " of the " + std::to_string(*extent) +
           " bytes the module needs; what is missing plays as silence";
}

}  // namespace corvale
