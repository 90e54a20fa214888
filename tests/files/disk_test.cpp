// The disk seam, on whichever platform the tests run: Linux natively, Windows
// under Wine (scripts/test windows).
#include "files/disk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "files/output_file.h"
#include "files/scratch_dir.h"

namespace corvale {
namespace {

// Bytes a text-mode stream would change: CR LF, a lone LF, Ctrl+Z.
const std::string kTricky = std::string("a\r\nb\nc\x1a") + '\0' + "d\r";

// Returns an empty string both for an empty file and for one that cannot be opened, so a test that
// must tell them apart checks PathExists as well.
std::string Contents(const std::string& path) {
    std::string bytes;
    if (std::FILE* stream = OpenDiskStream(path, "rb")) {
        char chunk[256];
        // Appending by count keeps NUL bytes; fread returning 0, at the end or on an error, stops
        // the loop.
        for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, stream)) > 0;)
            bytes.append(chunk, got);
        std::fclose(stream);
    }
    return bytes;
}

// Create drops whatever the file held, so the result is exactly the given bytes. A failed ASSERT
// leaves just this helper; the calling test carries on.
void Write(const std::string& path, const std::string& bytes) {
    OutputFile file;
    ASSERT_EQ(file.Create(path), 0) << path;
    ASSERT_EQ(file.WriteAt(bytes.data(), bytes.size(), 0), 0);
    ASSERT_EQ(file.Close(), 0);
}

TEST(DiskTest, KindsAndNamesOfADirectory) {
    ScratchDir dir;
    ASSERT_FALSE(dir.Path().empty());
    Write(dir / "plain.txt", "x");
    ASSERT_EQ(MakeDirectory(dir / "sub"), 0);
    EXPECT_EQ(MakeDirectory(dir / "sub"), 0);  // already there
    // An existing directory counts as success, but an existing file of that name does not.
    EXPECT_EQ(MakeDirectory(dir / "plain.txt"), ENOTDIR);
    // One level is made per call: a missing parent is an error and is not created on the way.
    EXPECT_EQ(MakeDirectory(dir / "missing/deeper"), ENOENT);
    // The literal is split because a hex escape takes as many hex digits as follow. Unsplit, the
    // "e" of "e.pak" would be read as part of \x9F.
    Write(dir /
              "Gr\xC3\xBC\xC3\x9F"
              "e.pak",
          "y");  // a UTF-8 name

    EXPECT_EQ(KindOf(dir / "plain.txt"), DiskKind::RegularFile);
    EXPECT_EQ(KindOf(dir / "sub"), DiskKind::Directory);
    EXPECT_EQ(KindOf(dir / "missing"), DiskKind::Missing);
    EXPECT_TRUE(PathExists(dir / "sub"));
    EXPECT_FALSE(PathExists(dir / "missing"));
    EXPECT_TRUE(IsPlainFile(dir / "plain.txt"));
    EXPECT_FALSE(IsPlainFile(dir / "sub"));
    EXPECT_FALSE(IsPlainFile(dir / "missing"));

    std::vector<std::string> names = DirectoryNames(dir.Path());
    // The order in which a directory lists its names is not fixed. Sorting goes by byte value,
    // which puts the capital "G" before "plain.txt" and "sub".
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Gr\xC3\xBC\xC3\x9F"
                                               "e.pak",
                                               "plain.txt", "sub"}));
    EXPECT_EQ(Contents(dir / "Gr\xC3\xBC\xC3\x9F"
                             "e.pak"),
              "y");
    // A missing directory and a path that is a file both give an empty list, so the list alone
    // does not say why it is empty.
    EXPECT_TRUE(DirectoryNames(dir / "missing").empty());
    EXPECT_TRUE(DirectoryNames(dir / "plain.txt").empty());

    WorkingDirectory inside(dir.Path());
    ASSERT_TRUE(inside.Entered());
    // An empty name means the working directory, where the same three entries must show up again.
    names = DirectoryNames("");
    EXPECT_EQ(names.size(), 3u);
}

