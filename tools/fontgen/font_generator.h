// The font maker: renders a TrueType/OpenType font with FreeType into a bitmap
// font (the "IFG0" file the player reads).
//
// Text bytes follow a code page: Latin-1 (byte b draws the typeface's
// character U+00bb) or Windows-1252 (the same but for 128 to 159: the dash,
// quotes, euro and the like). Glyphs
// are antialiased, packed row by row onto pages of a fixed size with padding
// around each, and placed so that the pen is the top-left of the line: a glyph's
// yOffset is its distance below the line's top (the ascender line).
#pragma once

#include <bitset>
#include <cstdint>
#include <string>

#include "fonts/font_file.h"

namespace corvale {

enum class CodePage { Latin1, Cp1252 };

struct FontGenOptions {
    std::string fontPath;
    CodePage codePage = CodePage::Latin1;
    int pixelSize = 16;           // nominal height of the typeface in pixels
    std::bitset<256> characters;  // text bytes that get a glyph
    bool fourBytePixels = false;  // 4 bytes (white + alpha) instead of 1 opacity byte
    int pageWidth = 256;
    int pageHeight = 256;
    int padding = 1;    // empty pixels around every glyph on its page
    int faceIndex = 0;  // face inside a font collection

    FontGenOptions();
};

// Printable ASCII (32 to 126) plus the printable Latin-1 range (160 to 255);
// for Windows-1252 also the characters it puts at 128 to 159.
std::bitset<256> DefaultCharacterSet(CodePage codePage = CodePage::Latin1);

// The Unicode character that text byte `byte` stands for; 0 for a byte the
// code page leaves undefined.
uint32_t CodePageCharacter(CodePage codePage, uint8_t byte);

// "latin1" (or "iso-8859-1") and "cp1252" (or "windows-1252"), any letter case.
bool ParseCodePage(const std::string& text, CodePage& codePage);

// Parses a character set: comma-separated byte values or ranges "a-b", each
// decimal or 0x hexadecimal, 0 to 255. False on anything else.
bool ParseCharacterSet(const std::string& text, std::bitset<256>& set);

// Renders and packs the font. False with a message on failure (font missing or
// unreadable, a glyph larger than a page, bad sizes).
bool MakeFont(const FontGenOptions& options, FontData& font, std::string& error);

// Writes the font file. False with a message when the file cannot be written.
bool SaveFontFile(const FontData& font, const std::string& path, std::string& error);

}  // namespace corvale
