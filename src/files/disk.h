// The disk as the player uses it, the same on every platform: what a path
// names, the names in a directory, opening, replacing and removing files, and
// the shape of a path. Each platform has its own implementation
// (files/posix/, files/windows/); paths are UTF-8 and may use `/` everywhere.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace corvale {

enum class DiskKind { Missing, RegularFile, Directory, Other };

// What `path` names, following symbolic links.
DiskKind KindOf(const std::string& path);
// True when `path` names anything, a dangling symbolic link included.
bool PathExists(const std::string& path);
// True when `path` itself is a regular file: not a symbolic link (whatever
// it leads to), a directory or a device.
bool IsPlainFile(const std::string& path);
// The names in `directory` ("" for the working directory) in the order the
// disk gives them, without "." and ".."; empty when it cannot be read.
std::vector<std::string> DirectoryNames(const std::string& directory);

// Why OpenRegularFile gave nothing.
enum class DiskOpenError { None, NotFound, NotRegularFile, NotReadable };
// Opens `path` with an fopen `mode` ('r', 'w' or 'a', '+', 'b' and 't'
// allowed) only when it is a regular file: a FIFO or a device is refused
// before a byte is read or anything is cut. The stream is binary whatever
// the mode says (text is the caller's business).
std::FILE* OpenRegularFile(const std::string& path, const char* mode, DiskOpenError& why);
// fopen for the platform's paths; binary whatever the mode says.
std::FILE* OpenDiskStream(const std::string& path, const char* mode);

// Makes the directory `path` (its parent must exist); 0 when it is there,
// or errno (ENOTDIR when something other than a directory stands there).
int MakeDirectory(const std::string& path);
// Renames `from` to `to`, replacing a file of that name; 0 or errno.
int RenameFile(const std::string& from, const std::string& to);
// Deletes the file `path`; 0 or errno.
int RemoveFile(const std::string& path);

// When a file last changed and its size: a change of either means new content.
struct FileStamp {
    int64_t seconds = 0;
    int64_t nanoseconds = 0;
    int64_t size = -1;
    bool operator==(const FileStamp&) const = default;
};
// The stamp of `path`; false when it cannot be read.
bool ReadFileStamp(const std::string& path, FileStamp& stamp);

// The process's working directory; empty when it cannot be told.
std::string CurrentDirectory();
// Makes `path` the working directory; false when it cannot.
bool ChangeDirectory(const std::string& path);

// True when `path` does not depend on the working directory.
bool IsAbsolutePath(std::string_view path);
// True for the characters that separate the components of a disk path.
bool IsPathSeparator(char c);
// Where the last component of `path` starts.
size_t FileNameStart(std::string_view path);
// `name` below `directory`, joined by the platform's separator.
std::string JoinPath(const std::string& directory, const std::string& name);

}  // namespace corvale
