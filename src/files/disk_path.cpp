// Disk paths: separator mapping and the case-insensitive lookup of names.
#include "files/disk_path.h"

#include "files/disk.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace corvale {

namespace {

// Compares names and paths without regard to ASCII letter case and finds the spelling a path has
// on the disk. ResolveDiskPath tries the path as given, then rebuilds it component by component,
// listing a directory only where the exact name does not exist. It splits at `/` alone, so a path
// with `\` has to go through DiskPath first. Bytes outside A-Z compare exactly, whatever the
// locale.
unsigned char LowerAscii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

std::string Join(const std::string& directory, std::string_view name) {
    std::string joined = directory;
    if (!joined.empty() && joined.back() != '/') joined += '/';
    joined += name;
    return joined;
}

// The name in `directory` equal to `name` ignoring case; several candidates
// are possible on a case-sensitive disk, and byte order makes the choice
// the same on every run.
std::optional<std::string> FindIgnoringCase(const std::string& directory, std::string_view name) {
    std::optional<std::string> best;
    for (const std::string& candidate : DirectoryNames(directory)) {
        if (!EqualIgnoringCase(candidate, name)) continue;
        // With `Data` and `data` both present, `Data` wins: 'D' (0x44) sorts before 'd' (0x64).
        if (!best || candidate < *best) best = candidate;
    }
    return best;
}

}  // namespace

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(static_cast<unsigned char>(a[i])) !=
            LowerAscii(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

bool SamePathIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    const auto fold = [](char c) {
        return c == '/' ? static_cast<unsigned char>('\\')
                        : LowerAscii(static_cast<unsigned char>(c));
    };
    for (size_t i = 0; i < a.size(); ++i) {
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

std::string DiskPath(std::string_view path) {
    std::string disk(path);
    std::replace(disk.begin(), disk.end(), '\\', '/');
    return disk;
}

std::string ResolveDiskPath(std::string_view diskPath, bool keepLast) {
    std::string whole(diskPath);
    if (!keepLast && PathExists(whole)) return whole;

    std::vector<std::string_view> parts;
    // Empty components are dropped, so "/a//b/" gives "a" and "b"; the outer slashes are put back
    // separately, before and after the rebuilding loop.
    for (size_t start = 0; start <= diskPath.size();) {
        size_t end = diskPath.find('/', start);
        if (end == std::string_view::npos) end = diskPath.size();
        if (end > start) parts.push_back(diskPath.substr(start, end - start));
        start = end + 1;
    }
    std::string resolved = (!diskPath.empty() && diskPath.front() == '/') ? "/" : "";
    bool found = true;
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string exact = Join(resolved, parts[i]);
        // After one component is missing nothing below it can exist, so the rest is appended
        // unchecked. For "maps/Town" on a disk holding "Maps/town", "maps" becomes "Maps", then
        // "Maps/Town" becomes "Maps/town".
        if (!found || (keepLast && i + 1 == parts.size()) || PathExists(exact)) {
            resolved = std::move(exact);
            continue;
        }
        std::optional<std::string> match = FindIgnoringCase(resolved, parts[i]);
        found = match.has_value();
        resolved = found ? Join(resolved, *match) : std::move(exact);
    }
    if (!diskPath.empty() && diskPath.back() == '/' && !resolved.empty() && resolved.back() != '/')
        resolved += '/';
    return resolved;
}

}  // namespace corvale