TEST(DiskTest, TheWorkingDirectoryChangesAndIsTold) {
    ScratchDir dir;
    ASSERT_EQ(MakeDirectory(dir / "inner"), 0);
    WorkingDirectory inside(dir.Path());
    ASSERT_TRUE(inside.Entered());
    // The relative name resolves against the directory entered above, so this step depends on
    // inside having succeeded.
    ASSERT_TRUE(ChangeDirectory("inner"));
    // Comparing as paths goes by their parts, so the two sides may spell their separators
    // differently on Windows.
    EXPECT_EQ(std::filesystem::path(CurrentDirectory()), std::filesystem::current_path());
    EXPECT_EQ(std::filesystem::path(CurrentDirectory()).filename(), "inner");
    EXPECT_FALSE(ChangeDirectory("nowhere"));
    EXPECT_TRUE(IsAbsolutePath(CurrentDirectory()));
}

// Frames and sound are written under a temporary name and renamed over
// whatever an earlier capture left.
TEST(DiskTest, RenamingReplacesAndRemovingDeletes) {
    ScratchDir dir;
    Write(dir / "new", "new");
    Write(dir / "old", "old");
    EXPECT_EQ(RenameFile(dir / "new", dir / "old"), 0);
    EXPECT_EQ(Contents(dir / "old"), "new");
    EXPECT_FALSE(PathExists(dir / "new"));
    // The first rename used up "new", so a second one has no source and must report an error.
    EXPECT_NE(RenameFile(dir / "new", dir / "old"), 0);
    EXPECT_EQ(RemoveFile(dir / "old"), 0);
    EXPECT_FALSE(PathExists(dir / "old"));
    // Removing a file that is already gone is a failure, not a quiet success.
    EXPECT_NE(RemoveFile(dir / "old"), 0);
}

TEST(DiskTest, OutputFilesWriteBytesAtOffsetsAndCut) {
    ScratchDir dir;
    const std::string path = dir / "out.bin";
    // These 26 bytes outnumber the 13 written below, so a Create that did not empty the file would
    // leave a tail behind.
    Write(path, "stale content that must go");
    OutputFile file;
    ASSERT_EQ(file.Create(path), 0);
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(Contents(path), "");
    ASSERT_EQ(file.WriteAt(kTricky.data(), kTricky.size(), 0), 0);
    // Offsets count from the start of the file, not from the last write: this goes back over the
    // CR LF at bytes 1 and 2, and the next write lands at byte 10, right after kTricky.
    ASSERT_EQ(file.WriteAt("ZZ", 2, 1), 0);
    ASSERT_EQ(file.WriteAt("end", 3, kTricky.size()), 0);
    std::string expected = kTricky + "end";
    expected.replace(1, 2, "ZZ");
    // Contents reads through a second handle while file is still open, so the bytes must have
    // reached the system before Close.
    EXPECT_EQ(Contents(path), expected);
    ASSERT_EQ(file.Truncate(4), 0);
    // Four of the 13 bytes stay: "aZZb".
    EXPECT_EQ(Contents(path), expected.substr(0, 4));
    EXPECT_EQ(file.Close(), 0);
    EXPECT_FALSE(file.IsOpen());
    // Writing after Close gives an error code, and so does creating a file below a missing
    // directory.
    EXPECT_NE(file.WriteAt("x", 1, 0), 0);
    EXPECT_NE(file.Create(dir / "missing/out.bin"), 0);
}

