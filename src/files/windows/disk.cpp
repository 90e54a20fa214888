// The disk on Windows: the wide-character calls, so every name a UTF-8 path
// can spell opens.
#include "files/disk.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "files/windows/utf16.h"

namespace corvale {

namespace {

// The C runtime's mode for an fopen mode: always binary, since CR LF and the
// end-of-file byte are the callers' business.
std::wstring BinaryMode(const char* mode) {
    // Drops each `b` and `t` and appends a single `b`: "rt+" becomes "r+b" and "w" becomes "wb".
    std::wstring binary;
    for (const char* c = mode; *c != '\0'; ++c) {
        if (*c != 'b' && *c != 't') binary += static_cast<wchar_t>(*c);
    }
    return binary + L'b';
}

// Folds Windows errors into the errno values the POSIX side returns. OpenRegularFile depends on
// the ENOENT group, which it reports as NotFound; a file locked by another process gives EACCES,
// and codes not listed give EIO.
int ErrnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_FILENAME_EXCED_RANGE:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return EACCES;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS:
            return EEXIST;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        default:
            return EIO;
    }
}

// `data` is filled only on success, so callers must test the result before reading it.
bool Attributes(const std::string& path, WIN32_FILE_ATTRIBUTE_DATA& data) {
    return GetFileAttributesExW(Utf16(path).c_str(), GetFileExInfoStandard, &data) != 0;
}

}  // namespace

DiskKind KindOf(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!Attributes(path, data)) return DiskKind::Missing;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return DiskKind::Directory;
    return (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) ? DiskKind::Other
                                                           : DiskKind::RegularFile;
}

