/*
 * Checks how a requested name is turned into bytes, from a loose file on disk or from a member of
 * a ZIP archive, and what is reported when that fails. A typical test writes its files, calls
 * AddArchives, sets the search directory, then opens or loads by name and looks at LastFailure.
 * The file system is static state: archives, search directory, last failure and open handles carry
 * over between calls, so the fixture resets it around each test. Damaged archives are made by
 * building a valid one and patching bytes at the offsets the builder returns. The SourceTest cases
 * run twice, against a loose file and against a member.
 */
#include "files/file_system.h"

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "files/allocation_probe.h"
#include "files/scratch_dir.h"
#include "files/stop_request.h"
#include "files/zip_writer.h"
#include "textures/image_decoder.h"

#if defined(_WIN32)
// After the player's headers: windows.h defines names they use as macros.
#include <windows.h>
// psapi.h needs windows.h first.
#include <psapi.h>
#endif

namespace corvale {
namespace {

using zipfixture::Member;

// Every test runs in a fresh working directory with a freshly reset file
// system, as at start-up before the search directory is set.
class FileSystemTest : public ::testing::Test {
protected:
    // The members are constructed before this runs, so it can check that the scratch directory
    // exists and was entered. If either check fails, the test body is skipped and writes nothing
    // into the directory the run was started from.
    void SetUp() override {
        ASSERT_FALSE(scratch_.Path().empty());
        ASSERT_TRUE(cwd_.Entered());
        FileSystem::ResetFileSystem("");
    }
    // Runs before the members are destroyed, so archives are let go while the scratch directory
    // still exists. Windows could not delete them while they are open.
    void TearDown() override { FileSystem::ResetFileSystem(""); }

    // Tests pass nested paths such as "data/x.txt" in a fresh directory and rely on WriteTestFile
    // to make the missing parents.
    static void WriteText(const std::string& path, const std::string& content) {
        ASSERT_TRUE(WriteTestFile(path, content));
    }
    // For intact archives. A test that damages one calls Build itself, because it needs the header
    // offsets that are dropped here.
    static void WriteZip(const std::string& path, const std::vector<Member>& members) {
        ASSERT_TRUE(WriteTestFile(path, zipfixture::Build(members).bytes));
    }
    // The whole file as a string, or "(none)".
    static std::string Load(const char* path, const char* mode = "rb") {
        // An empty file comes back as "", which stays distinct from the "(none)" of a failed load.
        std::optional<FileData> data = FileSystem::LoadFile(path, mode);
        return data ? std::string(data->begin(), data->end()) : "(none)";
    }

