// The script's text to its timed events: the grammar of times, targets,
// commands and braces, and what fails a load. Pure: no file system, no layers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvale {

// The largest script file read; a script of 100,000 layers takes a tenth.
inline constexpr uint32_t kMaxScriptFileSize = 64u << 20;

// One timed line of the script.
struct ScriptEvent {
    static constexpr size_t kNameCapacity = 32;  // target and command: 31 characters

    int32_t timeMajor = 0;  // (order, row) of a module, (seconds, tenths) of a stream
    int32_t timeMinor = 0;
    std::string target;     // upper case; empty for a global line ("-")
    std::string command;    // upper case
    std::string arguments;  // the rest of the line, verbatim
    int line = 0;           // line number in the script file, for diagnostics
    // The time's two tokens as written, for diagnostics; empty when the line
    // keeps the time of the line before.
    std::string majorText;
    std::string minorText;
};

// A line the loader dropped without failing, for diagnostics.
struct DroppedLine {
    int line = 0;
    bool commandTooLong = false;  // else the global line has no command
};

// Why LoadScript failed, with the line it stopped at.
enum class ScriptLoadError {
    None,
    FileNotFound,    // cannot be opened; FileSystem::LastFailure() says why
    MissingTarget,   // a line with no target token (e.g. numbers only)
    TargetTooLong,   // 32 characters or more
    MissingCommand,  // a named target without a command token
    CommandTooLong,  // 32 characters or more
};

const char* ScriptLoadErrorText(ScriptLoadError error);

// What the text of a script file makes.
struct ParsedScript {
    std::vector<ScriptEvent> events;  // in file order; empty when the parse failed
    // Global lines dropped without failing, up to where the parse stopped.
    std::vector<DroppedLine> dropped;
    ScriptLoadError error = ScriptLoadError::None;
    int errorLine = 0;  // the line the parse stopped at; 0 without an error
    // With an error: the line's time has one number, so its words moved.
    bool errorOneNumberTime = false;
};

// Parses the text of a script file as text mode reads it (CR LF already one
// LF). Lines are taken as a line reader of 1,000 characters takes them: a
// longer line arrives in pieces with one line number, and a NUL byte ends the
// text of its piece (the line still ends at its newline, so the lines after
// keep their numbers).
ParsedScript ParseScriptText(std::string_view text);

}  // namespace corvale
