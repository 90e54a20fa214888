// The player's strings are UTF-8; Windows' own calls take UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace corvale {

// `text` (UTF-8) as UTF-16; invalid bytes become U+FFFD.
std::wstring Utf16(std::string_view text);
// `text` (UTF-16) as UTF-8.
std::string Utf8(std::wstring_view text);

}  // namespace corvale
