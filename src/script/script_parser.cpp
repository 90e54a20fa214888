#include "script/script_parser.h"

#include <algorithm>
#include <cstring>

#include "tokens/tokens.h"

namespace corvale {

namespace {

constexpr int kLineCapacity = 1000;

// Whether `text` starts as a "%i" number does: the second time token of a
// line written with one number is a word.
bool StartsNumber(const std::string& text) {
    int32_t value = 0;
    return ScanInt(text.c_str(), value);
}

// Copies the next piece of `text` from `position` into `line` as a line
// reader of kLineCapacity stores it: up to and including a newline, at most
// kLineCapacity - 1 bytes, NUL-terminated. True when the piece ends its line
// (a NUL inside it ends only the text the parser sees).
bool NextPiece(std::string_view text, size_t& position, char (&line)[kLineCapacity]) {
    const size_t room = std::min(text.size() - position, size_t{kLineCapacity - 1});
    const size_t newline = text.substr(position, room).find('\n');
    const size_t length = newline == std::string_view::npos ? room : newline + 1;
    std::memcpy(line, text.data() + position, length);
    line[length] = '\0';
    position += length;
    return newline != std::string_view::npos;
}

// Parses one cleaned, non-empty line outside braces into `parsed`; the time
// carries over from the line before. False when the line fails the parse.
bool ParseLine(const char* line, int lineNumber, int32_t& timeMajor, int32_t& timeMinor,
               ParsedScript& parsed) {
    ScriptEvent event;
    event.line = lineNumber;
    const char* cursor = line;
    if (line[0] >= '0' && line[0] <= '9') {
        char timeToken[kLineCapacity];
        const char* peek = cursor;
        if (ReadToken(timeToken, sizeof timeToken, peek)) event.majorText = timeToken;
        if (ReadToken(timeToken, sizeof timeToken, peek)) event.minorText = timeToken;
        timeMajor = ReadInt(cursor, 0);
        timeMinor = ReadInt(cursor, 0);
    }
    event.timeMajor = timeMajor;
    event.timeMinor = timeMinor;

    char token[kLineCapacity];
    if (!ReadToken(token, sizeof token, cursor)) {
        parsed.error = ScriptLoadError::MissingTarget;
        return false;
    }
    if (std::strlen(token) >= ScriptEvent::kNameCapacity) {
        parsed.error = ScriptLoadError::TargetTooLong;
        return false;
    }
    const bool global = token[0] == '-';
    if (!global) event.target = token;

    const bool hasCommand = ReadToken(token, sizeof token, cursor);
    if (hasCommand && std::strlen(token) < ScriptEvent::kNameCapacity) {
        event.command = token;
        event.command = UpperAscii(event.command);
        event.target = UpperAscii(event.target);
        event.arguments = cursor;
        parsed.events.push_back(std::move(event));
    } else if (!global) {
        parsed.error =
            hasCommand ? ScriptLoadError::CommandTooLong : ScriptLoadError::MissingCommand;
        parsed.errorOneNumberTime = !event.majorText.empty() && !StartsNumber(event.minorText);
        return false;
    } else {
        // A global line without a usable command is dropped silently.
        parsed.dropped.push_back({lineNumber, hasCommand});
    }
    return true;
}

}  // namespace

const char* ScriptLoadErrorText(ScriptLoadError error) {
    switch (error) {
        case ScriptLoadError::None:
            return "no error";
        case ScriptLoadError::FileNotFound:
            return "script file cannot be opened";
        case ScriptLoadError::MissingTarget:
            return "line has no target name";
        case ScriptLoadError::TargetTooLong:
            return "target name has 32 characters or more";
        case ScriptLoadError::MissingCommand:
            return "line has no command";
        case ScriptLoadError::CommandTooLong:
            return "command has 32 characters or more";
    }
    return "unknown error";
}

ParsedScript ParseScriptText(std::string_view text) {
    ParsedScript parsed;
    int32_t timeMajor = 0;
    int32_t timeMinor = 0;
    int depth = 0;
    int lineNumber = 0;
    bool lineEnded = true;  // a line longer than the capacity arrives in pieces
    char line[kLineCapacity];
    size_t position = 0;

    while (position < text.size()) {
        if (lineEnded) ++lineNumber;
        lineEnded = NextPiece(text, position, line);

        CleanLine(line, line);
        if (line[0] == '\0') continue;
        if (line[0] == '{' || line[0] == '}') {
            depth += line[0] == '{' ? 1 : -1;
            continue;
        }
        if (depth > 0) continue;
        if (!ParseLine(line, lineNumber, timeMajor, timeMinor, parsed)) {
            parsed.errorLine = lineNumber;
            parsed.events.clear();
            break;
        }
    }
    return parsed;
}

}  // namespace corvale
