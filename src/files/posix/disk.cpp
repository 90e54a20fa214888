// The disk on POSIX systems.
#include "files/disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace corvale {

namespace {

// open(2) flags for an fopen mode, or -1 for a mode fopen refuses.
int OpenFlags(const char* mode) {
    // The `+` may stand anywhere after the first letter, so "rb+" and "r+b" both give O_RDWR. A
    // `b` or `t` has no effect here.
    const bool both = std::strchr(mode, '+') != nullptr;
    switch (mode[0]) {
        case 'r':
            return both ? O_RDWR : O_RDONLY;
        case 'w':
            // O_TRUNC is left out on purpose: OpenRegularFile cuts the file itself, once it knows
            // that the descriptor is a regular file.
            return (both ? O_RDWR : O_WRONLY) | O_CREAT;
        case 'a':
            return (both ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
        default:
            return -1;
    }
}

// ENOTDIR and ENAMETOOLONG count as NotFound because no file can exist under such a path. Errors
// not listed, such as EACCES or EMFILE, become NotReadable.
DiskOpenError OpenErrorOf(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
        case ENAMETOOLONG:
            return DiskOpenError::NotFound;
        case EISDIR:
        case ENXIO:  // a FIFO without a reader, opened for writing
        case ENODEV:
            return DiskOpenError::NotRegularFile;
        default:
            return DiskOpenError::NotReadable;
    }
}

}  // namespace

// `stat` follows symbolic links: a link to a file is a RegularFile and a dangling link is Missing.
// Any other `stat` failure also reads as Missing.
DiskKind KindOf(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return DiskKind::Missing;
    if (S_ISREG(info.st_mode)) return DiskKind::RegularFile;
    return S_ISDIR(info.st_mode) ? DiskKind::Directory : DiskKind::Other;
}

// `lstat` looks at the link itself, so a dangling link exists here although KindOf calls it
// Missing.
bool PathExists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

bool IsPlainFile(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::vector<std::string> DirectoryNames(const std::string& directory) {
    std::vector<std::string> names;
    DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
    if (dir == nullptr) return names;
    // `readdir` gives no particular order, so a caller that needs one must sort. Each name is
    // copied because a later `readdir` may overwrite the entry.
    while (const dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    closedir(dir);
    return names;
}

// O_NONBLOCK keeps open(2) from waiting for the other end of a FIFO; fstat
// then refuses anything that is not a regular file before a byte is read.
// Truncation waits for that check.
std::FILE* OpenRegularFile(const std::string& path, const char* mode, DiskOpenError& why) {
    const int flags = OpenFlags(mode);
    if (flags < 0) {
        why = DiskOpenError::NotReadable;
        return nullptr;
    }
    const int fd = open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        why = OpenErrorOf(errno);
        return nullptr;
    }
    struct stat info;
    // Checking the descriptor rather than the path means the file examined is the very one opened,
    // even if the path is replaced meanwhile.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        why = DiskOpenError::NotRegularFile;
        return nullptr;
    }
    const bool truncates = mode[0] == 'w';
    // Clears only O_NONBLOCK and keeps the other status flags, such as O_APPEND, which mode 'a'
    // relies on.
    if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 ||
        (truncates && ftruncate(fd, 0) != 0)) {
        close(fd);
        why = DiskOpenError::NotReadable;
        return nullptr;
    }
    // On success the stream owns `fd` and `fclose` closes it; on failure the descriptor is still
    // ours to close. `fdopen` never truncates, not even for "w", hence the `ftruncate` above.
    std::FILE* stream = fdopen(fd, mode);
    if (stream == nullptr) {
        close(fd);
        why = DiskOpenError::NotReadable;
    }
    return stream;
}

std::FILE* OpenDiskStream(const std::string& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

int MakeDirectory(const std::string& path) {
    if (mkdir(path.c_str(), 0755) == 0) return 0;
    // Saved at once, because the `stat` inside KindOf may overwrite errno.
    const int error = errno;
    if (error != EEXIST) return error;
    return KindOf(path) == DiskKind::Directory ? 0 : ENOTDIR;
}

int RenameFile(const std::string& from, const std::string& to) {
    return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int RemoveFile(const std::string& path) {
    return unlink(path.c_str()) == 0 ? 0 : errno;
}

bool ReadFileStamp(const std::string& path, FileStamp& stamp) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return false;
    stamp = FileStamp{info.st_mtim.tv_sec, info.st_mtim.tv_nsec, info.st_size};
    return true;
}

std::string CurrentDirectory() {
    std::string path;
    // With a null buffer and size 0, `getcwd` allocates the result itself, so it must be freed
    // here. On failure the path stays empty.
    if (char* directory = getcwd(nullptr, 0)) {
        path = directory;
        std::free(directory);
    }
    return path;
}

bool ChangeDirectory(const std::string& path) {
    return chdir(path.c_str()) == 0;
}

bool IsAbsolutePath(std::string_view path) {
    return !path.empty() && path[0] == '/';
}

bool IsPathSeparator(char c) {
    return c == '/';
}

// "a/b.pak" gives 2 and "b.pak" gives 0. For "a/" the result equals the length, meaning an empty
// name.
size_t FileNameStart(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? 0 : slash + 1;
}

std::string JoinPath(const std::string& directory, const std::string& name) {
    return directory + "/" + name;
}

}  // namespace corvale