    // Must stay declared before cwd_, whose initialiser reads its path. Destruction runs the other
    // way round, so cwd_ goes first.
    ScratchDir scratch_;
    WorkingDirectory cwd_{scratch_.Path()};
};

TEST_F(FileSystemTest, FullPathJoinsTheSearchDirectoryUnlessThePathIsAbsolute) {
    // Member names mix case and use "/", while the requests below use other case and mostly "\".
    // Matching has to ignore both differences.
    WriteZip("paths.zip", {Member("DATA/X.TXT", "data member"), Member("X.TXT", "root member"),
                           Member("c:drive.txt", "drive member"),
                           Member("/corvale-vfs-absolute.txt", "absolute member")});
    FileSystem::AddArchives("", "zip", nullptr);
    struct Case {
        const char* searchDirectory;
        const char* path;
        const char* expected;
    };
    // The search directory is put in front even when the path already begins with it: "data" plus
    // "data\x.txt" asks for data\data\x.txt and finds nothing. A drive letter or a leading
    // separator switches the joining off, on Linux as well, where IsAbsolutePath does not count a
    // drive letter.
    const Case cases[] = {
        {"data", "x.txt", "data member"},
        {"data", "X.TXT", "data member"},
        {"DaTa", "x.txt", "data member"},
        {"", "x.txt", "root member"},
        {"", "data\\x.txt", "data member"},
        {"", "data/x.txt", "data member"},  // either separator
        {"data", "data\\x.txt", "(none)"},
        {"data", "C:DRIVE.TXT", "drive member"},
        {"data", "\\corvale-vfs-absolute.txt", "absolute member"},
        {"data", "missing.txt", "(none)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.searchDirectory) + " + " + c.path);
        // Takes effect at the next lookup, so the archives added once before the loop serve for
        // each directory tried.
        FileSystem::SetSearchDirectory(c.searchDirectory);
        EXPECT_EQ(Load(c.path), c.expected);
    }
}

// One name, whichever separator the script and the archive use, is found
// wherever the file lies: loose, or in an archive made on Windows (`\` in its
// member names) or elsewhere (`/`).
TEST_F(FileSystemTest, EitherSeparatorFindsTheFileLooseOrInAnyArchive) {
    const struct {
        const char* source;
        const char* member;  // null: a loose file
    } sources[] = {
        {"loose", nullptr},
        {"archive with \\", "data\\pics\\deep\\shop.png"},
        {"archive with /", "data/pics/deep/shop.png"},
    };
    // Asked of each source in turn: "\" alone, "/" alone, and both mixed, once with the case
    // changed too.
    const char* const asked[] = {"pics\\deep\\shop.png", "pics/deep/shop.png",
                                 "PICS/deep\\Shop.PNG", "pics\\deep/shop.png"};
    for (const auto& source : sources) {
        SCOPED_TRACE(source.source);
        // The last round's archive is let go first (Windows keeps an open file).
        FileSystem::ResetFileSystem("");
        // Both sources are cleared, or the loose file of the first round would answer for the
        // archives in the later ones.
        std::filesystem::remove_all("data");
        std::filesystem::remove("demo.pak");
        if (source.member == nullptr) {
            WriteText("data/pics/deep/shop.png", "shop");
        } else {
            WriteZip("demo.pak", {Member(source.member, "shop")});
        }
        // Reset again now that the files are in place, so the lookups begin from a state set up
        // after the last change on disk.
        FileSystem::ResetFileSystem("");
        FileSystem::AddArchives("", "pak", nullptr);
        FileSystem::SetSearchDirectory("data");
        for (const char* name : asked) {
            SCOPED_TRACE(name);
            EXPECT_EQ(Load(name), "shop");
        }
        // A separator stands for a separator only.
        EXPECT_EQ(Load("pics\\deep\\shop\\png"), "(none)");
    }
}

TEST_F(FileSystemTest, LooseFilesComeFirstAndArchivesAreReadOnly) {
    WriteText("data/x.txt", "loose");
    WriteZip("a.zip", {Member("data/x.txt", "member"), Member("data/only.txt", "member only")});
    FileSystem::AddArchives("", "zip", nullptr);
    FileSystem::SetSearchDirectory("data");
    // Both sources hold data/x.txt, with different content, so the text shows which one was taken.
    EXPECT_EQ(Load("x.txt"), "loose");
    EXPECT_EQ(Load("only.txt"), "member only");

    for (const char* mode : {"wb", "r+b", "ab", "w+"}) {
        SCOPED_TRACE(mode);
        // There is no data/sub, and opening for writing makes no directories, so the file cannot
        // be created and the result is null.
        EXPECT_EQ(FileSystem::OpenFile("sub\\only.txt", mode), nullptr);
    }
    VfsFilePtr readOnly(FileSystem::OpenFile("only.txt", "rb"));
    ASSERT_TRUE(readOnly);
    // A member is served from memory, read-only. The "rt" handle below adds VFS_TEXT, while a
    // loose file has no VFS_MEMORY and can be opened for writing.
    EXPECT_EQ(readOnly->Flags(), uint32_t{VFS_MEMORY | VFS_READ});
    VfsFilePtr text(FileSystem::OpenFile("only.txt", "rt"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->Flags(), uint32_t{VFS_MEMORY | VFS_READ | VFS_TEXT});
    VfsFilePtr loose(FileSystem::OpenFile("x.txt", "r+b"));
    ASSERT_TRUE(loose);
    EXPECT_EQ(loose->Flags(), uint32_t{VFS_READ | VFS_WRITE});
    EXPECT_EQ(loose->Size(), 5u);
}

TEST_F(FileSystemTest, LaterArchivesAreSearchedFirst) {
    WriteZip("a.zip",
             {Member("m.txt", "a.zip"), Member("first.txt", "a.zip"), Member("ab.txt", "a.zip")});
    // The capital extension must still match "zip". Within one extension archives are added in
    // name order, so b.ZIP comes after a.zip and is searched before it.
    WriteZip("b.ZIP",
             {Member("m.txt", "b.ZIP"), Member("zips.txt", "b.ZIP"), Member("ab.txt", "b.ZIP")});
    WriteZip("c.dat", {Member("m.txt", "c.dat"), Member("zips.txt", "c.dat")});
    WriteZip("d.pak", {Member("M.TXT", "d.pak")});
    // Must not be picked up by "zip": the extension has to match as a whole. If it were added,
    // first.txt would come from here.
    WriteZip("e.zipx", {Member("first.txt", "e.zipx")});
    // A directory with an archive's name, and below it a text file with one: neither may stop the
    // others from being added.
    std::filesystem::create_directory("f.zip");
    WriteText("g.zip", "not an archive");
    // Start-up order: zip, dat, pak.
    for (const char* extension : {"zip", "dat", "pak"})
        FileSystem::AddArchives("", extension, nullptr);
    // The search goes d.pak, c.dat, b.ZIP, a.zip. m.txt is in all four and comes from the first;
    // zips.txt is missing from d.pak, so c.dat wins over b.ZIP; ab.txt is in the two zips, so
    // b.ZIP has it.
    EXPECT_EQ(Load("m.txt"), "d.pak");
    EXPECT_EQ(Load("zips.txt"), "c.dat");
    EXPECT_EQ(Load("first.txt"), "a.zip");
    EXPECT_EQ(Load("ab.txt"), "b.ZIP");
}

// Archives that cannot be used are listed once with the reason; a member's
// failure, and a member that loads, name the archive.
TEST_F(FileSystemTest, ArchivesAreNamedWhenSkippedAndInMemberReasons) {
    WriteZip("good.zip", {Member("data/ok.txt", "ok"), Member("data/bad.txt", "bad")});
    zipfixture::Layout bad = zipfixture::Build({Member("data/bad.txt", "bad")});
    // Byte 16 of a central directory entry starts the CRC-32 of the member. Flipping one bit
    // leaves the data intact but makes the check after extraction fail.
    bad.bytes[bad.central[0] + 16] ^= 0x40;
    ASSERT_TRUE(WriteTestFile("later.zip", bad.bytes));
    std::vector<uint8_t> cut = zipfixture::Build({Member("data/x.txt", "x")}).bytes;
    // A ZIP file keeps its directory at the end, so half a file has lost it although it still
    // begins like an archive.
    cut.resize(cut.size() / 2);
    ASSERT_TRUE(WriteTestFile("cut.zip", cut));
    WriteText("notes.zip", "plain text, not an archive");
    FileSystem::AddArchives("", "zip", nullptr);
    FileSystem::SetSearchDirectory("data");

    const std::vector<SkippedArchive>& skipped = FileSystem::SkippedArchives();
    // later.zip is not among them: its directory reads well and just one member is bad, which
    // shows when that member is opened.
    ASSERT_EQ(skipped.size(), 2u);
    EXPECT_EQ(skipped[0].path, "cut.zip");
    EXPECT_EQ(skipped[0].reason, "cut short: the file ends before its directory");
    EXPECT_EQ(skipped[1].path, "notes.zip");
    EXPECT_EQ(skipped[1].reason, "not a ZIP archive (no end-of-directory record)");

    // later.zip is searched first; its damaged copy gives the reason.
    EXPECT_EQ(Load("bad.txt"), "bad");
    // Names the archive that delivered the bytes, not the one that was tried first and failed.
    EXPECT_EQ(FileSystem::LastArchive(), "good.zip");
    EXPECT_EQ(FileSystem::LastOpenedPath(), "data\\bad.txt");
    // Closed first: Windows deletes no file that is open.
    FileSystem::ResetFileSystem("");
    // With the good copy gone, the damaged one is the last candidate, so its failure is what gets
    // reported.
    std::remove("good.zip");
    FileSystem::AddArchives("", "zip", nullptr);
    FileSystem::SetSearchDirectory("data");
    EXPECT_EQ(Load("bad.txt"), "(none)");
    EXPECT_EQ(DescribeFileFailure(FileSystem::LastFailure()),
              "data\\bad.txt: archive member damaged: CRC-32 mismatch (in later.zip)");
    // The limit is held against the declared size before extraction, so the answer is "too large"
    // although this member would also fail its CRC check.
    EXPECT_FALSE(FileSystem::LoadFile("bad.txt", "rb", 1));
    EXPECT_EQ(FileFailureReason(FileSystem::LastFailure()),
              "too large (3 bytes, limit 1 bytes, in later.zip)");
    // Written after the archives and the search directory were set: loose files are looked for on
    // disk at the time of the request.
    WriteText("data/loose.txt", "loose");
    EXPECT_EQ(Load("loose.txt"), "loose");
    // Empty for a loose file, so the name of an archive used earlier does not linger.
    EXPECT_EQ(FileSystem::LastArchive(), "");
}

// After a stop request nothing more is read, whatever the file.
TEST_F(FileSystemTest, AStopRequestRefusesEveryFile) {
    WriteText("data/loose.txt", "loose");
    FileSystem::SetSearchDirectory("data");
    // The request stays in force until ClearStopRequest. Left set, it would make later loads in
    // this process fail too.
    RequestStop(SIGINT);
    EXPECT_EQ(Load("loose.txt"), "(none)");
    EXPECT_EQ(FileSystem::LastFailure().error, FileError::Stopped);
    ClearStopRequest();
    // The same file loads again without a reset, so a refusal leaves the file system usable.
    EXPECT_EQ(Load("loose.txt"), "loose");
}

TEST_F(FileSystemTest, MembersThatFailToExtractAreSkipped) {
    zipfixture::Layout damaged =
        zipfixture::Build({Member("dup.txt", "damaged copy"), Member("dup.txt", "second copy")});
    // A local header has 30 fixed bytes, then the 7 bytes of "dup.txt", so this is the third byte
    // of the data. The directory stays valid and the fault shows on extraction.
    damaged.bytes[damaged.local[0] + 30 + 7 + 2] ^= 0x01;  // inside the deflated data
    ASSERT_TRUE(WriteTestFile("a.zip", damaged.bytes));
    WriteZip("b.zip", {Member("secret.txt", "other key").Encrypted("other"),
                       Member("mine.txt", "right key").Encrypted("pw")});
    // The digit sorts before the letters, so this archive is added first and searched last, as the
    // fallback.
    WriteZip("0.zip", {Member("secret.txt", "plain"), Member("mine.txt", "fallback")});
    // Searched in the order b.zip, a.zip, 0.zip.
    FileSystem::AddArchives("", "zip", "pw");
    // Two members of one archive share the name. When the first fails to extract, the second is
    // tried before the search moves on to another archive.
    EXPECT_EQ(Load("dup.txt"), "second copy");
    // b.zip is asked first, but its member was encrypted with another password, so the plain copy
    // in 0.zip is used.
    EXPECT_EQ(Load("secret.txt"), "plain");
    EXPECT_EQ(Load("mine.txt"), "right key");

    // The password is given when an archive is added, so trying another one means emptying the
    // list and adding them again.
    FileSystem::ResetFileSystem("");
    FileSystem::AddArchives("", "zip", "wrong");
    EXPECT_EQ(Load("mine.txt"), "fallback");
    EXPECT_EQ(Load("secret.txt"), "plain");
}

// Only regular files open, and nothing blocks: a FIFO without a writer would
// hold a blocking open forever. Every refusal keeps its own reason.
TEST_F(FileSystemTest, OnlyRegularFilesOpenAndEachRefusalSaysWhy) {
    std::filesystem::create_directories("data/folder");
    std::filesystem::create_directories("data/both");
#if !defined(_WIN32)
    ASSERT_EQ(mkfifo("data/pipe", 0644), 0);
#endif
    WriteText("data/plain", "plain");
    const std::string text(3000, 'q');
    zipfixture::Layout z =
        zipfixture::Build({Member("data/crc", text), Member("data/method", text, 12),
                           Member("data/offset", text), Member("data/secret", text).Encrypted("pw"),
                           Member("data/cut", text), Member("data/both", "member")});
    // Makes the stored CRC-32 of data/crc wrong by one bit, as the member data itself stays good.
    z.bytes[z.central[0] + 16] ^= 0x40;
    // Byte 42 of a directory entry holds the position of the local header. The new value lies far
    // past the end of this small file, so no header can be read there.
    zipfixture::Patch32(z.bytes, z.central[2] + 42, 0x7FFFFFF0u);
    // Byte 18 of a local header holds the compressed size. Claiming 10 bytes cuts the stream short
    // for data/cut.
    zipfixture::Patch32(z.bytes, z.local[4] + 18, 10);
    ASSERT_TRUE(WriteTestFile("a.zip", z.bytes));
    // Added without a password, which is what makes data/secret fail with MemberBadPassword.
    FileSystem::AddArchives("", "zip", nullptr);
    FileSystem::SetSearchDirectory("data");

    struct Case {
        const char* path;
        const char* mode;
        FileError error;
    };
    const Case cases[] = {
        {"plain", "rb", FileError::None},
        {"missing", "rb", FileError::NotFound},
        {"folder", "rb", FileError::NotRegularFile},
        {"folder", "wb", FileError::NotRegularFile},
#if defined(_WIN32)
        {"NUL", "rb", FileError::NotRegularFile},  // a device name in any directory
        {"NUL", "wb", FileError::NotRegularFile},
#else
        {"pipe", "rb", FileError::NotRegularFile},
        {"pipe", "rt", FileError::NotRegularFile},
        {"pipe", "wb", FileError::NotRegularFile},
        {"pipe", "ab", FileError::NotRegularFile},
        {"\\dev\\null", "rb", FileError::NotRegularFile},
#endif
        {"crc", "rb", FileError::MemberBadCrc},
        {"method", "rb", FileError::MemberBadMethod},
        {"offset", "rb", FileError::MemberBadHeader},
        {"secret", "rb", FileError::MemberBadPassword},
        {"cut", "rb", FileError::MemberBadData},
        {"both", "rb", FileError::None},  // a directory on disk: the member stands in
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.mode);
        VfsFilePtr file(FileSystem::OpenFile(c.path, c.mode));
        EXPECT_EQ(file != nullptr, c.error == FileError::None);
        // A success must clear the error of the case before it: "both" comes right after "cut" has
        // failed and still has to report None.
        EXPECT_EQ(FileSystem::LastFailure().error, c.error);
    }
#if !defined(_WIN32)
    // The FIFO is still a FIFO: nothing truncated or replaced it.
    struct stat info;
    // Uses the system call directly, since the file system under test refuses to open the FIFO and
    // could not tell what it is.
    ASSERT_EQ(stat("data/pipe", &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));

    EXPECT_FALSE(FileSystem::LoadFile("pipe", "rb"));
    EXPECT_EQ(DescribeFileFailure(FileSystem::LastFailure()), "data\\pipe: not a regular file");
#endif
}

TEST_F(FileSystemTest, UnreadableFilesAreToldApartFromMissingOnes) {
#if defined(_WIN32)
    GTEST_SKIP() << "permission bits do not lock a file on Windows";
#else
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file whatever its permissions";
    WriteText("data/locked", "locked");
    // With all permission bits cleared the file can still be found but not opened, which has to
    // read as NotReadable and not as NotFound.
    ASSERT_EQ(chmod("data/locked", 0), 0);
    FileSystem::SetSearchDirectory("data");
    EXPECT_EQ(FileSystem::OpenFile("locked", "rb"), nullptr);
    EXPECT_EQ(FileSystem::LastFailure().error, FileError::NotReadable);
#endif
}

// A caller's limit refuses a file by the size it declares, before a buffer of
// that size exists; a member that fits may stand in for a loose file that
// does not.
TEST_F(FileSystemTest, FilesLargerThanTheCallersLimitAreRefused) {
    WriteText("data/loose", std::string(1000, 'l'));
    WriteText("data/shadowed", std::string(1000, 's'));
    WriteZip("a.zip", {Member("data/member", std::string(1000, 'm')),
                       Member("data/shadowed", "small member")});
    FileSystem::AddArchives("", "zip", nullptr);
    FileSystem::SetSearchDirectory("data");
    struct Case {
        const char* path;
        uint32_t limit;
        const char* expected;
        // Zero marks a case that must succeed.
        uint64_t declared;  // reported with the limit when refused
    };
    // The limit is inclusive: 1000 bytes pass a limit of 1000 and fail at 999. For "shadowed", 999
    // refuses the loose file but admits the 12-byte member, while 5 refuses both.
    const Case cases[] = {
        {"loose", 1000, "l", 0},
        {"loose", 999, "(none)", 1000},
        {"member", 1000, "m", 0},
        {"member", 999, "(none)", 1000},
        {"shadowed", 999, "small member", 0},
        {"shadowed", 5, "(none)", 1000},  // the loose file's size is reported first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.limit));
        std::optional<FileData> data = FileSystem::LoadFile(c.path, "rb", c.limit);
        const std::string got = data ? std::string(data->begin(), data->end()) : "(none)";
        // Compares just as many characters as expected has, so "l" stands for a body of 1000 of
        // them.
        EXPECT_EQ(got.substr(0, std::strlen(c.expected)), c.expected);
        const FileProblem& failure = FileSystem::LastFailure();
        if (c.declared == 0) {
            // A loose file that was too large leaves no error behind once a member has taken its
            // place.
            EXPECT_EQ(failure.error, FileError::None);
        } else {
            EXPECT_EQ(failure.error, FileError::TooLarge);
            EXPECT_EQ(failure.size, c.declared);
            EXPECT_EQ(failure.limit, c.limit);
            // A member's size is said with its archive.
            const std::string in = std::string(c.path) == "member" ? ", in a.zip" : "";
            EXPECT_EQ(DescribeFileFailure(failure),
                      "data\\" + std::string(c.path) + ": too large (1000 bytes, limit " +
                          std::to_string(c.limit) + " bytes" + in + ")");
        }
    }
}

// The highest memory use of the process so far, in bytes. It does not go down when memory is
// freed, so the difference of two readings shows new peaks and nothing smaller.
size_t PeakResidentBytes() {
#if defined(_WIN32)
    PROCESS_MEMORY_COUNTERS counters{};
    K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.PeakWorkingSetSize;
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports this value in units of 1024 bytes, whereas the Windows counter is already in
    // bytes.
    return static_cast<size_t>(usage.ru_maxrss) * 1024;
#endif
}

// A small archive holding 1 GiB of zeros as a picture: refused by its
// declared size without extracting anything. The same stream declared as
// 1 MiB is inflated only that far and then refused as broken.
TEST_F(FileSystemTest, DeflateBombsCostNoMoreThanTheirDeclaredSize) {
    constexpr uint32_t kGiB = uint32_t{1} << 30;
    const std::string bomb = zipfixture::DeflateZeros(kGiB);
    // Deflate shrinks zeros about a thousandfold, so 1 GiB becomes roughly 1 MiB. The check makes
    // sure the archive really is small compared with what it unpacks to.
    ASSERT_LT(bomb.size(), size_t{2} << 20);
    // The same generator, honestly declared, makes a member that extracts.
    const std::string honest((3u << 20) + 5, '\0');
    // The arguments after the name are the compressed stream, the size to declare and the CRC-32.
    // Zero will do as the checksum of the first two, because both are refused before it matters.
    WriteZip("bomb.pak", {Member::Precompressed("data/pics/zeros.tga", bomb, kGiB, 0),
                          Member::Precompressed("data/pics/liar.tga", bomb, 1u << 20, 0),
                          Member::Precompressed(
                              "data/pics/honest.tga", zipfixture::DeflateZeros(honest.size()),
                              static_cast<uint32_t>(honest.size()), zipfixture::Crc(honest))});
    FileSystem::AddArchives("", "pak", nullptr);
    FileSystem::SetSearchDirectory("data");

    // Read after the bomb and the archive have been built, so the memory used for making them is
    // not charged to the loads.
    const size_t peakBefore = PeakResidentBytes();
    {
        AllocationProbe probe;
        EXPECT_FALSE(FileSystem::LoadFile("pics\\zeros.tga", "rb", kMaxPictureFileSize));
        EXPECT_EQ(FileSystem::LastFailure().error, FileError::TooLarge);
        EXPECT_EQ(FileSystem::LastFailure().size, kGiB);
        // Under 64 KiB: the refusal must come before a buffer for the output, or even for the
        // roughly 1 MiB of compressed input, is allocated.
        EXPECT_LT(probe.Largest(), size_t{64} << 10);
    }
    {
        AllocationProbe probe;
        EXPECT_FALSE(FileSystem::LoadFile("pics\\liar.tga", "rb", kMaxPictureFileSize));
        EXPECT_EQ(FileSystem::LastFailure().error, FileError::MemberBadData);
        // Two large blocks are allowed, one for the declared 1 MiB of output and one for the
        // compressed stream. A buffer that grew with the real output would exceed both.
        EXPECT_LE(probe.Largest(), std::max<size_t>(1u << 20, bomb.size()));
    }
    // Backs up the probes with a figure for the whole process: 64 MiB is far below the 1 GiB that
    // full inflation would take.
    EXPECT_LT(PeakResidentBytes() - peakBefore, size_t{64} << 20);

    std::optional<FileData> honestData = FileSystem::LoadFile("pics\\honest.tga", "rb");
    ASSERT_TRUE(honestData);
    EXPECT_EQ(std::string(honestData->begin(), honestData->end()), honest);
}

TEST_F(FileSystemTest, LooseNamesAreFoundIgnoringCase) {
    WriteText("Data/Fonts/Big.FNT", "big font");
    // Has the same name as the directory on disk. A directory cannot be opened as a file, so
    // "fonts" has to reach this member.
    WriteZip("a.zip", {Member("data/fonts", "directory member")});
    FileSystem::AddArchives("", "zip", nullptr);
    FileSystem::SetSearchDirectory("data");
    struct Case {
        const char* path;
        const char* expected;
    };
    // A vector rather than an array, because the rows for disks that respect case are appended
    // further down.
    std::vector<Case> cases = {
        {"fonts\\big.fnt", "big font"},  {"FONTS\\BIG.FNT", "big font"},
        {"fonts\\big.fnt\\x", "(none)"}, {"fonts\\", "(none)"},  // a directory is not a file
        {"fonts", "directory member"},
    };
    // Names that differ only in case are one file on Windows' disks.
#if !defined(_WIN32)
    WriteText("Data/case/a.txt", "lower");
    WriteText("Data/case/A.txt", "upper");
    WriteText("Data/multi/Read.me", "mixed");
    // Neither file is spelled "read.me". In byte order "E" comes before "e", so READ.ME sorts
    // ahead of Read.me and is the one found.
    WriteText("Data/multi/READ.ME", "capitals");
    cases.insert(cases.end(),
                 {
                     {"case\\a.txt", "lower"},
                     {"case\\A.txt", "upper"},
                     {"CASE\\a.TXT", "upper"},  // neither is exact: "A.txt" sorts first
                     {"multi\\read.me", "capitals"},
                 });
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Load(c.path), c.expected);
    }
}

TEST_F(FileSystemTest, WritingResolvesDirectoriesAndKeepsTheNameAsGiven) {
    WriteText("Data/Saves/OLD.TXT", "old");
    FileSystem::SetSearchDirectory("data");
    // The directory is matched ignoring case, so "saves" leads to Data/Saves, but the last part is
    // used as written. On a disk that respects case this makes a new file beside OLD.TXT instead
    // of overwriting it.
    VfsFile* other = FileSystem::OpenFile("saves\\old.txt", "wb");
    ASSERT_NE(other, nullptr);
    FileSystem::CloseFile(other);
    EXPECT_TRUE(std::filesystem::exists("Data/Saves/old.txt"));
#if defined(_WIN32)
    EXPECT_EQ(Load("saves\\OLD.TXT"), "");  // the same file on a disk that ignores case
#else
    EXPECT_EQ(Load("saves\\OLD.TXT"), "old");
#endif

    VfsFile* file = FileSystem::OpenFile("saves\\New.Txt", "wb");
    ASSERT_NE(file, nullptr);
    // "wb" gives writing alone; reading as well takes a "+" mode, as the "r+b" handle of another
    // test shows.
    EXPECT_EQ(file->Flags(), uint32_t{VFS_WRITE});
    FileSystem::CloseFile(file);
    EXPECT_TRUE(std::filesystem::exists("Data/Saves/New.Txt"));
    // The missing directory is not created for the new file.
    EXPECT_EQ(FileSystem::OpenFile("missing\\new.txt", "wb"), nullptr);
}

TEST_F(FileSystemTest, FullPathMustStayBelowOneThousandBytes) {
    const std::string longest(999 - 5, 'n');  // "data\" + name = 999 bytes
    const std::string tooLong(1000 - 5, 'n');
    // Both names exist as members, so the second load can fail on length alone. An archive is used
    // because common file systems allow no more than 255 bytes in one name.
    WriteZip("long.zip",
             {Member("data/" + longest, "longest"), Member("data/" + tooLong, "too long")});
    FileSystem::AddArchives("", "zip", nullptr);
    FileSystem::SetSearchDirectory("data");
    EXPECT_EQ(Load(longest.c_str()), "longest");
    EXPECT_EQ(Load(tooLong.c_str()), "(none)");
}

TEST_F(FileSystemTest, LooseFilesOverFourGigabytesDoNotOpen) {
    std::filesystem::create_directory("data");
    // One file of exactly 2^32 bytes and one a byte shorter, 4294967295, the largest size that 32
    // bits can hold.
    for (const char* name : {"data/huge.bin", "data/edge.bin"}) {
        WriteText(name, "");
        const uintmax_t size =
            std::strcmp(name, "data/huge.bin") == 0 ? uintmax_t{1} << 32 : (uintmax_t{1} << 32) - 1;
        std::error_code error;
        // Sets the length without writing the content, so file systems with sparse files need
        // hardly any disk space for it.
        std::filesystem::resize_file(name, size, error);
        ASSERT_FALSE(error) << error.message();
    }
    WriteZip("a.zip", {Member("data/huge.bin", "member")});
    FileSystem::AddArchives("", "zip", nullptr);
    FileSystem::SetSearchDirectory("data");
    VfsFilePtr edge(FileSystem::OpenFile("edge.bin", "rb"));
    ASSERT_TRUE(edge);
    // The largest size must come back whole, neither wrapped to zero nor taken for an error.
    EXPECT_EQ(edge->Size(), 0xFFFFFFFFu);
    // The loose file cannot be opened, so the member is taken instead.
    EXPECT_EQ(Load("huge.bin"), "member");
}

// The same bytes from disk and from an archive must read the same.
class SourceTest : public FileSystemTest, public ::testing::WithParamInterface<bool> {
protected:
    // Stores content as data/f in the form the parameter asks for: true for a member, false for a
    // loose file. Call it before Open, which finds the file through the search directory set here.
    void Provide(const std::string& content) {
        if (GetParam()) {
            WriteZip("a.zip", {Member("data/f", content)});
            FileSystem::AddArchives("", "zip", nullptr);
        } else {
            WriteText("data/f", content);
        }
        FileSystem::SetSearchDirectory("data");
    }
    // Uses EXPECT because ASSERT needs a function that returns nothing. The result can therefore
    // be null, and callers check it before use.
    VfsFilePtr Open(const char* mode) {
        VfsFilePtr file(FileSystem::OpenFile("f", mode));
        EXPECT_TRUE(file);
        if (file) {
            // Confirms that the bytes come from the intended source; otherwise both runs could be
            // testing the same one.
            EXPECT_EQ((file->Flags() & VFS_MEMORY) != 0, GetParam());
        }
        return file;
    }
};

// Bool() supplies false and true, and the lambda turns them into readable test names.
INSTANTIATE_TEST_SUITE_P(LooseAndMember, SourceTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Member" : "Loose"; });

// 23 bytes with three CR LF pairs and two lone CRs, one of them at the very end. Folding drops the
// CR of each pair and keeps the lone ones, which leaves 20 bytes.
const std::string kCrLfText = "one\r\ntwo\rthree\r\n\r\nlast\r";
const std::string kFolded = "one\ntwo\rthree\n\nlast\r";

TEST_P(SourceTest, TextModeFoldsCrLf) {
    Provide(kCrLfText);
    EXPECT_EQ(Load("f", "rt"), kFolded);
    EXPECT_EQ(Load("f", "rb"), kCrLfText);

    // Every chunk size, so that chunks end on each CR.
    for (size_t chunk = 1; chunk <= kCrLfText.size() + 1; ++chunk) {
        // With a chunk of 1 the CR of a pair arrives alone, so the reader must look at the next
        // byte before it can decide whether to drop it.
        SCOPED_TRACE(chunk);
        VfsFilePtr file = Open("rt");
        ASSERT_TRUE(file);
        std::string read;
        std::vector<char> buffer(chunk);
        while (size_t n = file->Read(buffer.data(), chunk)) read.append(buffer.data(), n);
        EXPECT_EQ(read, kFolded);
        EXPECT_TRUE(file->AtEnd());
    }

    VfsFilePtr bytes = Open("rt");
    ASSERT_TRUE(bytes);
    std::string read;
    // Held as an int so that the -1 at the end stays distinct from a byte of value 0xFF.
    for (int c; (c = bytes->ReadByte()) >= 0;) read += static_cast<char>(c);
    EXPECT_EQ(read, kFolded);

    // A final lone CR is a byte of its own; the end shows as it does in
    // binary mode.
    bytes->Seek(-1, 2);
    EXPECT_EQ(bytes->ReadByte(), '\r');
    // A memory handle compares its position with its size and knows at once; a stream finds out
    // when a read fails, which is the next line.
    EXPECT_EQ(bytes->AtEnd(), GetParam());
    EXPECT_EQ(bytes->ReadByte(), -1);
    EXPECT_TRUE(bytes->AtEnd());

    VfsFilePtr lines = Open("rt");
    ASSERT_TRUE(lines);
    std::vector<std::string> got;
    char line[1000];
    while (!lines->AtEnd()) {
        // A stream may not report its end until a read has failed, so the last round can come back
        // with null and must add nothing.
        if (lines->ReadLine(line, sizeof line, false) != nullptr && line[0] != '\0')
            got.push_back(line);
    }
    // A lone CR does not end a line, so "two" and "three" stay together, and the last line is
    // returned although it has no newline.
    EXPECT_EQ(got, (std::vector<std::string>{"one\n", "two\rthree\n", "\n", "last\r"}));
}

TEST_P(SourceTest, ReadLineCutsAtCapacityAndCleansOnRequest) {
    Provide("// header\n\n  alpha // note\r\n/* block */\n\tbeta gamma\n   \n");
    VfsFilePtr file = Open("rt");
    ASSERT_TRUE(file);
    char line[1000];
    std::vector<std::string> got;
    // Cleaning strips comments and outer blanks and skips lines with nothing left. Of the six
    // lines here two survive, and null marks the end of the file.
    while (char* text = file->ReadLine(line, sizeof line, true)) {
        EXPECT_EQ(text, line);
        got.push_back(text);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"alpha", "beta gamma"}));
    // At the end the buffer holds an empty string, not the last line that was read.
    EXPECT_STREQ(line, "");

