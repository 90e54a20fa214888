// What each command, timeline verb and NEW line reads from its argument text,
// slot by slot, so --check can tell arguments that cannot be meant: more than
// are read, fewer than are needed, a word where a number is read, a leading 0
// that makes an integer octal.
#pragma once

#include <string>
#include <vector>

namespace corvale {

// Duration: an integer of milliseconds, or rows or beats ("16r", "2b").
enum class ArgumentKind { Int, Float, Word, Duration };

struct ArgumentSlot {
    ArgumentKind kind;
    std::string name;
};

// One command's reading: its slots in order and how many of them a line must
// give for the defaults not to do something plainly unmeant (an alpha of 0
// that hides, a volume of 0 that mutes, a picture read as a number).
struct CommandArguments {
    std::vector<ArgumentSlot> slots;
    size_t required = 0;
    bool readsRest = false;  // the whole text or a list of names: never too many
};

// The reading of a global command, NEW of a layer class (by class name), or a
// layer command of that class (`command` upper case); null when unknown.
const CommandArguments* GlobalCommandArguments(const std::string& command);
const CommandArguments* NewLayerArguments(const std::string& className);
const CommandArguments* LayerCommandArguments(const std::string& className,
                                              const std::string& command);
// The timeline verbs other than NEW.
const CommandArguments* VerbArguments(const std::string& verb);

// One problem of an argument text against its reading. A duration in rows
// or beats (InRowsOrBeats) is one only where the music has no tempo, which
// the caller knows.
struct ArgumentProblem {
    enum Kind { TooMany, TooFew, WordForNumber, Octal, UnknownSuffix, InRowsOrBeats } kind;
    std::string detail;
};

// Reads `text` token by token as the command would and lists what cannot be
// meant. `command` names the command in the details.
std::vector<ArgumentProblem> CheckArguments(const std::string& command,
                                            const CommandArguments& reading, const char* text);

// Whether a token is read as a number, and whether it is written with a
// leading 0 that makes a "%i" integer octal.
bool IsIntegerToken(const std::string& token);
bool IsDecimalToken(const std::string& token);
bool IsOctalToken(const std::string& token);

}  // namespace corvale
