// A module file's own length from its headers, so that one cut short can be
// told: the module player fills what is missing with silence.
#include "music/module_extent.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "music/module_source.h"
#include "music/music_fixtures.h"

namespace corvale {
namespace {

using Bytes = std::vector<uint8_t>;

void Put(Bytes& out, size_t at, uint32_t value, int bytes) {
    if (out.size() < at + static_cast<size_t>(bytes)) out.resize(at + static_cast<size_t>(bytes));
    for (int i = 0; i < bytes; ++i)
        out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

void PutText(Bytes& out, size_t at, const std::string& text) {
    if (out.size() < at + text.size()) out.resize(at + text.size());
    std::copy(text.begin(), text.end(), out.begin() + static_cast<ptrdiff_t>(at));
}

// An XM file: one empty 64-row pattern (packed to nothing) and one
// instrument with one 8-bit sample of `sampleBytes` bytes.
Bytes MakeXm(uint32_t sampleBytes) {
    Bytes xm;
    PutText(xm, 0, "Extended Module: test");
    xm.resize(60);
    xm[37] = 0x1A;
    Put(xm, 58, 0x0104, 2);
    Put(xm, 60, 276, 4);  // header size from here
    Put(xm, 64, 1, 2);    // song length
    Put(xm, 68, 2, 2);    // channels
    Put(xm, 70, 1, 2);    // patterns
    Put(xm, 72, 1, 2);    // instruments
    Put(xm, 76, 6, 2);    // speed
    Put(xm, 78, 125, 2);  // tempo
    xm.resize(60 + 276);
    const size_t pattern = xm.size();
    Put(xm, pattern, 9, 4);
    Put(xm, pattern + 5, 64, 2);
    Put(xm, pattern + 7, 0, 2);
    const size_t instrument = pattern + 9;
    Put(xm, instrument, 263, 4);  // instrument header size
    Put(xm, instrument + 27, 1, 2);
    Put(xm, instrument + 29, 40, 4);
    xm.resize(instrument + 263);
    const size_t sample = xm.size();
    Put(xm, sample, sampleBytes, 4);
    Put(xm, sample + 12, 64, 1);  // volume
    xm.resize(sample + 40);
    for (uint32_t i = 0; i < sampleBytes; ++i)
        xm.push_back(static_cast<uint8_t>(i & 0x40 ? 20 : 0));
    return xm;
}

// An S3M file: one order, one instrument at 112, one pattern of 10 packed
// bytes at 192, and the sample's `sampleBytes` bytes at 208.
Bytes MakeS3m(uint32_t sampleBytes) {
    Bytes s3m;
    PutText(s3m, 0, "test");
    Put(s3m, 28, 0x1A, 1);
    Put(s3m, 29, 16, 1);
    Put(s3m, 32, 1, 2);  // orders
    Put(s3m, 34, 1, 2);  // instruments
    Put(s3m, 36, 1, 2);  // patterns
    PutText(s3m, 44, "SCRM");
    Put(s3m, 96, 0, 1);   // the order
    Put(s3m, 97, 7, 2);   // instrument at 7 x 16
    Put(s3m, 99, 12, 2);  // pattern at 12 x 16
    const size_t instrument = 112;
    Put(s3m, instrument, 1, 1);
    Put(s3m, instrument + 14, 13, 2);  // data at 13 x 16
    Put(s3m, instrument + 16, sampleBytes, 4);
    PutText(s3m, instrument + 76, "SCRS");
    Put(s3m, 192, 10, 2);
    s3m.resize(208);
    s3m.resize(208 + sampleBytes, 0x10);
    return s3m;
}

// An IT file: one sample of `sampleBytes` 8-bit samples, one pattern.
Bytes MakeIt(uint32_t sampleBytes) {
    Bytes it;
    PutText(it, 0, "IMPM");
    it.resize(192);
    Put(it, 32, 1, 2);  // orders
    Put(it, 34, 0, 2);  // instruments
    Put(it, 36, 1, 2);  // samples
    Put(it, 38, 1, 2);  // patterns
    it.push_back(0);    // the order
    const size_t sampleHeader = 193 + 8;
    Put(it, 193, static_cast<uint32_t>(sampleHeader), 4);
    const size_t pattern = sampleHeader + 80;
    Put(it, 197, static_cast<uint32_t>(pattern), 4);
    PutText(it, sampleHeader, "IMPS");
    it.resize(sampleHeader + 80);
    it[sampleHeader + 18] = 1;  // a sample, 8-bit, mono, not compressed
    Put(it, sampleHeader + 48, sampleBytes, 4);
    const size_t data = pattern + 8 + 4;
    Put(it, sampleHeader + 72, static_cast<uint32_t>(data), 4);
    Put(it, pattern, 4, 2);  // packed length
    Put(it, pattern + 2, 64, 2);
    it.resize(data + sampleBytes, 0x10);
    return it;
}

TEST(ModuleExtent, WholeModulesEndWhereTheirFilesDo) {
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"MOD", test::MakeJumpingMod()},
        {"MOD, tracker-shaped", test::MakeTrackerMod()},
        {"XM", MakeXm(3000)},
        {"S3M", MakeS3m(3000)},
        {"IT", MakeIt(3000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ModuleExtent(c.file.data(), c.file.size()), c.file.size());
        EXPECT_EQ(ModuleCutShortText(c.file.data(), c.file.size()), "");
        // Cut anywhere, each is cut short; with its headers whole, by how much.
        for (const size_t percent : {1, 10, 30, 50, 70, 90, 99}) {
            const size_t kept = c.file.size() * percent / 100;
            const std::optional<uint64_t> extent = ModuleExtent(c.file.data(), kept);
            if (!extent) {
                EXPECT_LT(kept, 1084u) << percent;  // too little left to say what it is
                continue;
            }
            EXPECT_GT(*extent, kept) << percent;
            if (percent < 90) continue;
            EXPECT_EQ(ModuleCutShortText(c.file.data(), kept),
                      "the file ends after " + std::to_string(kept) + " of the " +
                          std::to_string(c.file.size()) +
                          " bytes the module needs; what is missing plays as silence")
                << percent;
        }
        // Bytes after the module are no concern.
        Bytes longer = c.file;
        longer.resize(longer.size() + 100, 0);
        EXPECT_EQ(ModuleCutShortText(longer.data(), longer.size()), "");
    }
    // The module player takes the XM fixture: its layout is a real one.
    const Bytes xm = MakeXm(3000);
    EXPECT_NE(ModuleSource::Create(xm.data(), xm.size()), nullptr);
}

TEST(ModuleExtent, OtherFilesHaveNone) {
    const Bytes wav = test::MakeWav(8000, 1, 100);
    const Bytes noise(3000, 0x5A);
    for (const Bytes* file : {&wav, &noise}) {
        EXPECT_FALSE(ModuleExtent(file->data(), file->size()).has_value());
        EXPECT_EQ(ModuleCutShortText(file->data(), file->size()), "");
    }
}

}  // namespace
}  // namespace corvale