    VfsFilePtr cut = Open("rt");
    ASSERT_TRUE(cut);
    char small[4];
    // A capacity of 4 leaves room for three characters and the terminator. The rest of the line is
    // not dropped: the next call continues with "hea".
    EXPECT_STREQ(cut->ReadLine(small, sizeof small, false), "// ");
    EXPECT_STREQ(cut->ReadLine(small, sizeof small, false), "hea");

    // A line of capacity 1 holds nothing: cleaning it must not loop forever.
    VfsFilePtr tiny = Open("rt");
    ASSERT_TRUE(tiny);
    EXPECT_EQ(tiny->ReadLine(small, 1, true), nullptr);
}

TEST_P(SourceTest, BinaryReadingSeekingAndIntegers) {
    const std::string content("\x78\x56\x34\x12\xFE\xFF\xFF\xFF\x0D\x0A\x01", 11);
    Provide(content);
    VfsFilePtr file = Open("rb");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->Size(), 11u);
    // The low byte comes first, whatever the source: 78 56 34 12 reads as 0x12345678, and FE FF FF
    // FF as -2.
    EXPECT_EQ(file->ReadInt32(), 0x12345678);
    EXPECT_EQ(file->ReadInt32(), -2);
    EXPECT_EQ(file->ReadByte(), 0x0D);  // no folding in binary mode
    file->Seek(1, 0);
    EXPECT_EQ(file->ReadByte(), 0x56);
    // Origins are 0 for the start, 1 for the current position and 2 for the end. The last read
    // left the position at 2, so two further is byte 4, 0xFE.
    file->Seek(2, 1);
    EXPECT_EQ(file->ReadByte(), 0xFE);
    file->Seek(-1, 2);
    EXPECT_EQ(file->ReadByte(), 0x01);
    // A stream shows its end once a read hits it; a memory handle at once.
    EXPECT_EQ(file->AtEnd(), GetParam());
    EXPECT_EQ(file->ReadByte(), -1);
    EXPECT_TRUE(file->AtEnd());
    char buffer[4];
    EXPECT_EQ(file->Read(buffer, sizeof buffer), 0u);
    EXPECT_EQ(file->ReadLine(buffer, sizeof buffer, false), nullptr);
    // Seeking back takes the handle out of its end state, so reading works again.
    file->Seek(0, 0);
    EXPECT_FALSE(file->AtEnd());
    EXPECT_EQ(file->Read(buffer, sizeof buffer), 4u);
}