TEST(DiskTest, RegularFilesOpenInBinaryWhateverTheMode) {
    ScratchDir dir;
    Write(dir / "text", kTricky);
    ASSERT_EQ(MakeDirectory(dir / "folder"), 0);
    // Windows would fold CR LF and stop at Ctrl+Z for a text mode, so "rt" and "r" would lose
    // bytes there if the mode were passed on as given.
    for (const char* mode : {"rb", "rt", "r", "r+b"}) {
        SCOPED_TRACE(mode);
        DiskOpenError why = DiskOpenError::None;
        std::FILE* stream = OpenRegularFile(dir / "text", mode, why);
        ASSERT_NE(stream, nullptr);
        char bytes[64];
        const size_t got = std::fread(bytes, 1, sizeof bytes, stream);
        std::fclose(stream);
        EXPECT_EQ(std::string(bytes, got), kTricky);
    }
    struct Case {
        std::string path;
        const char* mode;
        DiskOpenError why;
    };
    // The directory and device rows repeat with "wb" because a writing mode must be refused for
    // the same reason as a reading one. The "x" row names a file that exists, so its refusal comes
    // from the mode.
    const Case cases[] = {
        {dir / "missing", "rb", DiskOpenError::NotFound},
        {dir / "missing/deeper", "wb", DiskOpenError::NotFound},
        {dir / "folder", "rb", DiskOpenError::NotRegularFile},
        {dir / "folder", "wb", DiskOpenError::NotRegularFile},
        {dir / "text", "x", DiskOpenError::NotReadable},
#if defined(_WIN32)
        {"NUL", "rb", DiskOpenError::NotRegularFile},
        {"NUL", "wb", DiskOpenError::NotRegularFile},
#else
        {"/dev/null", "rb", DiskOpenError::NotRegularFile},
        {"/dev/null", "wb", DiskOpenError::NotRegularFile},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + c.mode);
        // Starting from None in each round keeps the reason of the previous case from passing for
        // this one.
        DiskOpenError why = DiskOpenError::None;
        std::FILE* stream = OpenRegularFile(c.path, c.mode, why);
        EXPECT_EQ(stream, nullptr);
        if (stream != nullptr) std::fclose(stream);
        EXPECT_EQ(why, c.why);
    }
    // "w" empties the file only once it is known to be a regular file.
    DiskOpenError why = DiskOpenError::None;
    std::FILE* stream = OpenRegularFile(dir / "text", "wb", why);
    ASSERT_NE(stream, nullptr);
    // A text stream on Windows would store this newline as CR LF, and the comparison below would
    // then fail.
    std::fputs("\n", stream);
    std::fclose(stream);
    EXPECT_EQ(Contents(dir / "text"), "\n");
}

TEST(DiskTest, StampsChangeWithTheContent) {
    ScratchDir dir;
    Write(dir / "f", "one");
    FileStamp first;
    ASSERT_TRUE(ReadFileStamp(dir / "f", first));
    EXPECT_EQ(first.size, 3);
    FileStamp again;
    ASSERT_TRUE(ReadFileStamp(dir / "f", again));
    EXPECT_EQ(first, again);
    // The new content has five bytes instead of three, so the stamps differ even if both writes
    // fall within one tick of the file clock.
    Write(dir / "f", "three");
    ASSERT_TRUE(ReadFileStamp(dir / "f", again));
    EXPECT_NE(first, again);
    EXPECT_FALSE(ReadFileStamp(dir / "missing", again));
}

TEST(DiskTest, TheShapeOfPaths) {
    struct Case {
        const char* path;
        bool absolute;
        // Index of the first byte after the last separator, or 0 without one. For "dir/" it is 4,
        // the length of the path, which leaves an empty name.
        size_t nameStart;
    };
    // On Windows a drive letter alone makes a path absolute, and its colon ends the directory
    // part: the name in "C:demo.mp4" starts at 2.
    const Case cases[] = {
        {"", false, 0},
        {"name.mp4", false, 0},
        {"dir/name.mp4", false, 4},
        {"/abs/name.mp4", true, 5},
        {"dir/", false, 4},
#if defined(_WIN32)
        {"C:\\videos\\demo.mp4", true, 10},
        {"C:/videos/demo.mp4", true, 10},
        {"C:demo.mp4", true, 2},
        {"\\\\server\\share\\demo.mp4", true, 15},
        {"\\root.mp4", true, 1},
        {"dir\\name.mp4", false, 4},
#else
        {"dir\\name.mp4", false, 0},  // a backslash is part of a Linux name
        {"C:\\videos", false, 0},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(IsAbsolutePath(c.path), c.absolute);
        EXPECT_EQ(FileNameStart(c.path), c.nameStart);
    }
#if defined(_WIN32)
    EXPECT_EQ(JoinPath("C:\\demo", "frames"), "C:\\demo\\frames");
    // No second separator is added when the directory already ends in one.
    EXPECT_EQ(JoinPath("C:\\", "frames"), "C:\\frames");
    EXPECT_TRUE(IsPathSeparator('\\'));
#else
    EXPECT_EQ(JoinPath("/demo", "frames"), "/demo/frames");
    EXPECT_FALSE(IsPathSeparator('\\'));
#endif
    EXPECT_TRUE(IsPathSeparator('/'));
}

}  // namespace
}  // namespace corvale
