// Where a file system path lives on the disk.
//
// Paths use `\` as separator and may have been written on a system that
// ignores letter case; the disk uses `/` and compares names exactly.
#pragma once

#include <string>
#include <string_view>

namespace corvale {

// `path` with every `\` turned into `/`.
std::string DiskPath(std::string_view path);

// The existing file or directory that `diskPath` names, found component by
// component: an exact name wins, otherwise the first name in byte order that
// equals it ignoring ASCII case. With `keepLast` the last component is taken
// as given (a file about to be created). Components that cannot be found are
// kept as given, so opening the result fails as the original path would.
std::string ResolveDiskPath(std::string_view diskPath, bool keepLast);

// True when `a` and `b` are equal ignoring the case of ASCII letters.
bool EqualIgnoringCase(std::string_view a, std::string_view b);

// The same, with `/` and `\` counting as one separator: two spellings of
// one path.
bool SamePathIgnoringCase(std::string_view a, std::string_view b);

}  // namespace corvale