TEST_F(FileSystemTest, MemorySeekClampsToTheData) {
    WriteZip("a.zip", {Member("data/f", "0123456789")});
    FileSystem::AddArchives("", "zip", nullptr);
    FileSystem::SetSearchDirectory("data");
    VfsFilePtr file(FileSystem::OpenFile("f", "rb"));
    ASSERT_TRUE(file);
    struct Case {
        long offset;
        int origin;
        int byte;  // what ReadByte finds there
    };
    // The rows depend on their order, since origin 1 starts where the previous read stopped. -100
    // from 10 clamps to 0 and reading moves to 1, so 3 further gives '4'. LONG_MAX and LONG_MIN
    // must clamp too and not overflow when added to the position.
    const Case cases[] = {
        {-5, 0, '0'}, {4, 0, '4'},  {10, 0, -1},   {20, 0, -1},       {-100, 1, '0'},
        {3, 1, '4'},  {-3, 2, '7'}, {-20, 2, '0'}, {LONG_MAX, 1, -1}, {LONG_MIN, 1, '0'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + " from " + std::to_string(c.origin));
        file->Seek(c.offset, c.origin);
        EXPECT_EQ(file->ReadByte(), c.byte);
    }
    file->Seek(0, 2);
    EXPECT_TRUE(file->AtEnd());
    // Reading past the end is not reported by the value: each missing byte counts as -1 times its
    // weight, -16843009 in total. AtEnd is what tells.
    EXPECT_EQ(file->ReadInt32(), -(1 + 256 + 65536 + 16777216));  // four bytes of -1, weighted
}