bool PathExists(const std::string& path) {
    return GetFileAttributesW(Utf16(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Symbolic links and junctions carry the reparse-point attribute, so they are not plain, much as
// `lstat` rules them out on POSIX.
bool IsPlainFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(Utf16(path).c_str());
    constexpr DWORD kNotPlain =
        FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT;
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & kNotPlain) == 0;
}

std::vector<std::string> DirectoryNames(const std::string& directory) {
    std::vector<std::string> names;
    std::wstring pattern = Utf16(directory.empty() ? "." : directory);
    // Avoids a doubled separator: `C:\a` and `C:\a\` both end up as `C:\a\*`.
    if (pattern.back() != L'/' && pattern.back() != L'\\') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found;
    // FindExInfoBasic leaves out the short 8.3 names, which are not used here.
    HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return names;
    // The search call above has already filled `found` with the first entry, so the body must run
    // before FindNextFileW replaces it.
    do {
        const std::wstring_view name(found.cFileName);
        if (name != L"." && name != L"..") names.push_back(Utf8(name));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

// Windows opens no FIFO that could block, but a device name (NUL, CON, COM1)
// opens as a file anywhere: the handle's type says what it is before anything
// is read or cut.
std::FILE* OpenRegularFile(const std::string& path, const char* mode, DiskOpenError& why) {
    DWORD access = 0;
    DWORD disposition = 0;
    const bool both = std::strchr(mode, '+') != nullptr;
    switch (mode[0]) {
        case 'r':
            access = GENERIC_READ | (both ? GENERIC_WRITE : 0);
            disposition = OPEN_EXISTING;
            break;
        case 'w':
        case 'a':
            access = GENERIC_WRITE | (both ? GENERIC_READ : 0);
            // OPEN_ALWAYS creates a missing file but leaves an existing one uncut. Mode 'w' cuts
            // it further down, after the type check; CREATE_ALWAYS would empty it too early.
            disposition = OPEN_ALWAYS;
            break;
        default:
            why = DiskOpenError::NotReadable;
            return nullptr;
    }
    // Sharing all three kinds of access lets other handles read, write, rename or delete the file
    // while this one is open.
    HANDLE handle = CreateFileW(Utf16(path).c_str(), access,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // Kept in a variable because KindOf makes further system calls that can change the last
        // error.
        const DWORD error = GetLastError();
        why = ErrnoOf(error) == ENOENT ? DiskOpenError::NotFound : DiskOpenError::NotReadable;
        // A directory refuses to open as a file with "access denied".
        if (error == ERROR_ACCESS_DENIED && KindOf(path) == DiskKind::Directory)
            why = DiskOpenError::NotRegularFile;
        return nullptr;
    }
    // The NUL device, for example, reports FILE_TYPE_CHAR and is refused here.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        why = DiskOpenError::NotRegularFile;
        return nullptr;
    }
    // A new handle's file pointer is at 0, so setting the end of file there empties the file.
    if (mode[0] == 'w' && !SetEndOfFile(handle)) {
        CloseHandle(handle);
        why = DiskOpenError::NotReadable;
        return nullptr;
    }
    int flags = _O_BINARY;
    if (mode[0] == 'r' && !both) flags |= _O_RDONLY;
    // The handle has plain write access, so it is this flag that makes the C runtime move to the
    // end before each write.
    if (mode[0] == 'a') flags |= _O_APPEND;
    // On success the descriptor takes over the handle. Before this point a failure must use
    // CloseHandle, afterwards `_close`; once the stream exists, `fclose` releases everything.
    // Closing both descriptor and handle would be a double close.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
    if (fd < 0) {
        CloseHandle(handle);
        why = DiskOpenError::NotReadable;
        return nullptr;
    }
    std::FILE* stream = _wfdopen(fd, BinaryMode(mode).c_str());
    if (stream == nullptr) {
        _close(fd);
        why = DiskOpenError::NotReadable;
    }
    return stream;
}

// Unlike OpenRegularFile, this does not check what the path names, and the C runtime itself
// truncates for 'w'.
std::FILE* OpenDiskStream(const std::string& path, const char* mode) {
    return _wfopen(Utf16(path).c_str(), BinaryMode(mode).c_str());
}

int MakeDirectory(const std::string& path) {
    if (CreateDirectoryW(Utf16(path).c_str(), nullptr)) return 0;
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS) return ErrnoOf(error);
    // A directory that is already there counts as success; a file of that name gives ENOTDIR.
    return KindOf(path) == DiskKind::Directory ? 0 : ENOTDIR;
}

int RenameFile(const std::string& from, const std::string& to) {
    // An existing target file is replaced, and write-through delays the return until the move has
    // reached the disk. Copying is not allowed by the flags, so a file cannot be moved to another
    // volume.
    if (MoveFileExW(Utf16(from).c_str(), Utf16(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    const int error = ErrnoOf(GetLastError());
    // Windows refuses to replace a directory as it refuses a read-only file.
    return error == EACCES && KindOf(to) == DiskKind::Directory ? EISDIR : error;
}

int RemoveFile(const std::string& path) {
    // DeleteFileW does not remove directories; it fails on them with "access denied", which
    // becomes EACCES.
    return DeleteFileW(Utf16(path).c_str()) ? 0 : ErrnoOf(GetLastError());
}

bool ReadFileStamp(const std::string& path, FileStamp& stamp) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!Attributes(path, data)) return false;
    // 100-nanosecond ticks.
    const uint64_t ticks = (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                           data.ftLastWriteTime.dwLowDateTime;
    // Ten million ticks make a second: 25000003 ticks give 2 seconds and 5000003 * 100 = 500000300
    // nanoseconds. FILETIME counts from 1601, not 1970, so these seconds do not compare with POSIX
    // time stamps.
    stamp.seconds = static_cast<int64_t>(ticks / 10000000);
    stamp.nanoseconds = static_cast<int64_t>(ticks % 10000000) * 100;
    // The size comes in two 32-bit halves: high 1 and low 5 give 4294967301 bytes. The high half
    // is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    stamp.size =
        static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    return true;
}

std::string CurrentDirectory() {
    // With no buffer the call returns the length including the final zero; the second call returns
    // it without. For `C:\a` that is 5, then 4.
    const DWORD length = GetCurrentDirectoryW(0, nullptr);
    if (length == 0) return {};
    std::wstring directory(length, L'\0');
    const DWORD written = GetCurrentDirectoryW(length, directory.data());
    // A value not below `length` means the directory changed to a longer one between the calls and
    // the buffer was not filled.
    if (written == 0 || written >= length) return {};
    directory.resize(written);
    return Utf8(directory);
}

bool ChangeDirectory(const std::string& path) {
    return SetCurrentDirectoryW(Utf16(path).c_str()) != 0;
}

// `C:\x`, `C:x` (relative to the drive's own directory, not to ours),
// `\x` (the drive's root) and `\\server\share\x` do not take the working
// directory in front.
bool IsAbsolutePath(std::string_view path) {
    if (path.empty()) return false;
    if (IsPathSeparator(path[0])) return true;
    return path.size() >= 2 && path[1] == ':';
}

bool IsPathSeparator(char c) {
    return c == '/' || c == '\\';
}

// `C:\a\b.pak` gives 5 and `C:name` gives 2, so cutting there keeps the drive prefix out of the
// name.
size_t FileNameStart(std::string_view path) {
    size_t start = path.find_last_of("/\\");
    start = start == std::string_view::npos ? 0 : start + 1;
    // `C:name`
    if (start == 0 && path.size() >= 2 && path[1] == ':') start = 2;
    return start;
}

std::string JoinPath(const std::string& directory, const std::string& name) {
    // A drive root already ends in a separator: `C:\` and `a` give `C:\a`. An empty directory
    // gives `\a`, which starts at the drive's root.
    if (!directory.empty() && IsPathSeparator(directory.back())) return directory + name;
    return directory + "\\" + name;
}

}  // namespace corvale
