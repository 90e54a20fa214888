// The virtual file system: path resolution, loose files, archive lookup and
// the reading operations of open handles.
#include "files/file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <list>
#include <string>

#include "files/disk.h"
#include "files/disk_path.h"
#include "files/stop_request.h"
#include "files/zip_archive.h"
#include "tokens/tokens.h"

namespace corvale {

namespace {

// Opens files by name, first as loose files on the disk and then, for read-only modes, as members
// unpacked from registered archives. OpenFile wraps Open and records each failure; Open builds the
// full path, tries the disk, searches the archives and puts the handle into a list in one
// process-wide state. A handle reads from either a stdio stream or a memory buffer, and the
// VfsFile methods branch on which it has. The state owns the handles, so a pointer from OpenFile
// is valid until CloseFile, ShutdownFileSystem or ResetFileSystem destroys it. The state is used
// without a lock.
constexpr size_t kSearchDirectoryMax = 299;
constexpr size_t kFullPathLimit = 1000;

// `ready` starts out true, so files can be opened before the first ResetFileSystem. `lastFailure`
// is cleared at the start of each OpenFile, while `lastRecordedFailure` and `failureCount` outlast
// later successes and a reset.
struct FileSystemState {
    bool ready = true;
    std::string searchDirectory;
    std::list<std::unique_ptr<ZipArchive>> archives;  // the head is searched first
    std::list<std::unique_ptr<VfsFile>> openFiles;    // newest first
    FileProblem lastFailure;
    FileProblem lastRecordedFailure;
    uint32_t failureCount = 0;
    std::string lastArchive;
    std::string lastOpenedPath;
    std::vector<SkippedArchive> skippedArchives;
};

// Never destroyed, so handles closed from other static destructors still
// find a valid list.
FileSystemState& State() {
    static auto* state = new FileSystemState();
    return *state;
}

// Open lets an archive member stand in only for flags with VFS_READ and without VFS_WRITE: "rb"
// and "rt" qualify, "r+" does not because `+` sets VFS_WRITE.
uint32_t ModeFlags(const char* mode) {
    uint32_t flags = 0;
    if (std::strchr(mode, 'r') != nullptr) flags |= VFS_READ;
    if (std::strpbrk(mode, "wa+") != nullptr) flags |= VFS_WRITE;
    if (std::strchr(mode, 't') != nullptr) flags |= VFS_TEXT;
    return flags;
}

// The search directory joined to `path`, unless the path is absolute (a
// leading `\` or a drive `:`). Empty when the result is too long.
std::string FullPath(const char* path) {
    const std::string& directory = State().searchDirectory;
    std::string full;
    // With the search directory `C:\game`, `maps\a.txt` becomes `C:\game\maps\a.txt`. The colon
    // counts wherever it stands in the path.
    if (!directory.empty() && path[0] != '\\' && std::strchr(path, ':') == nullptr) {
        full = directory + '\\' + path;
    } else {
        full = path;
    }
    // 999 bytes is the longest result that passes. Open and AddArchives take the empty string as
    // the sign to give up.
    if (full.size() >= kFullPathLimit) full.clear();
    return full;
}

// The reason kept for one lookup: the first one that says more than "not
// found", with the archive when it is a member's.
void Note(FileProblem& failure, FileError error, const std::string& archive = {}) {
    // A loose file's NotFound gives way to a member's MemberBadCrc, but a loose file's NotReadable
    // stays, whatever the archives report afterwards.
    if (failure.error != FileError::None && failure.error != FileError::NotFound) return;
    failure.error = error;
    failure.archive = archive;
}

// Follows the same precedence as Note and also keeps both numbers, which FileFailureReason prints.
void NoteTooLarge(FileProblem& failure, uint64_t size, uint64_t limit,
                  const std::string& archive = {}) {
    if (failure.error != FileError::None && failure.error != FileError::NotFound) return;
    failure.error = FileError::TooLarge;
    failure.size = size;
    failure.limit = limit;
    failure.archive = archive;
}

// Opens `disk` only if it is a regular file.
StreamPtr OpenRegular(const std::string& disk, const char* mode, FileError& why) {
    DiskOpenError error = DiskOpenError::None;
    StreamPtr stream(OpenRegularFile(disk, mode, error));
    switch (error) {
        case DiskOpenError::None:
            break;
        case DiskOpenError::NotFound:
            why = FileError::NotFound;
            break;
        case DiskOpenError::NotRegularFile:
            why = FileError::NotRegularFile;
            break;
        case DiskOpenError::NotReadable:
            why = FileError::NotReadable;
            break;
    }
    return stream;
}

// Opens a loose regular file; write modes may create the last component.
StreamPtr OpenLoose(const std::string& fullPath, const char* mode, FileError& why) {
    const std::string disk = DiskPath(fullPath);
    StreamPtr stream = OpenRegular(disk, mode, why);
    if (!stream && why == FileError::NotFound) {
        // `+` is left out on purpose of the test: "r+" needs an existing file, so its last
        // component is looked up ignoring case too. With "w" or "a" only the directories are
        // matched and the file name stays as the caller spelled it.
        const bool creates = std::strpbrk(mode, "wa") != nullptr;
        const std::string resolved = ResolveDiskPath(disk, creates);
        // An unchanged path would only fail again the same way.
        if (resolved != disk) stream = OpenRegular(resolved, mode, why);
    }
    return stream;
}

// Length of an open loose file, or -1 when it cannot be measured.
int64_t MeasureStream(std::FILE* stream) {
    const off_t position = ftello(stream);
    if (position < 0 || fseeko(stream, 0, SEEK_END) != 0) return -1;
    const off_t size = ftello(stream);
    // The caller reads on from where the stream stood, so a position that cannot be restored
    // counts as a failed measurement.
    if (fseeko(stream, position, SEEK_SET) != 0) return -1;
    return size;
}

// The first member named `fullPath` that fits `sizeLimit` and extracts,
// searching the archives from the head of the list; `archiveName` is where it
// came from.
bool ExtractMember(const std::string& fullPath, uint32_t sizeLimit, FileData& data,
                   FileProblem& failure, std::string& archiveName) {
    const int length = static_cast<int>(fullPath.size());
    for (const auto& archive : State().archives) {
        // The search goes on after a member that is too large or fails to extract, so a later
        // member of the same name, in this archive or one further down the list, can still serve
        // the request.
        for (int i = 0; i < archive->EntryCount(); ++i) {
            if (!archive->NameMatches(i, fullPath.c_str(), length)) continue;
            const int64_t size = archive->EntrySize(i);
            // Checked before extraction, so a member over the limit is never unpacked.
            if (size > sizeLimit) {
                NoteTooLarge(failure, static_cast<uint64_t>(size), sizeLimit, archive->Name());
                continue;
            }
            if (archive->ExtractEntry(i, data) == 0) {
                archiveName = archive->Name();
                return true;
            }
            Note(failure, archive->ExtractError(), archive->Name());
            // A stop request ends the whole search; other errors only rule out this one member.
            if (archive->ExtractError() == FileError::Stopped) return false;
        }
    }
    return false;
}

// `extension` comes without its dot. For "a.pak" and "pak" the dot is expected at 5 - 3 - 1 = 1.
// The length test keeps that subtraction from wrapping below zero for names such as "pak".
bool EndsWithExtension(std::string_view name, std::string_view extension) {
    if (name.size() < extension.size() + 1) return false;
    const size_t dot = name.size() - extension.size() - 1;
    return name[dot] == '.' && EqualIgnoringCase(name.substr(dot + 1), extension);
}

// Regular files in `directory` (a disk path, empty for the working
// directory) with the extension, in byte order of their names.
std::vector<std::string> ListArchives(const std::string& directory, std::string_view extension) {
    std::vector<std::string> names;
    for (std::string& name : DirectoryNames(directory)) {
        if (EndsWithExtension(name, extension)) names.push_back(std::move(name));
    }
    // The disk may list names in any order; sorting makes the archive precedence the same on every
    // run.
    std::sort(names.begin(), names.end());
    return names;
}

std::string JoinDisk(const std::string& directory, const std::string& name) {
    // An empty directory means the working directory; putting `/` before the name would point at
    // the root instead.
    if (directory.empty()) return name;
    return directory.back() == '/' ? directory + name : directory + '/' + name;
}

}  // namespace

// Names are walked backwards because AddArchive puts each new archive at the head of the list, so
// the last one added is searched first. With a.pak, b.pak and c.dat the result is b.pak, a.pak,
// c.dat, the order reached by calling AddArchives for "zip", then "dat", then "pak".
std::vector<std::string> ArchivesInSearchOrder(const std::string& directory) {
    std::vector<std::string> paths;
    for (const char* extension : {"pak", "dat", "zip"}) {
        const std::vector<std::string> names = ListArchives(directory, extension);
        for (auto name = names.rbegin(); name != names.rend(); ++name) {
            const std::string path = JoinDisk(directory, *name);
            // ListArchives looks at names only, so a directory called x.pak is dropped here.
            if (KindOf(path) == DiskKind::RegularFile) paths.push_back(path);
        }
    }
    return paths;
}

// --- Failures ---------------------------------------------------------------

const char* FileErrorText(FileError error) {
    switch (error) {
        case FileError::None:
            return "no error";
        case FileError::NotFound:
            return "not found";
        case FileError::NotRegularFile:
            return "not a regular file";
        case FileError::NotReadable:
            return "not readable (permission denied)";
        case FileError::TooLarge:
            return "too large";
        case FileError::MemberBadHeader:
            return "archive member damaged: its header is missing or lies outside the archive";
        case FileError::MemberBadSizes:
            return "archive member damaged: its sizes disagree";
        case FileError::MemberBadMethod:
            return "archive member compressed with a method other than stored or deflated";
        case FileError::MemberBadPassword:
            return "archive member encrypted with a password the player does not have";
        case FileError::MemberBadData:
            return "archive member damaged: its deflated data is broken";
        case FileError::MemberBadCrc:
            return "archive member damaged: CRC-32 mismatch";
        case FileError::MemberOverlaps:
            return "archive member damaged: its data runs into the next member";
        case FileError::ArchiveBudgetSpent:
            return "not unpacked: the archive has unpacked all it may (4128 times its own size, "
                   "at least 256 MiB)";
        case FileError::OutOfMemory:
            return "not enough memory";
        case FileError::Stopped:
            return "not read: the player is stopping";
    }
    return "unknown file error";
}

// A size failure reads like "too large (5000 bytes, limit 4096 bytes, in data.pak)", others like
// "archive member damaged: CRC-32 mismatch (in data.pak)". Without an archive the "in" part
// disappears.
std::string FileFailureReason(const FileProblem& failure) {
    std::string text = FileErrorText(failure.error);
    const std::string in = failure.archive.empty() ? "" : "in " + failure.archive;
    if (failure.error == FileError::TooLarge) {
        text += " (" + std::to_string(failure.size) + " bytes, limit " +
                std::to_string(failure.limit) + " bytes" + (in.empty() ? "" : ", " + in) + ")";
    } else if (!in.empty()) {
        text += " (" + in + ")";
    }
    return text;
}

// The path is the full one once Open has built it, otherwise the one the caller passed.
std::string DescribeFileFailure(const FileProblem& failure) {
    return failure.path + ": " + FileFailureReason(failure);
}

// --- FileSystem -------------------------------------------------------------

int FileSystem::ResetFileSystem(const char* directory) {
    ShutdownFileSystem();
    FileSystemState& state = State();
    // ShutdownFileSystem returns early when the system is already down, yet AddArchive works
    // without asking for `ready`. Clearing again drops archives added in between.
    state.openFiles.clear();
    state.archives.clear();
    state.skippedArchives.clear();
    state.ready = true;
    SetSearchDirectory(directory);
    return 0;
}

// Destroys the open handles and closes their streams, so pointers still held by callers dangle.
// CloseFile does nothing from here on, and OpenFile fails until ResetFileSystem sets `ready`
// again.
void FileSystem::ShutdownFileSystem() {
    FileSystemState& state = State();
    if (!state.ready) return;
    state.openFiles.clear();
    state.archives.clear();
    state.ready = false;
}

void FileSystem::SetSearchDirectory(const char* directory) {
    std::string& target = State().searchDirectory;
    if (directory == nullptr) {
        target.clear();
    } else {
        // Keeps at most 299 bytes. strnlen stops there too, so a longer string is cut instead of
        // refused.
        target.assign(directory, strnlen(directory, kSearchDirectoryMax));
    }
}

// Adds the archives in byte order of their names, each at the head of the list: after a.pak and
// b.pak, b.pak is searched first. An exception ends the loop silently, and the archives added
// before it stay registered.
void FileSystem::AddArchives(const char* directory, const char* extension, const char* password) {
    if (extension == nullptr) return;
    try {
        const std::string resolved = FullPath(directory != nullptr ? directory : "");
        // FullPath gives an empty string both for a path that is too long and when neither
        // directory is set. Only the first is an error; the second means the working directory.
        if (resolved.empty() && directory != nullptr && directory[0] != '\0') return;
        const std::string disk = resolved.empty() ? "" : ResolveDiskPath(DiskPath(resolved), false);
        for (const std::string& name : ListArchives(disk, extension))
            AddArchive(JoinDisk(disk, name).c_str(), password);
    } catch (...) {
    }
}

bool FileSystem::AddArchive(const char* diskPath, const char* password) {
    if (diskPath == nullptr) return false;
    try {
        // Something that is not a regular file is turned down without an entry in
        // `skippedArchives`; files that exist but cannot be opened or parsed do get one.
        if (KindOf(diskPath) != DiskKind::RegularFile) return false;
        StreamPtr stream(OpenDiskStream(diskPath, "rb"));
        if (!stream) {
            State().skippedArchives.push_back({diskPath, std::strerror(errno)});
            return false;
        }
        auto archive = std::make_unique<ZipArchive>();
        if (archive->ReadDirectory(std::move(stream), password, diskPath) != 0) {
            State().skippedArchives.push_back(
                {diskPath, ZipDirectoryErrorText(archive->DirectoryError())});
            return false;
        }
        // Registered only after its directory was read successfully, and ahead of the earlier
        // archives, so its members hide members of the same name in those.
        State().archives.push_front(std::move(archive));
        return true;
    } catch (...) {
        return false;
    }
}

const std::vector<SkippedArchive>& FileSystem::SkippedArchives() {
    return State().skippedArchives;
}

// Returns a handle owned by the state, or null with the reason recorded. NotFound is the reason to
// start with, so it is also what a null or empty path, a null mode or a system that was shut down
// reports.
VfsFile* FileSystem::OpenFile(const char* path, const char* mode, uint32_t sizeLimit) {
    FileSystemState& state = State();
    state.lastFailure = FileProblem{};
    FileProblem failure{FileError::NotFound, path != nullptr ? path : "", 0, 0, {}};
    VfsFile* opened = nullptr;
    if (StopRequested() != 0) {
        failure.error = FileError::Stopped;
    } else if (state.ready && path != nullptr && path[0] != '\0' && mode != nullptr) {
        try {
            opened = Open(path, mode, sizeLimit, failure);
        } catch (...) {
            // Whatever exception Open throws is reported as lack of memory; `failure.path` may
            // already hold the full path by then.
            failure.error = FileError::OutOfMemory;
        }
    }
    if (opened == nullptr) {
        // The copy has to come before the move on the next line, which empties `failure`.
        state.lastFailure = failure;
        state.lastRecordedFailure = std::move(failure);
        // Comparing this count before and after some work shows that an open failed, even if a
        // later success has cleared `lastFailure`.
        ++state.failureCount;
    }
    return opened;
}

// A loose file comes first, but only if it can be measured and fits `sizeLimit`. With a limit of
// 1000, a loose file of 1200 bytes is noted as too large and an 800-byte member of the same name
// is opened instead; the note matters only if no member works out either.
VfsFile* FileSystem::Open(const char* path, const char* mode, uint32_t sizeLimit,
                          FileProblem& failure) {
    FileSystemState& state = State();
    const std::string fullPath = FullPath(path);
    if (fullPath.empty()) return nullptr;
    failure.path = fullPath;
    const uint32_t flags = ModeFlags(mode);
    std::unique_ptr<VfsFile> file(new VfsFile());

    FileError looseError = FileError::None;
    StreamPtr stream = OpenLoose(fullPath, mode, looseError);
    // A loose file the caller cannot use (sizes past 4 GiB - 1 included)
    // counts as one that cannot be opened: an archive member may stand in.
    const int64_t size = stream ? MeasureStream(stream.get()) : -1;
    if (!stream) {
        Note(failure, looseError);
    } else if (size < 0) {
        Note(failure, FileError::NotReadable);
    } else if (size > sizeLimit) {
        NoteTooLarge(failure, static_cast<uint64_t>(size), sizeLimit);
    }
    std::string archive;
    // A size of -1 stands for both a missing stream and one that could not be measured, so the
    // lower bound covers the two cases.
    if (size >= 0 && size <= sizeLimit) {
        file->flags_ = flags;
        // From here the VfsFile destructor closes the stream, also when a later step throws.
        file->stream_ = stream.release();
        file->size_ = static_cast<uint32_t>(size);
    } else {
        stream.reset();
        // Archives are read-only.
        if ((flags & VFS_READ) == 0 || (flags & VFS_WRITE) != 0) return nullptr;
        if (!ExtractMember(fullPath, sizeLimit, file->data_, failure, archive)) return nullptr;
        file->flags_ = VFS_MEMORY | VFS_READ | (flags & VFS_TEXT);
        file->size_ = static_cast<uint32_t>(file->data_.size());
    }
    // Empty for a loose file. The early returns above leave LastArchive and LastOpenedPath
    // describing the last successful open.
    state.lastArchive = std::move(archive);
    state.lastOpenedPath = fullPath;
    state.openFiles.push_front(std::move(file));
    return state.openFiles.front().get();
}

void FileSystem::CloseFile(VfsFile* file) {
    FileSystemState& state = State();
    if (!state.ready || file == nullptr) return;
    // Only the pointer value is compared: anything not in the list may be
    // stale and is never touched.
    auto it =
        std::find_if(state.openFiles.begin(), state.openFiles.end(),
                     [file](const std::unique_ptr<VfsFile>& open) { return open.get() == file; });
    // The order of the tests matters: `file` may be dereferenced only after it was found in the
    // list.
    if (it == state.openFiles.end() || file->flags_ == 0) return;
    state.openFiles.erase(it);
}

std::optional<FileData> FileSystem::LoadFile(const char* path, const char* mode,
                                             uint32_t sizeLimit) {
    VfsFilePtr file(OpenFile(path, mode, sizeLimit));
    if (!file) return std::nullopt;
    try {
        // A binary member already sits complete in memory, so its buffer is handed over without a
        // copy. The handle is not read again afterwards.
        if ((file->flags_ & VFS_MEMORY) != 0 && (file->flags_ & VFS_TEXT) == 0) {
            return std::move(file->data_);
        }
        // The stored size is an upper bound, since text mode only shrinks the data: "a\r\nb" takes
        // 4 bytes and yields 3. The resize cuts the buffer to what Read delivered.
        FileData data(file->size_);
        data.resize(file->Read(data.data(), data.size()));
        return data;
    } catch (...) {
        FileSystemState& state = State();
        // OpenFile succeeded and cleared `lastFailure`, so a failure while reading has to be
        // recorded here in the same three places.
        state.lastFailure = FileProblem{FileError::OutOfMemory, path, 0, 0, {}};
        state.lastRecordedFailure = state.lastFailure;
        ++state.failureCount;
        return std::nullopt;
    }
}

const FileProblem& FileSystem::LastFailure() {
    return State().lastFailure;
}

const std::string& FileSystem::LastArchive() {
    return State().lastArchive;
}

const std::string& FileSystem::LastOpenedPath() {
    return State().lastOpenedPath;
}

uint32_t FileSystem::FailureCount() {
    return State().failureCount;
}

const FileProblem& FileSystem::LastRecordedFailure() {
    return State().lastRecordedFailure;
}

bool FileSystem::IsReady() {
    return State().ready;
}

const char* FileSystem::SearchDirectory() {
    return State().searchDirectory.c_str();
}

// Lists the members in search order, with duplicates kept: of several equal names the first is the
// one OpenFile tries first.
std::vector<std::string> FileSystem::ArchiveMemberNames() {
    std::vector<std::string> names;
    for (const auto& archive : State().archives) {
        for (int i = 0; i < archive->EntryCount(); ++i) names.emplace_back(archive->EntryName(i));
    }
    return names;
}

// --- VfsFile ----------------------------------------------------------------

VfsFile::~VfsFile() {
    if (stream_ != nullptr) std::fclose(stream_);
}

// Returns the number of bytes stored, which in text mode can be smaller than the number consumed.
// Streams go through stdio; members are copied out of `data_` from `position_` on.
size_t VfsFile::Read(void* dest, size_t count) {
    if (flags_ == 0 || dest == nullptr || count == 0 || AtEnd()) return 0;
    auto* out = static_cast<uint8_t*>(dest);
    if (stream_ != nullptr) {
        if ((flags_ & VFS_TEXT) != 0) return ReadTextStream(out, count);
        return std::fread(out, 1, count, stream_);
    }
    if ((flags_ & VFS_TEXT) == 0) {
        const size_t n = std::min<size_t>(count, size_ - position_);
        std::memcpy(out, data_.data() + position_, n);
        position_ += static_cast<uint32_t>(n);
        return n;
    }
    size_t stored = 0;
    // Copies stretches without a CR in one go and leaves each CR to NextMemoryByte. With
    // "ab\r\ncd" and a count of 4, the first round stores "ab" and the folded newline, the second
    // stores "c".
    while (stored < count && position_ < size_) {
        const size_t run = std::min<size_t>(count - stored, size_ - position_);
        const uint8_t* src = data_.data() + position_;
        const auto* cr = static_cast<const uint8_t*>(std::memchr(src, '\r', run));
        const size_t plain = cr != nullptr ? static_cast<size_t>(cr - src) : run;
        std::memcpy(out + stored, src, plain);
        stored += plain;
        position_ += static_cast<uint32_t>(plain);
        // There is room for this byte: a CR inside the run means `plain` is smaller than `run`,
        // which never exceeds the space left.
        if (cr != nullptr) out[stored++] = static_cast<uint8_t>(NextMemoryByte());
    }
    return stored;
}

// Folds CR LF within the caller's buffer and reads again to fill the gap. For "a\r\nbc" and a
// count of 4, the first fread gets 4 bytes that shrink to 3, and the second round fetches the "c".
size_t VfsFile::ReadTextStream(uint8_t* out, size_t count) {
    size_t stored = 0;
    while (stored < count) {
        const size_t wanted = count - stored;
        uint8_t* chunk = out + stored;
        const size_t got = std::fread(chunk, 1, wanted, stream_);
        size_t kept = 0;
        for (size_t i = 0; i < got; ++i) {
            uint8_t c = chunk[i];
            if (c == '\r' && i + 1 < got) {
                if (chunk[i + 1] == '\n') {
                    c = '\n';
                    ++i;
                }
            } else if (c == '\r' && got == wanted) {
                // The chunk ends on a CR and the file may go on: look at
                // the next byte.
                c = static_cast<uint8_t>(FoldStreamCr());
            }
            // Writing in place works because `kept` never overtakes `i`.
            chunk[kept++] = c;
        }
        stored += kept;
        // A short read means the end of the file or an error; a further round could add nothing.
        if (got < wanted) break;
    }
    return stored;
}

// Call it right after a CR was read. It consumes a following LF and returns '\n' for the pair; any
// other byte stays unread for the next call.
int VfsFile::FoldStreamCr() {
    const int next = std::getc(stream_);
    if (next == '\n') return '\n';
    // The CR is a byte of its own: the end of the file has not been read
    // yet as far as the caller is concerned.
    if (next == EOF) {
        std::clearerr(stream_);
    } else {
        // stdio guarantees one byte of pushback, which is all this needs.
        std::ungetc(next, stream_);
    }
    return '\r';
}

// The caller must make sure that `position_` is below `size_`. A CR as the very last byte stays a
// CR, because the bound is tested before the next byte is looked at.
int VfsFile::NextMemoryByte() {
    uint8_t c = data_[position_++];
    if (c == '\r' && (flags_ & VFS_TEXT) != 0 && position_ < size_ && data_[position_] == '\n') {
        ++position_;
        c = '\n';
    }
    return c;
}

// Without `clean` it returns the next raw line, newline included. With `clean` it keeps reading
// until CleanLine leaves something, so blank results are skipped, and null means that no such line
// is left.
char* VfsFile::ReadLine(char* dest, int capacity, bool clean) {
    if (flags_ == 0 || dest == nullptr || capacity < 1) return nullptr;
    dest[0] = '\0';
    for (;;) {
        if (AtEnd()) return nullptr;
        const size_t stored = ReadRawLine(dest, static_cast<size_t>(capacity));
        if (!clean) return dest;
        // A read that stores nothing would be repeated forever.
        if (stored == 0) return nullptr;
        CleanLine(dest, dest);
        if (dest[0] != '\0') return dest;
    }
}

// Returns the length stored. A line longer than the buffer comes in pieces: with a capacity of 5,
// "abcdef\n" gives "abcd" and then "ef\n". Text streams and members go byte by byte through
// ReadByte, which folds CR LF.
size_t VfsFile::ReadRawLine(char* dest, size_t capacity) {
    if (stream_ != nullptr && (flags_ & VFS_TEXT) == 0) {
        if (std::fgets(dest, static_cast<int>(std::min<size_t>(capacity, INT32_MAX)), stream_) ==
            nullptr) {
            dest[0] = '\0';
            return 0;
        }
        return std::strlen(dest);
    }
    size_t stored = 0;
    // One byte is kept back for the terminator, so a capacity of 1 reads nothing and gives an
    // empty string.
    while (stored + 1 < capacity) {
        const int c = ReadByte();
        if (c < 0) break;
        dest[stored++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    dest[stored] = '\0';
    return stored;
}

// Gives 0 to 255, or -1 at the end; a byte 0xFF comes back as 255 and stays distinct from the end.
int VfsFile::ReadByte() {
    if (flags_ == 0) return -1;
    if (stream_ != nullptr) {
        const int c = std::getc(stream_);
        if (c == '\r' && (flags_ & VFS_TEXT) != 0) return FoldStreamCr();
        return c == EOF ? -1 : c;
    }
    if (position_ >= size_) return -1;
    return NextMemoryByte();
}

int32_t VfsFile::ReadInt32() {
    if (flags_ == 0) return -1;
    // Bytes past the end read as -1 and take part like the others.
    uint32_t value = 0;
    // The lowest byte comes first: 78 56 34 12 gives 0x12345678. The bytes are added, not ORed, so
    // a missing byte borrows from the others: a single 05 before the end gives 5 - 256 - 65536 -
    // 16777216 = -16843003.
    for (int shift = 0; shift < 32; shift += 8) value += static_cast<uint32_t>(ReadByte()) << shift;
    return static_cast<int32_t>(value);
}

void VfsFile::Seek(long offset, int origin) {
    if (flags_ == 0) return;
    if (stream_ != nullptr) {
        // A successful fseek also clears the end-of-file mark, so AtEnd turns false again.
        std::fseek(stream_, offset, origin);
        return;
    }
    int64_t base = 0;
    if (origin == SEEK_CUR) {
        base = position_;
    } else if (origin == SEEK_END) {
        base = size_;
    } else if (origin != SEEK_SET) {
        return;
    }
    // Any offset beyond 4 GiB either way clamps the same; keep the sum in range.
    constexpr int64_t kReach = int64_t{1} << 40;
    // With 100 bytes and SEEK_END, an offset of -10 lands on 90, while +10 is clamped from 110 to
    // 100. Positions count stored bytes, so in text mode a CR LF pair still takes two.
    const int64_t target = base + std::clamp<int64_t>(offset, -kReach, kReach);
    position_ = static_cast<uint32_t>(std::clamp<int64_t>(target, 0, size_));
}

// The two kinds differ: a member is at its end as soon as the last byte was taken, a stream only
// after a read has run into the end.
bool VfsFile::AtEnd() const {
    if (flags_ == 0) return true;
    if (stream_ != nullptr) return std::feof(stream_) != 0;
    return position_ >= size_;
}

}  // namespace corvale
