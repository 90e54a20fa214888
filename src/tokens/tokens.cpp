// Argument tokens: comment stripping, token, number and bounded-copy readers.
#include "tokens/tokens.h"

#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <string>

namespace corvale {

char* CleanLine(char* dest, const char* src) {
    if (src == nullptr) {
        dest[0] = '\0';
        return nullptr;
    }
    const auto* in = reinterpret_cast<const unsigned char*>(src);
    while (*in != 0 && (IsControl(*in) || IsSpace(*in))) ++in;

    size_t out = 0;
    bool started = false;
    bool inLineComment = false;
    bool inBlockComment = false;
    // Reading `in` ahead of writing `dest` keeps the in-place case safe.
    for (; *in != 0; ++in) {
        const unsigned char c = in[0];
        const unsigned char n = in[1];
        if (!inLineComment && !inBlockComment) {
            if (IsControl(c)) {
                if (started) dest[out++] = ' ';
            } else if (c == '/' && (n == '/' || n == '*')) {
                (n == '/' ? inLineComment : inBlockComment) = true;
                if (started) dest[out++] = ' ';
                ++in;
            } else if (started || !IsSpace(c)) {
                dest[out++] = static_cast<char>(c);
                started = true;
            }
        } else if (inBlockComment) {
            if (c == '*' && n == '/') {
                inBlockComment = false;
                ++in;
            }
        } else if (c == '\n') {
            inLineComment = false;
        }
    }
    while (out > 0 && IsSpace(static_cast<unsigned char>(dest[out - 1]))) --out;
    dest[out] = '\0';
    return dest;
}

namespace {

void SkipSpace(const char*& cursor) {
    while (IsSpace(static_cast<unsigned char>(*cursor))) ++cursor;
}

// Translates the escaped character at `cursor`; an octal escape also consumes
// its digits, leaving `cursor` on the last character of the escape.
char TranslateEscape(const char*& cursor) {
    switch (*cursor) {
        case 'n':
            return '\n';
        case 't':
            return '\t';
        case 'v':
            return '\v';
        case 'b':
            return '\b';
        case 'r':
            return '\r';
        case '0': {
            unsigned value = 0;
            for (int i = 0; i < 3 && cursor[1] >= '0' && cursor[1] <= '7'; ++i) {
                ++cursor;
                value = (value * 8 + static_cast<unsigned>(*cursor - '0')) & 0xFFu;
            }
            return static_cast<char>(value);
        }
        default:
            return *cursor;
    }
}

// Value of a hexadecimal digit, or 16 for anything else.
unsigned HexDigit(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    return 16;
}

}  // namespace

bool ReadToken(char* dest, int capacity, const char*& cursor) {
    if (dest == nullptr) capacity = 0;
    if (capacity > 0) dest[0] = '\0';
    SkipSpace(cursor);

    char quote = '\0';
    if (*cursor == '"' || *cursor == '\'') quote = *cursor++;

    bool found = false;
    int used = 0;
    while (*cursor != '\0') {
        found = true;
        bool escaped = false;
        if (quote != '\0') {
            if (*cursor == quote) {
                ++cursor;
                break;
            }
            if (*cursor == '\\') {
                escaped = true;
                ++cursor;
            }
        } else if (IsSpace(static_cast<unsigned char>(*cursor))) {
            break;
        }
        if (*cursor == '\0') break;  // a trailing lone backslash is dropped
        if (capacity - used >= 2) {
            dest[used++] = escaped ? TranslateEscape(cursor) : *cursor;
        }
        ++cursor;
    }
    SkipSpace(cursor);
    if (capacity > 0) dest[used] = '\0';
    return found;
}

bool ScanInt(const char* text, int32_t& value) {
    const char* p = text;
    while (IsSpace(static_cast<unsigned char>(*p))) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = (*p++ == '-');

    unsigned base = 10;
    bool digits = false;
    if (p[0] == '0') {
        digits = true;  // "0x" without hex digits still reads as 0
        if ((p[1] == 'x' || p[1] == 'X') && HexDigit(p[2]) < 16) {
            base = 16;
            p += 2;
        } else {
            base = 8;
            ++p;
        }
    }
    // Accumulate modulo 2^32: a value that does not fit keeps its low 32 bits,
    // so colours such as 0xFF000000 keep their bit pattern.
    uint32_t result = 0;
    for (unsigned d; (d = HexDigit(*p)) < base; ++p) {
        result = result * base + d;
        digits = true;
    }
    if (!digits) return false;
    if (negative) result = 0u - result;
    value = static_cast<int32_t>(result);
    return true;
}

double ScanFloat(const char* text) {
    const char* p = text;
    while (IsSpace(static_cast<unsigned char>(*p))) ++p;
    const char* start = p;
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    if (*p == '+' || *p == '-') ++p;
    const char* mantissa = p;
    while (isDigit(*p)) ++p;
    bool any = p != mantissa;
    if (*p == '.') {
        const char* fraction = ++p;
        while (isDigit(*p)) ++p;
        any = any || p != fraction;
    }
    if (!any) return 0.0;
    if (*p == 'e' || *p == 'E') {
        const char* e = p + 1;
        if (*e == '+' || *e == '-') ++e;
        if (isDigit(*e)) {
            while (isDigit(*e)) ++e;
            p = e;
        }
    }
    // strtod would also take hex, "inf" and "nan"; hand it only the decimal
    // prefix so the result is exactly atof's.
    const std::string number(start, p);
    return std::strtod(number.c_str(), nullptr);
}

int32_t ReadInt(const char*& cursor, int32_t defaultValue) {
    char token[kTokenScratch];
    if (!ReadToken(token, sizeof token, cursor)) return defaultValue;
    int32_t value = defaultValue;
    ScanInt(token, value);
    return value;
}

float ReadFloat(const char*& cursor, float defaultValue) {
    char token[kTokenScratch];
    if (!ReadToken(token, sizeof token, cursor)) return defaultValue;
    // Decimal text cannot spell NaN, but it can overflow a float (1e39) or
    // even a double (1e999): such values become the largest float.
    const double value = ScanFloat(token);
    if (value > FLT_MAX) return FLT_MAX;
    if (value < -FLT_MAX) return -FLT_MAX;
    return static_cast<float>(value);
}

bool NamesEqual(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) return false;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (;; ++a, ++b) {
        if (lower(*a) != lower(*b)) return false;
        if (*a == '\0') return true;
    }
}

std::string UpperAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

char* CopyBounded(char* dest, const char* src, int capacity) {
    if (dest == nullptr || capacity == 0) return dest;
    if (src == nullptr) {
        if (capacity > 0 || capacity == -1) dest[0] = '\0';
        return dest;
    }
    if (capacity > 0) {
        std::strncpy(dest, src, static_cast<size_t>(capacity));
        dest[capacity - 1] = '\0';
    } else if (capacity == -1) {
        std::strcpy(dest, src);
    }
    return dest;
}

}  // namespace corvale
