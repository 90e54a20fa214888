// Brace-format numbers: "%i" integers and atof decimals on length-bounded tokens.
#include "files/brace_number.h"

#include <cfloat>
#include <charconv>
#include <cstdlib>
#include <string>

#include "tokens/tokens.h"

namespace corvale {
namespace {

unsigned HexDigit(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    return 16;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

bool BraceInt(std::string_view token, int32_t& value) {
    const char* p = token.data();
    const char* const end = p + token.size();
    const auto at = [&](const char* q) { return q < end ? *q : '\0'; };
    while (p < end && IsSpace(static_cast<unsigned char>(*p))) ++p;
    bool negative = false;
    if (at(p) == '+' || at(p) == '-') negative = (*p++ == '-');

    unsigned base = 10;
    bool digits = false;
    if (at(p) == '0') {
        digits = true;  // "0x" without hex digits still reads as 0
        if ((at(p + 1) == 'x' || at(p + 1) == 'X') && HexDigit(at(p + 2)) < 16) {
            base = 16;
            p += 2;
        } else {
            base = 8;
            ++p;
        }
    }
    // Modulo 2^32: colours such as 0xFF000000 keep their bit pattern.
    uint32_t result = 0;
    for (unsigned d; p < end && (d = HexDigit(*p)) < base; ++p) {
        result = result * base + d;
        digits = true;
    }
    if (!digits) return false;
    value = static_cast<int32_t>(negative ? 0u - result : result);
    return true;
}

float BraceFloat(std::string_view token) {
    const char* p = token.data();
    const char* const end = p + token.size();
    while (p < end && IsSpace(static_cast<unsigned char>(*p))) ++p;
    const char* const start = p;
    if (p < end && (*p == '+' || *p == '-')) ++p;
    const char* const mantissa = p;
    while (p < end && IsDigit(*p)) ++p;
    bool any = p != mantissa;
    if (p < end && *p == '.') {
        const char* const fraction = ++p;
        while (p < end && IsDigit(*p)) ++p;
        any = any || p != fraction;
    }
    if (!any) return 0.0f;
    if (p < end && (*p == 'e' || *p == 'E')) {
        const char* e = p + 1;
        if (e < end && (*e == '+' || *e == '-')) ++e;
        if (e < end && IsDigit(*e)) {
            while (e < end && IsDigit(*e)) ++e;
            p = e;
        }
    }
    // from_chars and strtod both round the decimal to the nearest double;
    // strtod is left for what from_chars will not take (a '+', over- and
    // underflow), where it gives atof's result.
    // (The browser build's C++ library has no from_chars for doubles.)
    double value = 0.0;
#if defined(__cpp_lib_to_chars)
    const char* const first = *start == '+' ? start + 1 : start;
    const auto [stop, error] = std::from_chars(first, p, value);
    if (error != std::errc() || stop != p)
        value = std::strtod(std::string(start, p).c_str(), nullptr);
#else
    value = std::strtod(std::string(start, p).c_str(), nullptr);
#endif
    if (value > FLT_MAX) return FLT_MAX;
    if (value < -FLT_MAX) return -FLT_MAX;
    return static_cast<float>(value);
}

}  // namespace corvale