TEST_F(FileSystemTest, LoadFileHandsTheExtractedBlockOver) {
    const std::string content(1 << 20, 'x');
    WriteZip("a.zip", {Member("data/big", content)});
    FileSystem::AddArchives("", "zip", nullptr);
    FileSystem::SetSearchDirectory("data");
    // Started after the content and the archive were made, so it sees what the load allocates and
    // not the test's own 1 MiB string.
    AllocationProbe probe;
    std::optional<FileData> data = FileSystem::LoadFile("big", "rb");
    ASSERT_TRUE(data);
    EXPECT_EQ(data->size(), content.size());
    // One block of that size means the buffer filled by extraction is the one the caller receives.
    // Copying it would show up as a second.
    EXPECT_EQ(probe.CountAtLeast(content.size()), 1u);
}

TEST_F(FileSystemTest, HandlesLiveInTheOpenListUntilClosedOrShutDown) {
    WriteText("data/a.txt", "a");
    WriteZip("a.zip", {Member("data/b.txt", "b")});
    FileSystem::AddArchives("", "zip", nullptr);
    FileSystem::SetSearchDirectory("data");
    VfsFile* loose = FileSystem::OpenFile("a.txt", "rb");
    // Left open here so that the shutdown below has a handle to close.
    VfsFile* member = FileSystem::OpenFile("b.txt", "rb");
    ASSERT_NE(loose, nullptr);
    ASSERT_NE(member, nullptr);
    FileSystem::CloseFile(loose);
    FileSystem::CloseFile(loose);  // already gone: ignored without touching it
    int notAHandle = 0;
    // The address of a plain int must be compared with the open list and not followed; the int is
    // checked afterwards for being untouched.
    FileSystem::CloseFile(reinterpret_cast<VfsFile*>(&notAHandle));
    FileSystem::CloseFile(nullptr);
    EXPECT_EQ(notAHandle, 0);

    // Shutdown closes what is still open; afterwards nothing opens.
    FileSystem::ShutdownFileSystem();
    EXPECT_FALSE(FileSystem::IsReady());
    EXPECT_EQ(FileSystem::OpenFile("a.txt", "rb"), nullptr);
    FileSystem::CloseFile(member);  // not ready: ignored
    // A second shutdown in a row must do no harm.
    FileSystem::ShutdownFileSystem();

    // Makes the file system usable again after a shutdown and sets the search directory in the
    // same call; 0 means success.
    EXPECT_EQ(FileSystem::ResetFileSystem("data"), 0);
    EXPECT_TRUE(FileSystem::IsReady());
    EXPECT_EQ(Load("a.txt"), "a");
    EXPECT_EQ(Load("b.txt"), "(none)");  // the archive list was emptied
    // An empty or null name is answered with null instead of being joined to the search directory.
    EXPECT_EQ(FileSystem::OpenFile("", "rb"), nullptr);
    EXPECT_EQ(FileSystem::OpenFile(nullptr, "rb"), nullptr);
}

