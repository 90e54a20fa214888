#include "music/musical_duration.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace corvale {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsHexDigit(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Past a whole "%i" integer: decimal, octal or 0x hexadecimal digits up to
// the end (a hexadecimal "0x1b" is a number, not one beat).
bool WholeInteger(const char* p) {
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && IsHexDigit(p[2])) {
        for (p += 2; IsHexDigit(*p); ++p) {
        }
        return *p == '\0';
    }
    if (!IsDigit(*p)) return false;
    while (IsDigit(*p)) ++p;
    return *p == '\0';
}

}  // namespace

WrittenDuration ReadDurationToken(const char* token) {
    WrittenDuration written;
    if (token == nullptr) return written;
    const char* p = token;
    if (*p == '+' || *p == '-') ++p;
    if (WholeInteger(p)) return written;
    // The decimal number, then what follows it.
    const char* number = p;
    while (IsDigit(*p)) ++p;
    const bool whole = p != number;
    if (*p == '.') ++p;
    const char* fraction = p;
    while (IsDigit(*p)) ++p;
    if (!whole && p == fraction) return written;  // a word: it reads as 0 ms
    const std::string rest = p;
    if (rest.empty()) return written;  // "1.5" keeps its integer reading
    if (rest == "r" || rest == "R" || rest == "b" || rest == "B") {
        written.unit = rest == "r" || rest == "R" ? DurationUnit::Rows : DurationUnit::Beats;
        written.count = std::strtod(std::string(token, p).c_str(), nullptr);
        return written;
    }
    written.unit = DurationUnit::UnknownSuffix;
    written.suffix = rest;
    return written;
}

int32_t MusicalMilliseconds(const WrittenDuration& duration, const MusicTempo& tempo) {
    if (duration.unit != DurationUnit::Rows && duration.unit != DurationUnit::Beats) return 0;
    const double rows =
        duration.unit == DurationUnit::Beats ? duration.count * tempo.rowsPerBeat : duration.count;
    const double ms = std::round(rows * tempo.rowMs);
    if (!(ms == ms)) return 0;
    constexpr double kLow = std::numeric_limits<int32_t>::min();
    constexpr double kHigh = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(ms < kLow ? kLow : ms > kHigh ? kHigh : ms);
}

}  // namespace corvale
