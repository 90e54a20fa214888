// Argument tokens: the lexical rules of the whole script language.
//
// Every command handler parses its argument text by calling ReadToken, ReadInt
// and ReadFloat in sequence on one cursor. Texts are 8-bit and zero-terminated;
// character classes are those of the "C" locale. None of these allocate.
#pragma once

#include <cstdint>
#include <string>

namespace corvale {

// Capacity of the scratch buffer ReadInt and ReadFloat read their token into:
// a numeric token is looked at only up to its first 999 characters.
inline constexpr int kTokenScratch = 1000;

// Strips // and /* */ comments, leading control characters and white space,
// and trailing white space; each control character becomes one space.
// `dest` may be `src` (output never runs ahead of input). A null `src` empties
// `dest` and returns null; otherwise returns `dest`.
char* CleanLine(char* dest, const char* src);

// Reads the next word or quoted string ('...' or "...", with backslash escapes)
// into `dest` (null allowed: capacity counts as 0), cutting it to capacity - 1
// bytes, and leaves `cursor` on the first character of the following token.
// Returns whether anything but white space was left.
bool ReadToken(char* dest, int capacity, const char*& cursor);

// Next token as a "%i" integer (sign, 0x hex, leading-0 octal, decimal); the
// default when there is no token or it has no digits. The token is consumed
// either way. Values beyond 32 bits keep their low 32 bits.
int32_t ReadInt(const char*& cursor, int32_t defaultValue);

// Next token as atof does it (0 for a non-numeric token); the default only when
// there is no token at all. Always finite: beyond the float range the result
// is the largest float of that sign.
float ReadFloat(const char*& cursor, float defaultValue);

// Bounded copy: with capacity > 0 copies at most capacity bytes and always
// zeroes byte capacity - 1; -1 copies without bound; 0 or another negative
// value copies nothing. A null `src` empties `dest`. Returns `dest`.
char* CopyBounded(char* dest, const char* src, int capacity);

// The "%i" conversion of `text` (leading white space skipped). Returns false,
// leaving `value` alone, when no digits were found.
bool ScanInt(const char* text, int32_t& value);

// The atof conversion: the longest leading decimal number (sign, digits,
// fraction, exponent) of `text` after white space, or 0.
double ScanFloat(const char* text);

// Equality ignoring ASCII letter case: the rule for names from the script
// (layers, classes, commands, cache keys). False when either is null.
bool NamesEqual(const char* a, const char* b);

// `text` with ASCII letters a to z made upper case: how script names are stored.
std::string UpperAscii(std::string text);

// White space and control characters of the "C" locale, independent of the
// signedness of char.
inline bool IsSpace(unsigned char c) {
    return c == ' ' || (c >= 9 && c <= 13);
}
inline bool IsControl(unsigned char c) {
    return c < 32 || c == 127;
}

}  // namespace corvale
