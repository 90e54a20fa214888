// Numbers of the brace format, read from tokens that know their length (they
// need not be zero-terminated).
#pragma once

#include <cstdint>
#include <string_view>

namespace corvale {

// The "%i" conversion (leading white space, sign, 0x hex, leading-0 octal,
// decimal; values beyond 32 bits keep their low 32 bits). Returns false,
// leaving `value` alone, when the token has no digits.
bool BraceInt(std::string_view token, int32_t& value);

// The atof conversion (the longest leading decimal number, else 0), rounded
// to float. Always finite: a number beyond float's range reads as the largest
// float of its sign, so no infinity enters a scene.
float BraceFloat(std::string_view token);

}  // namespace corvale
