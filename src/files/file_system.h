// The virtual file system: one process-wide name space over loose files below
// a search directory and members of ZIP archives registered at start-up.
//
// Paths use `\` as separator and are relative to the search directory. Loose
// files win; archives are consulted only when the loose file cannot be opened
// and only for read-only modes. On Linux `\` becomes `/` for the disk, and a
// loose path that does not exist in its exact letter case is looked up
// case-insensitively, component by component.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvale {

enum VfsFlags : uint32_t {
    VFS_READ = 0x1,     // mode holds 'r'
    VFS_WRITE = 0x2,    // mode holds 'w', 'a' or '+'
    VFS_TEXT = 0x4,     // mode holds 't'
    VFS_MEMORY = 0x100  // an archive member held in memory
};

// Bytes of a whole file as LoadFile returns them.
using FileData = std::vector<uint8_t>;

// A size limit that only the 32-bit sizes of the file system impose.
inline constexpr uint32_t kNoFileSizeLimit = UINT32_MAX;

// Why a file gave nothing: stable codes, one text each (FileErrorText).
enum class FileError {
    None,
    NotFound,            // neither a loose file nor an archive member of that name
    NotRegularFile,      // a directory, FIFO, device or socket
    NotReadable,         // no permission to read it
    TooLarge,            // larger than the caller can use
    MemberBadHeader,     // an archive member whose local header is missing or outside the archive
    MemberBadSizes,      // an archive member whose sizes contradict each other
    MemberBadMethod,     // an archive member compressed other than stored or deflated
    MemberBadPassword,   // an archive member encrypted with a password the player lacks
    MemberBadData,       // an archive member whose deflated data is broken
    MemberBadCrc,        // an archive member whose content fails its CRC-32
    MemberOverlaps,      // an archive member whose data runs into the next member
    ArchiveBudgetSpent,  // the archive has unpacked all it may (kInflateBudgetPerByte)
    OutOfMemory,
    Stopped,  // a stop was requested: nothing more is read
};

const char* FileErrorText(FileError error);

// The last failure of OpenFile or LoadFile.
struct FileProblem {
    FileError error = FileError::None;
    std::string path;     // as searched: the search directory joined to the name
    uint64_t size = 0;    // TooLarge: the size the file or member declares
    uint64_t limit = 0;   // TooLarge: the caller's limit
    std::string archive;  // the archive of the member the reason is about; empty for a loose file
};

// An archive AddArchives could not use, and why.
struct SkippedArchive {
    std::string path;  // as found: the directory joined to the file name
    std::string reason;
};

// The error's text, with the size and the limit for a file too large and the
// archive for a member.
std::string FileFailureReason(const FileProblem& failure);
// "path: " and the reason.
std::string DescribeFileFailure(const FileProblem& failure);

// One open file: a loose file on disk or an archive member in memory. Handles
// are made by FileSystem::OpenFile and destroyed by FileSystem::CloseFile.
class VfsFile {
public:
    ~VfsFile();
    VfsFile(const VfsFile&) = delete;
    VfsFile& operator=(const VfsFile&) = delete;

    // Stores up to `count` bytes; returns how many (0 at the end). Text-mode
    // handles fold CR LF into LF.
    size_t Read(void* dest, size_t count);
    // Reads one line (newline kept, at most capacity - 1 bytes) into `dest`.
    // With `clean` the line goes through CleanLine and empty lines are
    // skipped. Returns `dest`, or null at the end.
    char* ReadLine(char* dest, int capacity, bool clean);
    // Next byte 0..255, or -1 at the end.
    int ReadByte();
    // Four ReadByte results combined little-endian; no end check.
    int32_t ReadInt32();
    // origin 0: from the start, 1: from the current position, 2: from the end.
    // Memory handles clamp the position to 0..size.
    void Seek(long offset, int origin);
    bool AtEnd() const;

    uint32_t Flags() const { return flags_; }
    uint32_t Size() const { return size_; }

private:
    friend class FileSystem;
    VfsFile() = default;

