// Command-line handling of the font maker.
#include "fontgen/fontgen_command.h"

#include <cstdio>
#include <cstdlib>

namespace corvale {
namespace {

// Runs the font maker from its command line: RunFontGen has the arguments parsed into a
// FontGenCommand, answers a help or version query if there was one, and otherwise makes the font,
// saves it and prints a summary. Parsing mostly checks the form of a value; limits on size, page
// and padding are left to MakeFont, so their errors appear later. ParseNumber takes whole decimal
// numbers only and bounds them to a million either way, so the narrowing to int loses nothing.
bool ParseNumber(const std::string& text, int& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || v < -1000000 || v > 1000000) return false;
    value = static_cast<int>(v);
    return true;
}

// "W", or "WxH".
bool ParsePageSize(const std::string& text, int& width, int& height) {
    // "256x128" splits at index 3. In "256x" the second part is empty, which ParseNumber refuses.
    const size_t x = text.find_first_of("xX");
    if (x == std::string::npos) {
        if (!ParseNumber(text, width)) return false;
        height = width;
        return true;
    }
    return ParseNumber(text.substr(0, x), width) && ParseNumber(text.substr(x + 1), height);
}

}  // namespace

// The defaults named here repeat those in FontGenOptions and DefaultCharacterSet, so a change
// there needs one here.
const char* FontGenUsage() {
    return "usage: fontgen [options] FONT.ttf OUTPUT\n"
           "Makes a bitmap font file for the player from a TrueType/OpenType font.\n"
           "  --size PX        pixel size of the typeface (default 16)\n"
           "  --codepage CP    what text bytes mean: latin1 (default; byte b draws U+00bb)\n"
           "                   or cp1252 (Windows text: 128-159 are the dash, quotes, euro...)\n"
           "  --chars SET      text bytes to include, e.g. 32-126,160-255 (the default;\n"
           "                   with cp1252 also the characters it has at 128-159)\n"
           "  --bytes 1|4      pixel format: 1 opacity byte (default) or 4 bytes\n"
           "  --page W[xH]     page size in pixels (default 256x256)\n"
           "  --padding PX     empty pixels around each glyph (default 1)\n"
           "  --face N         face index inside a font collection (default 0)\n"
           "  -h, --help       this text\n"
           "  --version        the program's version\n";
}

// True means either a complete command or a query. After a query the paths are still empty, so the
// caller must look at `query` before using the rest.
bool ParseFontGenArguments(const std::vector<std::string>& arguments, FontGenCommand& command,
                           std::string& error) {
    command = FontGenCommand{};
    std::vector<std::string> paths;
    bool charsGiven = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        // Ends the parsing at once, so a query needs no paths. Only arguments in option position
        // get here: in "--size --help" the second word is consumed as the value and refused as a
        // number.
        if (ReadToolQuery(arg, command.query)) return true;
        // An empty argument or a lone "-" counts as a path.
        if (arg.size() < 2 || arg[0] != '-' || arg == "--") {
            paths.push_back(arg);
            continue;
        }
        if (i + 1 >= arguments.size()) {
            error = "option " + arg + " needs a value";
            return false;
        }
        // Advancing `i` here keeps the loop from reading the value as an argument of its own, so a
        // value may start with a dash.
        const std::string& value = arguments[++i];
        FontGenOptions& o = command.options;
        int bytes = 0;
        bool ok = true;
        if (arg == "--size") {
            ok = ParseNumber(value, o.pixelSize);
        } else if (arg == "--chars") {
            ok = ParseCharacterSet(value, o.characters);
            charsGiven = true;
        } else if (arg == "--codepage") {
            ok = ParseCodePage(value, o.codePage);
        } else if (arg == "--bytes") {
            ok = ParseNumber(value, bytes) && (bytes == 1 || bytes == 4);
            o.fourBytePixels = bytes == 4;
        } else if (arg == "--page") {
            ok = ParsePageSize(value, o.pageWidth, o.pageHeight);
        } else if (arg == "--padding") {
            ok = ParseNumber(value, o.padding);
        } else if (arg == "--face") {
            // CheckOptions does not look at the face index, so a negative one has to be refused
            // here.
            ok = ParseNumber(value, o.faceIndex) && o.faceIndex >= 0;
        } else {
            error = "unknown option " + arg;
            return false;
        }
        if (!ok) {
            error = "bad value '" + value + "' for " + arg;
            return false;
        }
    }
    if (paths.size() != 2) {
        error = "expected a font file and an output file";
        return false;
    }
    // Waits until all options are read because the default depends on the code page, which may
    // come anywhere on the line. A set given with --chars is kept even if --codepage follows it.
    if (!charsGiven) command.options.characters = DefaultCharacterSet(command.options.codePage);
    command.options.fontPath = paths[0];
    command.outputPath = paths[1];
    return true;
}

int RunFontGen(const std::vector<std::string>& arguments) {
    FontGenCommand command;
    std::string error;
    if (!ParseFontGenArguments(arguments, command, error))
        return RefuseToolArguments("fontgen", error, FontGenUsage());
    // Has to come before MakeFont, because a query leaves the font path empty.
    if (command.query.Asked()) return AnswerToolQuery("fontgen", command.query, FontGenUsage());
    FontData font;
    // SaveFontFile runs only if MakeFont succeeded, so `error` holds the message of the step that
    // failed.
    if (!MakeFont(command.options, font, error) || !SaveFontFile(font, command.outputPath, error)) {
        std::fprintf(stderr, "fontgen: %s\n", error.c_str());
        return 1;
    }
    // What was made, so a size or page choice can be judged without a viewer.
    const int pageWidth = font.pages.empty() ? 0 : font.pages.front().width;
    // MakeFont gives all pages the same size, so the first stands for them all.
    const int pageHeight = font.pages.empty() ? 0 : font.pages.front().height;
    std::printf(
        "fontgen: wrote %s: line height %d px, %zu glyph%s on %zu page%s of %dx%d (%d "
        "byte%s a pixel)\n",
        command.outputPath.c_str(), font.lineHeight, font.glyphs.size(),
        font.glyphs.size() == 1 ? "" : "s", font.pages.size(), font.pages.size() == 1 ? "" : "s",
        pageWidth, pageHeight, font.fourBytePixels ? 4 : 1, font.fourBytePixels ? "s" : "");
    // Only a warning: the file has been written by now, and the exit code stays 0.
    if (font.glyphs.empty()) {
        std::fprintf(stderr,
                     "fontgen: warning: %s has no glyph for any of the chosen characters; every "
                     "text drawn with %s stays invisible (a symbol font? see --codepage, "
                     "--chars)\n",
                     command.options.fontPath.c_str(), command.outputPath.c_str());
    }
    return 0;
}

}  // namespace corvale