TEST_F(FileSystemTest, SearchDirectoryKeepsAtMost299Characters) {
    // A longer name is cut at 299 characters, not refused.
    FileSystem::SetSearchDirectory(std::string(400, 'd').c_str());
    EXPECT_EQ(std::strlen(FileSystem::SearchDirectory()), 299u);
    // Null counts as an empty directory and replaces the long one.
    FileSystem::SetSearchDirectory(nullptr);
    EXPECT_STREQ(FileSystem::SearchDirectory(), "");
}

TEST_F(FileSystemTest, ArchiveDirectoryResolvesBelowTheSearchDirectory) {
    std::filesystem::create_directories("Data/Paks");
    ASSERT_TRUE(
        WriteTestFile("Data/Paks/x.pak", zipfixture::Build({Member("data/in.txt", "paks")}).bytes));
    // Has to come before AddArchives here, because "paks" is looked up below it, ignoring case,
    // and so leads to Data/Paks.
    FileSystem::SetSearchDirectory("data");
    FileSystem::AddArchives("paks", "pak", nullptr);
    // Members are named from the root and not from the folder of their archive: the member is
    // data/in.txt although x.pak lies in Data/Paks.
    EXPECT_EQ(Load("in.txt"), "paks");
}

}  // namespace
}  // namespace corvale