    // Text-mode reading of a loose file, CR LF folded like a memory handle.
    size_t ReadTextStream(uint8_t* out, size_t count);
    // After a CR from a text-mode stream: LF if one follows (consumed).
    int FoldStreamCr();
    // Next byte of a memory handle that is not at its end, folded in text mode.
    int NextMemoryByte();
    // One line into `dest` (zero-terminated); returns the bytes stored.
    size_t ReadRawLine(char* dest, size_t capacity);

    uint32_t flags_ = 0;
    std::FILE* stream_ = nullptr;  // loose file
    FileData data_;                // archive member (VFS_MEMORY)
    uint32_t position_ = 0;        // read position inside data_
    uint32_t size_ = 0;
};

class FileSystem {
public:
    // Shuts down, empties the archive and open-file lists, becomes ready and
    // sets the search directory. Returns 0.
    static int ResetFileSystem(const char* directory);
    // Closes every open handle and archive; the file system is then not ready.
    static void ShutdownFileSystem();
    // At most 299 characters are kept; null empties it.
    static void SetSearchDirectory(const char* directory);
    // Registers every archive named *.`extension` in `directory` (resolved like
    // a path; empty = the working directory), sorted by name, each linked in at
    // the head so the last one is searched first. Archives that cannot be
    // read are skipped and listed in SkippedArchives().
    static void AddArchives(const char* directory, const char* extension, const char* password);
    // Registers the archive at `diskPath` (a path on disk, used as it is) at
    // the head, so it is searched first. False when it is not a regular file
    // or not readable as an archive (then listed in SkippedArchives()).
    static bool AddArchive(const char* diskPath, const char* password);
    // The archives AddArchives skipped since the last reset, in the order met.
    static const std::vector<SkippedArchive>& SkippedArchives();
    // Opens a loose regular file, or else an archive member (read-only
    // modes). A FIFO, device or directory is never opened, so nothing blocks.
    // A file or member larger than `sizeLimit` bytes is refused before any
    // buffer is made. Returns null when nothing usable exists or the file
    // system is not ready; LastFailure() then says why.
    static VfsFile* OpenFile(const char* path, const char* mode,
                             uint32_t sizeLimit = kNoFileSizeLimit);
    // Closes a handle that OpenFile returned; anything else is ignored.
    static void CloseFile(VfsFile* file);
    // The whole file, or nothing. In text mode CR LF is folded, so the result
    // can be shorter than the file. Binary archive members are handed over
    // without a copy.
    static std::optional<FileData> LoadFile(const char* path, const char* mode,
                                            uint32_t sizeLimit = kNoFileSizeLimit);
    // Why the last OpenFile or LoadFile gave nothing (error None after one
    // that succeeded). When several places failed, the first reason other
    // than "not found" is kept: the loose file's before any member's. Once a
    // stop is requested (files/stop_request.h) nothing more opens: Stopped.
    static const FileProblem& LastFailure();
    // The archive the last file opened came from; empty for a loose file.
    static const std::string& LastArchive();
    // The last file opened, as searched (the search directory joined to its name).
    static const std::string& LastOpenedPath();
    // Counts the failures recorded so far, so that a caller can tell whether
    // a piece of work met one.
    static uint32_t FailureCount();
    // The last failure recorded, which (unlike LastFailure) a later success
    // does not clear: what a piece of work that met failures met last.
    static const FileProblem& LastRecordedFailure();

    static bool IsReady();
    static const char* SearchDirectory();
    // The names of every archive's members, `/` turned into `\`, in the
    // order OpenFile searches them.
    static std::vector<std::string> ArchiveMemberNames();

private:
    // OpenFile's search; `failure` gathers why nothing was found.
    static VfsFile* Open(const char* path, const char* mode, uint32_t sizeLimit,
                         FileProblem& failure);
};

// The archives in `directory` (a disk path; empty for the working directory)
// that the player reads, as paths, in the order it searches them: *.pak, then
// *.dat, then *.zip (the extension in any case), among one kind the name that
// sorts last first. Only regular files are listed.
std::vector<std::string> ArchivesInSearchOrder(const std::string& directory);

// Closes the handle when it goes out of scope.
struct VfsFileCloser {
    void operator()(VfsFile* file) const { FileSystem::CloseFile(file); }
};
using VfsFilePtr = std::unique_ptr<VfsFile, VfsFileCloser>;

}  // namespace corvale
