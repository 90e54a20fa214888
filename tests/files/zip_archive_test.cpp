/*
 * Checks how ZipArchive registers an archive and extracts its members, using archives built in
 * memory by zipfixture::Build. Most tests patch chosen header fields at the offsets in the
 * returned Layout, then hand the bytes to the Archive helper, which writes them to a scratch file
 * and reads the directory. Status() tells whether registration succeeded, and ExtractEntry is then
 * tried on members by index. The tables separate faults that reject the whole archive from faults
 * that show only when one member is extracted. Some tests also bound the largest allocation, or
 * the total amount unpacked.
 */
#include "files/zip_archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "files/allocation_probe.h"
#include "files/scratch_dir.h"
#include "files/stop_request.h"
#include "files/zip_writer.h"

namespace corvale {
namespace {

using zipfixture::Layout;
using zipfixture::Member;
using zipfixture::Patch16;
using zipfixture::Patch32;

// Text-like lines mixed with bytes of every value, long enough for several
// deflate blocks.
std::string MixedContent(size_t size, uint32_t seed) {
    std::string out;
    uint32_t state = seed;
    while (out.size() < size) {
        // The unsigned arithmetic wraps, so a given size and seed yield the same content on each
        // run. One draw in four, on average, adds 32 raw bytes that hardly compress; the others
        // add a line that compresses well.
        state = state * 214013u + 2531011u;
        if ((state >> 16) % 4 == 0) {
            for (int i = 0; i < 32; ++i) {
                state = state * 214013u + 2531011u;
                // The top byte is taken because the low bits of a generator like this repeat after
                // short periods.
                out += static_cast<char>(state >> 24);
            }
        } else {
            out += "frame " + std::to_string((state >> 16) % 1000) + " fade in\r\n";
        }
    }
    // Whole chunks are appended, so the last one may run past the requested size and is trimmed
    // here.
    out.resize(size);
    return out;
}

std::string AsString(const FileData& data) {
    return std::string(data.begin(), data.end());
}

// Puts the bytes on disk and registers them in one step. The constructor asserts nothing, so a
// test checks Status() before it relies on the entries.
class Archive {
public:
    Archive(const std::vector<uint8_t>& bytes, const char* password) {
        const std::string path = dir_ / "archive.zip";
        WriteTestFile(path, bytes);
        // If the file cannot be opened, the stream is null, which RejectedArchiveHoldsNothing
        // expects to be refused with 1.
        status_ = archive_.ReadDirectory(StreamPtr(std::fopen(path.c_str(), "rb")), password);
    }
    int Status() const { return status_; }
    ZipArchive& Zip() { return archive_; }

private:
    // Declared before archive_ and therefore destroyed after it: the directory is removed once the
    // archive object, with whatever file it still holds, is gone.
    ScratchDir dir_;
    ZipArchive archive_;
    int status_ = 1;
};

// One intact member and the password handed to the archive; null means that none is given.
struct GoodMember {
    const char* label;
    Member member;
    const char* archivePassword;
};

TEST(ZipArchiveTest, MembersExtractToTheirExactContent) {
    const std::string text = MixedContent(300000, 7);
    // Encrypted("") still sets the encryption flag and writes the 12-byte header, but leaves the
    // cipher keys at their starting values, so it has to open without a password. In the encrypted
    // descriptor row the header's check byte comes from the time, 0xA1 out of 0xA1B2, instead of
    // from the top byte of the CRC.
    const GoodMember cases[] = {
        {"stored", Member("a", "stored bytes\r\n", 0), nullptr},
        {"deflated", Member("a", text, 8), nullptr},
        {"stored, encrypted", Member("a", text, 0).Encrypted("secret"), "secret"},
        {"deflated, encrypted", Member("a", text).Encrypted("secret"), "secret"},
        {"empty password, none given", Member("a", text).Encrypted(""), nullptr},
        {"descriptor, deflated", Member("a", text).Streamed(), nullptr},
        {"descriptor, stored", Member("a", "abc", 0).Streamed(), nullptr},
        {"descriptor, encrypted", Member("a", text).Encrypted("pw").Streamed(0xA1B2), "pw"},
        {"stored, size 0", Member("a", "", 0), nullptr},
        {"deflated, size 0", Member("a", "", 8), nullptr},
        {"encrypted, size 0", Member("a", "", 0).Encrypted("pw"), "pw"},
    };
    for (const GoodMember& c : cases) {
        SCOPED_TRACE(c.label);
        Archive archive(zipfixture::Build({c.member}).bytes, c.archivePassword);
        ASSERT_EQ(archive.Status(), 0);
        ASSERT_EQ(archive.Zip().EntryCount(), 1);
        // Streamed members carry zero sizes in their local header, so for them the right size has
        // to come from elsewhere, such as the central record.
        EXPECT_EQ(archive.Zip().EntrySize(0), static_cast<int64_t>(c.member.data.size()));
        FileData out;
        ASSERT_EQ(archive.Zip().ExtractEntry(0, out), 0);
        // Comparing inside EXPECT_TRUE keeps a failure from printing both strings, which run to
        // 300,000 bytes.
        EXPECT_TRUE(AsString(out) == c.member.data);
    }
}

// The damage is applied to the finished layout, after sizes and CRCs were written, so it
// contradicts them instead of being built into them.
struct BadMember {
    const char* label;
    Member member;
    std::function<void(Layout&)> damage;
    const char* archivePassword = nullptr;
};

void Flip(Layout& z, size_t at) {
    // Exclusive-or with a nonzero mask changes the byte whatever it held; overwriting it with a
    // constant might leave it as it was.
    z.bytes[at] ^= 0x40;
}
size_t DataStart(const Layout& z, size_t member, const std::string& name) {
    // A local header has 30 fixed bytes before the name, and Build writes no extra field. For the
    // first member, named "m", the data starts at 0 + 30 + 1 = 31.
    return z.local[member] + 30 + name.size();
}

// Every damaged member must fail on its own, without a large buffer, and
// leave the archive able to extract the intact member behind it.
TEST(ZipArchiveTest, DamagedMembersFailAndTheArchiveStaysUsable) {
    const std::string text = MixedContent(20000, 3);
    const auto noDamage = [](Layout&) {};
    // Offsets from a central record: 16 is the CRC, 20 the compressed size, 24 the full size and
    // 42 the local header offset. From a local header, 18 is the compressed size and 28 the extra
    // field length, which pushes the data start back when raised.
    const BadMember cases[] = {
        {"deflated data byte changed", Member("m", text, 8),
         [](Layout& z) { Flip(z, DataStart(z, 0, "m") + 200); }},
        {"stored data byte changed", Member("m", text, 0),
         [](Layout& z) { Flip(z, DataStart(z, 0, "m") + 5); }},
        {"central CRC wrong", Member("m", text, 8), [](Layout& z) { Flip(z, z.central[0] + 16); }},
        {"size larger than the data inflates to", Member("m", text, 8),
         [&](Layout& z) {
             // Claims 20,001 bytes for a stream that ends after 20,000. The CRC is left correct
             // for the real content, so the length alone has to give the mismatch away.
             Patch32(z.bytes, z.central[0] + 24, static_cast<uint32_t>(text.size() + 1));
         }},
        {"size smaller than the data inflates to", Member("m", text, 8),
         [&](Layout& z) {
             // With room for 19,999 bytes, the stream still has one byte to deliver when the
             // buffer is full; the shortened content must not be returned.
             Patch32(z.bytes, z.central[0] + 24, static_cast<uint32_t>(text.size() - 1));
         }},
        {"size and CRC of a longer content", Member("m", text, 8),
         [&](Layout& z) {
             // Room for one more byte that inflate never writes: the zero
             // left there must not pass for content.
             Patch32(z.bytes, z.central[0] + 24, static_cast<uint32_t>(text.size() + 1));
             Patch32(z.bytes, z.central[0] + 16, zipfixture::Crc(text + '\0'));
         }},
        {"stored size differs from the data", Member("m", text, 0),
         [&](Layout& z) {
             // Stored data has equal compressed and full sizes, so 19,999 against 20,000 is a
             // contradiction that can be seen without reading the data.
             Patch32(z.bytes, z.central[0] + 24, static_cast<uint32_t>(text.size() - 1));
         }},
        {"absurd size", Member("m", text, 8),
         [](Layout& z) { Patch32(z.bytes, z.central[0] + 24, 0xFFFFFFF0u); }},
        {"absurd stored size", Member("m", "x", 0),
         [](Layout& z) { Patch32(z.bytes, z.central[0] + 24, 0xFFFFFFF0u); }},
        {"compressed size past the end of the file", Member("m", text, 8),
         [](Layout& z) { Patch32(z.bytes, z.local[0] + 18, 0x7FFFFFFFu); }},
        {"data shifted into the next member by a longer local name", Member("m", text, 8),
         [](Layout& z) { Patch16(z.bytes, z.local[0] + 28, 10); }},
        {"deflate stream cut short", Member("m", text, 8),
         [](Layout& z) {
             const size_t field = z.local[0] + 18;
             // Little-endian, lowest byte first: 0x10, 0x27, 0x00 gives 0x2710, or 10,000. Three
             // bytes are enough because the payload is far below 16 MiB.
             const uint32_t size =
                 z.bytes[field] | z.bytes[field + 1] << 8 | z.bytes[field + 2] << 16;
             // Only the local header is halved. The central record keeps the full compressed size,
             // so registration still succeeds and the fault is left for extraction.
             Patch32(z.bytes, field, size / 2);
         }},
        {"method 12", Member("m", text, 12), noDamage},
        {"method 14", Member("m", text, 14), noDamage},
        {"wrong password", Member("m", text).Encrypted("one"), noDamage, "two"},
        {"password missing", Member("m", text, 0).Encrypted("one"), noDamage},
        {"encrypted but shorter than its header", Member("m", "", 0).Encrypted("pw"),
         [](Layout& z) {
             // Both headers get the same value, so they agree with each other and what is wrong is
             // the size itself: 4 bytes cannot hold the 12-byte encryption header.
             Patch32(z.bytes, z.local[0] + 18, 4);
             Patch32(z.bytes, z.central[0] + 20, 4);
         },
         "pw"},
        {"local signature wrong", Member("m", text, 8), [](Layout& z) { Flip(z, z.local[0]); }},
        {"local header offset past the end", Member("m", text, 8),
         [](Layout& z) { Patch32(z.bytes, z.central[0] + 42, 0x7FFFFFF0u); }},
    };
    for (const BadMember& c : cases) {
        SCOPED_TRACE(c.label);
        // The intact member always comes second, so index 0 is the damaged one and index 1 shows
        // whether the archive survived it.
        Layout z = zipfixture::Build({c.member, Member("ok", "intact", 8)});
        c.damage(z);
        Archive archive(z.bytes, c.archivePassword);
        // Damage of these kinds must pass registration; if it were rejected here, the intact
        // member would be lost as well.
        ASSERT_EQ(archive.Status(), 0);
        FileData out;
        {
            AllocationProbe probe;
            EXPECT_EQ(archive.Zip().ExtractEntry(0, out), 1);
            // The limit is 4 MiB: ample for the 20,000 real bytes, yet far below the nearly 4 GiB
            // that the absurd sizes claim.
            EXPECT_LT(probe.Largest(), size_t{4} << 20);
        }
        // Bytes produced before the fault was noticed must not be left for the caller to mistake
        // for content.
        EXPECT_TRUE(out.empty());
        ASSERT_EQ(archive.Zip().ExtractEntry(1, out), 0);
        EXPECT_EQ(AsString(out), "intact");
    }
}

TEST(ZipArchiveTest, PlausibleSizesAreBoundedByTheDeflateRatio) {
    // 1 MiB of zeros deflates about 1000:1; saying it is 2000 times its
    // compressed size must fail before any buffer of that size exists.
    const std::string zeros(1 << 20, '\0');
    Layout z = zipfixture::Build({Member("z", zeros, 8)});
    // Build compresses with the same function and default level, so this equals the member's
    // compressed size in the archive.
    const uint32_t compressed = static_cast<uint32_t>(zipfixture::RawDeflate(zeros).size());
    // A payload of 1,040 bytes, for instance, would claim 2,080,000, a believable file size that
    // only the ratio exposes.
    Patch32(z.bytes, z.central[0] + 24, compressed * 2000);
    Archive archive(z.bytes, nullptr);
    ASSERT_EQ(archive.Status(), 0);
    FileData out;
    AllocationProbe probe;
    EXPECT_EQ(archive.Zip().ExtractEntry(0, out), 1);
    // 64 KiB is below both the true size of 1 MiB and the claimed one, so a buffer for either
    // would fail the test.
    EXPECT_LT(probe.Largest(), size_t{64} << 10);
}

// The archive is built by a function called inside the loop, so each row's bytes exist only while
// that row runs. An entry count of 2 also makes the loop extract and compare both members.
struct ArchiveCase {
    const char* label;
    std::function<std::vector<uint8_t>()> build;
    ZipDirectoryError error;
    int entries;
};

std::vector<uint8_t> Damaged(std::vector<Member> members,
                             const std::function<void(Layout&)>& damage,
                             const std::string& comment = "") {
    // The offsets in the layout are dropped on return, so all patching has to happen inside
    // `damage`.
    Layout z = zipfixture::Build(members, comment);
    damage(z);
    return z.bytes;
}

// Two central records for one member, and one pointing into another's data:
// the overlapping-member bomb's two shapes.
std::vector<uint8_t> Overlapping(bool sameStart) {
    Layout z = zipfixture::Build({Member("data/a.bin", std::string(5000, 'a'), 8),
                                  Member("data/b.bin", std::string(5000, 'b'), 0)});
    // Twenty bytes before the second local header is still within the first member, whose fixed
    // header and name alone take 40 bytes.
    const size_t target = sameStart ? z.local[0] : z.local[1] - 20;
    // Only the second central record is redirected; both local headers stay intact, so the overlap
    // shows only when the records are compared.
    Patch32(z.bytes, z.central[1] + 42, static_cast<uint32_t>(target));
    return z.bytes;
}

// The end record of `bytes` says it holds `count` members.
void SetCount(Layout& z, uint32_t count) {
    // The count for this disk and the total are set together. If they differed, the archive would
    // be refused as BadEndRecord for that reason, as the row that patches offset 8 alone shows,
    // and the count would not be tested against the records.
    Patch16(z.bytes, z.end + 8, count);
    Patch16(z.bytes, z.end + 10, count);
}

// Rejection is all or nothing: a row with an error expects status 1, its exact reason and no
// entries, even when some of the records were readable.
TEST(ZipArchiveTest, RegistrationAcceptsCommonArchivesAndRejectsBrokenOnes) {
    // One deflated and one stored member, so the content check in the loop covers both ways of
    // reading. The lambdas below hold references to this vector, which outlives them.
    const std::vector<Member> two = {Member("data/a.txt", "alpha", 8),
                                     Member("data/b.txt", "beta", 0)};
    const auto plain = [&] { return zipfixture::Build(two).bytes; };
    // A comment quoting an end record whose own (empty) comment fits in the
    // file: only the real record's comment reaches the end exactly.
    std::string fakeEnd = "note PK";
    fakeEnd += '\x05';
    fakeEnd += '\x06';
    // Signature, 16 filler bytes and a zero comment length make 4 + 16 + 2 = 22 bytes, a complete
    // end record by its shape. It ends 9 bytes before the end of the file because " and more"
    // follows, so a search backwards that took the first signature would pick the wrong one.
    fakeEnd += std::string(16, '\x01') + std::string(2, '\0') + " and more";
    using E = ZipDirectoryError;
    const ArchiveCase cases[] = {
        {"plain", plain, E::None, 2},
        {"with a comment", [&] { return zipfixture::Build(two, "made by a packer").bytes; },
         E::None, 2},
        {"with a 65535-byte comment",
         [&] { return zipfixture::Build(two, std::string(65535, 'c')).bytes; }, E::None, 2},
        {"comment holding an end signature", [&] { return zipfixture::Build(two, fakeEnd).bytes; },
         E::None, 2},
        {"bytes after the end record",
         [&] {
             auto bytes = plain();
             // No record's comment reaches the end of the file now, since the real one announces 0
             // bytes and 40 follow. An exact fit can therefore be preferred but not demanded.
             bytes.insert(bytes.end(), 40, 0x55);
             return bytes;
         },
         E::None, 2},
        {"no entries", [] { return zipfixture::Build({}).bytes; }, E::None, 0},
        {"no entries, with comment", [] { return zipfixture::Build({}, "empty").bytes; }, E::None,
         0},
        {"disk number 1",
         [&] { return Damaged(two, [](Layout& z) { Patch16(z.bytes, z.end + 4, 1); }); },
         E::Spanned, 0},
        {"directory on disk 1",
         [&] { return Damaged(two, [](Layout& z) { Patch16(z.bytes, z.end + 6, 1); }); },
         E::Spanned, 0},
        {"fewer records on this disk than in total",
         [&] { return Damaged(two, [](Layout& z) { Patch16(z.bytes, z.end + 8, 1); }); },
         E::BadEndRecord, 0},
        {"directory larger than the file before it",
         [&] { return Damaged(two, [](Layout& z) { Patch32(z.bytes, z.end + 12, z.end + 1); }); },
         E::BadEndRecord, 0},
        {"record with a wrong signature",
         [&] { return Damaged(two, [](Layout& z) { Flip(z, z.central[1]); }); }, E::BadEndRecord,
         0},
        {"record running past the directory",
         [&] { return Damaged(two, [](Layout& z) { Patch16(z.bytes, z.central[1] + 30, 200); }); },
         E::BadEndRecord, 0},
        {"more entries announced than records",
         [&] { return Damaged(two, [](Layout& z) { SetCount(z, 3); }); }, E::BadEndRecord, 0},
        {"fewer entries announced than records (a count past 65,535 wrapped)",
         [&] { return Damaged(two, [](Layout& z) { SetCount(z, 1); }); }, E::TooManyMembers, 0},
        {"ZIP64 end locator",
         [&] {
             Layout z = zipfixture::Build(two);
             std::vector<uint8_t> locator(20, 0);
             Patch32(locator, 0, 0x07064B50);
             // The locator belongs directly before the end record. It goes in after the directory,
             // so the directory offset stays true, while z.end is now 20 too low and must not be
             // used for further patches.
             z.bytes.insert(z.bytes.begin() + static_cast<ptrdiff_t>(z.end), locator.begin(),
                            locator.end());
             return z.bytes;
         },
         E::Zip64, 0},
        {"ZIP64 directory offset",
         [&] { return Damaged(two, [](Layout& z) { Patch32(z.bytes, z.end + 16, 0xFFFFFFFF); }); },
         E::Zip64, 0},
        {"ZIP64 member size",
         [&] {
             // All ones in a 32-bit size or offset is the ZIP64 mark for a value kept elsewhere,
             // so it must not be taken as a size of 4 GiB.
             return Damaged(two,
                            [](Layout& z) { Patch32(z.bytes, z.central[0] + 20, 0xFFFFFFFF); });
         },
         E::Zip64, 0},
        {"two records for one member", [] { return Overlapping(true); }, E::OverlappingMembers, 0},
        {"a record pointing into another member's data", [] { return Overlapping(false); },
         E::OverlappingMembers, 0},
        {"a compressed size running into the next member",
         [&] {
             // 0x10000 is 65,536 bytes for a member that holds five letters. The claim stands in
             // the central record and so has to be caught at registration, unlike the oversized
             // local header values in the damaged member test.
             return Damaged(two, [](Layout& z) { Patch32(z.bytes, z.central[0] + 20, 0x10000); });
         },
         E::OverlappingMembers, 0},
        {"end record cut off",
         [&] {
             auto bytes = plain();
             // Takes 10 of the end record's 22 bytes: its signature is still there, but the record
             // is incomplete.
             bytes.resize(bytes.size() - 10);
             return bytes;
         },
         E::CutShort, 0},
        {"cut in the middle of a member",
         [&] {
             auto bytes = plain();
             // Exactly the first local header and its name, 30 + 10 bytes, with no data and no
             // directory. The leading signature is what tells this from a file that is no ZIP at
             // all.
             bytes.resize(40);
             return bytes;
         },
         E::CutShort, 0},
        {"not a ZIP file", [] { return std::vector<uint8_t>(200, 'x'); }, E::NotZip, 0},
        {"shorter than an end record", [] { return std::vector<uint8_t>(21, 0); }, E::NotZip, 0},
        {"empty file", [] { return std::vector<uint8_t>(); }, E::NotZip, 0},
    };
    for (const ArchiveCase& c : cases) {
        SCOPED_TRACE(c.label);
        Archive archive(c.build(), nullptr);
        EXPECT_EQ(archive.Status(), c.error == E::None ? 0 : 1);
        EXPECT_EQ(archive.Zip().DirectoryError(), c.error)
            << ZipDirectoryErrorText(archive.Zip().DirectoryError());
        EXPECT_EQ(archive.Zip().EntryCount(), c.entries);
        // Accepting the directory is not enough: the contents show that the right end record and
        // offsets were used. Indexes follow the order of the central records.
        if (c.entries == 2) {
            FileData out;
            ASSERT_EQ(archive.Zip().ExtractEntry(0, out), 0);
            EXPECT_EQ(AsString(out), "alpha");
            ASSERT_EQ(archive.Zip().ExtractEntry(1, out), 0);
            EXPECT_EQ(AsString(out), "beta");
        }
    }
}

// A member that failed is not unpacked again: the second try fails at once,
// with the same reason and without a buffer of its size.
TEST(ZipArchiveTest, AMemberThatFailedFailsAgainWithoutBeingUnpacked) {
    const std::string zeros(4 << 20, '\0');
    Layout z = zipfixture::Build({Member("m", zeros, 8)});
    // Flips a bit of the CRC in the central record. The data itself is sound, so the first try has
    // to inflate all 4 MiB before it can fail.
    Flip(z, z.central[0] + 16);  // CRC
    Archive archive(z.bytes, nullptr);
    ASSERT_EQ(archive.Status(), 0);
    FileData out;
    ASSERT_EQ(archive.Zip().ExtractEntry(0, out), 1);
    EXPECT_EQ(archive.Zip().ExtractError(), FileError::MemberBadCrc);
    // Starts after the first try, whose full-size buffer is legitimate and would exceed the limit
    // below.
    AllocationProbe probe;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(archive.Zip().ExtractEntry(0, out), 1);
        EXPECT_EQ(archive.Zip().ExtractError(), FileError::MemberBadCrc);
    }
    EXPECT_LT(probe.Largest(), size_t{64} << 10);
}

// An archive unpacks at most its budget over its life, however often a
// member is asked for; stored members cost nothing of it.
TEST(ZipArchiveTest, EachArchiveUnpacksAtMostItsBudget) {
    constexpr uint32_t kSize = 64u << 20;
    // The payload comes from repeated 1 MiB pieces, 64 of them here, plus an empty final piece
    // that ends the stream.
    const std::string payload = zipfixture::DeflateZeros(kSize);
    const uint32_t crc = zipfixture::Crc(std::string(kSize, '\0'));
    Layout z = zipfixture::Build(
        {Member::Precompressed("zeros", payload, kSize, crc), Member("stored", "plain", 0)});
    Archive archive(z.bytes, nullptr);
    ASSERT_EQ(archive.Status(), 0);
    // Has to follow the same formula as the archive's own budget: a multiple of the size of the
    // whole file, but at least the fixed minimum. If the two drift apart, the loop below stops at
    // the wrong count.
    const uint64_t budget =
        std::max<uint64_t>(z.bytes.size() * kInflateBudgetPerByte, kMinInflateBudget);
    // Rounded down to full extractions. A budget of 200 MiB would allow 3 of 64 MiB, and the
    // fourth would fail with 8 MiB left.
    const uint64_t whole = budget / kSize;
    FileData out;
    for (uint64_t i = 0; i < whole; ++i) {
        ASSERT_EQ(archive.Zip().ExtractEntry(0, out), 0) << i;
        EXPECT_EQ(out.size(), kSize);
    }
    EXPECT_EQ(archive.Zip().ExtractEntry(0, out), 1);
    EXPECT_EQ(archive.Zip().ExtractError(), FileError::ArchiveBudgetSpent);
    // The last successful extraction left 64 MiB in `out`, so the failing call has to clear it.
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(archive.Zip().ExtractEntry(1, out), 0);
    EXPECT_EQ(AsString(out), "plain");
}

// A stop request ends an inflation between steps and is not held against
// the member.
TEST(ZipArchiveTest, AStopRequestEndsUnpackingAndIsNotRemembered) {
    Archive archive(zipfixture::Build({Member("m", MixedContent(100000, 5), 8)}).bytes, nullptr);
    ASSERT_EQ(archive.Status(), 0);
    FileData out;
    // The request is made before extraction starts, so the outcome does not depend on timing.
    RequestStop(SIGTERM);
    EXPECT_EQ(archive.Zip().ExtractEntry(0, out), 1);
    EXPECT_EQ(archive.Zip().ExtractError(), FileError::Stopped);
    // The request belongs to no archive and would stay on for later tests. The checks above are
    // EXPECT, not ASSERT, so that a failure there still reaches this line.
    ClearStopRequest();
    // The same archive object is asked again; had the stop been recorded like a bad CRC, this
    // would fail at once.
    EXPECT_EQ(archive.Zip().ExtractEntry(0, out), 0);
    EXPECT_EQ(out.size(), 100000u);
}

TEST(ZipArchiveTest, PrependedBytesKeepTheDirectoryButNotTheMembers) {
    // The directory is found from the end record; local header offsets are
    // absolute and now point before the members.
    Layout z = zipfixture::Build({Member("a", "alpha", 8)});
    // The member's recorded offset is still 0, which now falls on zero bytes, while its header has
    // moved to 64. The offsets in `z` are stale in the same way.
    z.bytes.insert(z.bytes.begin(), 64, 0);
    Archive archive(z.bytes, nullptr);
    ASSERT_EQ(archive.Status(), 0);
    ASSERT_EQ(archive.Zip().EntryCount(), 1);
    FileData out;
    EXPECT_EQ(archive.Zip().ExtractEntry(0, out), 1);
}

TEST(ZipArchiveTest, NamesMatchIgnoringCaseWithEitherSeparator) {
    Archive archive(
        zipfixture::Build({Member("Data/Fonts/A.FNT", "font", 0), Member("b", "b", 0)}).bytes,
        nullptr);
    ASSERT_EQ(archive.Status(), 0);
    ZipArchive& zip = archive.Zip();
    // Names are reported with backslashes and in their original case; case is ignored only when
    // matching.
    EXPECT_EQ(zip.EntryName(0), "Data\\Fonts\\A.FNT");
    struct Case {
        int index;
        const char* name;
        // -1 compares up to the terminating zero. Any other value has to be the exact length of
        // the name: "data\fonts\a.fnt" has 16 characters, so 16 matches and 15 does not.
        int length;
        bool matches;
    };
    const Case cases[] = {
        {0, "data\\fonts\\a.fnt", -1, true},
        {0, "DATA\\FONTS\\A.FNT", -1, true},
        {0, "data\\fonts\\a.fnt", 16, true},
        {0, "data/fonts/a.fnt", -1, true},
        {0, "data/fonts\\a.fnt", -1, true},
        {0, "data.fonts\\a.fnt", -1, false},
        {0, "data\\fonts\\a.fn", -1, false},
        {0, "data\\fonts\\a.fntx", -1, false},
        {0, "data\\fonts\\a.fntx", 16, false},  // the name runs on past the length
        {0, "data\\fonts\\a.fnt", 15, false},
        {0, nullptr, -1, false},
        {1, "B", -1, true},
        {2, "b", -1, false},
        {-1, "b", -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name == nullptr ? "(null)" : c.name);
        EXPECT_EQ(zip.NameMatches(c.index, c.name, c.length), c.matches);
    }
    EXPECT_EQ(zip.EntrySize(0), 4);
    // With two entries, 2 is the first index past the end. -1 cannot be confused with a real size,
    // because an empty member reports 0.
    EXPECT_EQ(zip.EntrySize(2), -1);
    EXPECT_EQ(zip.EntrySize(-1), -1);
    FileData out;
    EXPECT_EQ(zip.ExtractEntry(2, out), 1);
}

TEST(ZipArchiveTest, RejectedArchiveHoldsNothing) {
    ZipArchive archive;
    // A null stream is an ordinary failure with status 1, and the object can still be queried
    // afterwards.
    EXPECT_EQ(archive.ReadDirectory(nullptr, nullptr), 1);
    EXPECT_EQ(archive.EntryCount(), 0);
    FileData out;
    EXPECT_EQ(archive.ExtractEntry(0, out), 1);
}

}  // namespace
}  // namespace corvale
