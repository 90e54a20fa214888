// The argument readings of the script language's commands.
#include "app/command_arguments.h"

#include <map>
#include <sstream>

#include "music/musical_duration.h"
#include "tokens/tokens.h"

namespace corvale {

namespace {

// "name:i name:f name:w name:d ..." into slots.
CommandArguments Reading(const char* spec, size_t required, bool readsRest = false) {
    // Each word of the spec needs a colon followed by a kind letter. The split is at the last
    // colon, and the slots keep the order of the words, which is the order CheckArguments matches
    // tokens in.
    CommandArguments reading;
    std::istringstream words(spec);
    std::string word;
    while (words >> word) {
        const size_t colon = word.rfind(':');
        const char kind = word[colon + 1];
        // Any letter other than i, f or d becomes Word, and CheckArguments accepts every token in
        // a Word slot, so a mistyped letter silently turns the number check off.
        reading.slots.push_back({kind == 'i'   ? ArgumentKind::Int
                                 : kind == 'f' ? ArgumentKind::Float
                                 : kind == 'd' ? ArgumentKind::Duration
                                               : ArgumentKind::Word,
                                 word.substr(0, colon)});
    }
    // Must not exceed the number of slots: CheckArguments names the missing arguments by indexing
    // slots up to this count.
    reading.required = required;
    reading.readsRest = readsRest;
    return reading;
}

using Table = std::map<std::string, CommandArguments>;

// The panel's SETALL part, read by ImagePanel and TextPanel NEW lines too.
constexpr const char* kSetAll = "additive:i duration:d x:f y:f red:f green:f blue:f alpha:f";

const Table& GlobalTable() {
    // Built on the first call and never changed, so the pointers Find hands out stay good. Keys
    // must be upper case, because Find looks up the upper-cased name.
    static const Table table = {
        {"LOADMUSIC", Reading("file:w", 1)},
        {"PLAYMUSIC", Reading("", 0)},
        {"SETMUSICPOS", Reading("position:i", 0)},
        {"SETMUSICVOL", Reading("volume:f", 1)},
        {"DEMOEND", Reading("", 0)},
        {"SETMODE", Reading("width:i height:i bits:i", 2)},
        {"SETFILLCOLOR", Reading("red:i green:i blue:i alpha:i", 4)},
        {"SETVIEWPORT", Reading("x:i y:i width:i height:i", 0)},
        {"SETBLITMODE", Reading("flag:i", 0)},
        {"FORCENOCLEAR", Reading("flag:i", 0)},
        {"RETRACEWAIT", Reading("flag:i", 0)},
        {"SETBEATGRID", Reading("bpm:f beatsPerBar:i rowsPerBeat:i offset:f", 1)},
    };
    return table;
}

const Table& NewTable() {
    static const Table table = {
        {"IMAGEPANEL", Reading((std::string("picture:w tint:i ") + kSetAll).c_str(), 1)},
        {"TEXTPANEL",
         Reading((std::string("font:w text:w colour:i shadow:i ") + kSetAll).c_str(), 2)},
        {"GRIDPLASM",
         Reading("centreX:f centreY:f swing:f phase:f texScale:f twist:f picture:w", 7)},
        {"RENDERTARGET", Reading("texture:w width:i height:i bits:i count:i", 1)},
        {"FIRE3D", Reading("", 0)},
        {"PLAYSCENE", Reading("scene:w", 1, true)},
    };
    return table;
}

const Table& PanelTable() {
    // SETALL on its own needs all eight slots, while the same eight are optional at the end of a
    // NEW line. The slot named unused in SETVIB holds a position, so that the tokens after it are
    // matched to blue and alpha.
    static const Table table = {
        {"SETALL", Reading(kSetAll, 8)},
        {"SETPOS", Reading("duration:d x:f y:f", 3)},
        {"SETSCALE", Reading("duration:d scaleX:f scaleY:f", 3)},
        {"SETRGB", Reading("duration:d red:f green:f blue:f alpha:f", 5)},
        {"SETVIB", Reading("x:f y:f red:f green:f unused:f blue:f alpha:f", 0)},
        {"SETMONOVIB", Reading("x:f y:f colour:f alpha:f", 0)},
        {"SETADD", Reading("flag:i", 0)},
        {"SETSPEED", Reading("x:f y:f", 0)},
        {"SETACCEL", Reading("x:f y:f", 0)},
        {"OFFMASK", Reading("mask:i", 0)},
        {"SETSCALETO", Reading("", 0)},
        {"SETEASE", Reading("shape:w", 1)},
    };
    return table;
}

const Table& PlasmTable() {
    static const Table table = {
        {"BLEND", Reading("base:f swing:f", 0)},
        {"ANG", Reading("phase:f", 0)},
        {"MODE", Reading("mode:w", 1)},
        {"OTHER", Reading("", 0)},
    };
    return table;
}

const Table& RenderTargetTable() {
    // Kept apart from the global table although three names occur in both: which table is searched
    // decides whether a command is known for the layer.
    static const Table table = {
        {"SETFILLCOLOR", Reading("red:i green:i blue:i alpha:i", 4)},
        {"FORCENOCLEAR", Reading("flag:i", 0)},
        {"SETVIEWPORT", Reading("x:i y:i width:i height:i", 0)},
        {"SETTRANSPARENT", Reading("flag:i", 0)},
    };
    return table;
}

const Table& VerbTable() {
    // The two MOVE verbs have no slots but read the rest, so any number of names passes. PLAY with
    // a single token already gives TooMany.
    static const Table table = {
        {"PLAY", Reading("", 0)},
        {"PAUSE", Reading("", 0)},
        {"DELETE", Reading("", 0)},
        {"TOFRONT", Reading("", 0)},
        {"FRAME", Reading("", 0)},
        {"MOVEINSIDE", Reading("", 0, true)},
        {"MOVEOUTSIDE", Reading("", 0, true)},
    };
    return table;
}

const CommandArguments* Find(const Table& table, const std::string& name) {
    const auto it = table.find(UpperAscii(name));
    return it == table.end() ? nullptr : &it->second;
}

// Optional sign, then what the number itself starts with.
const char* AfterSign(const std::string& token) {
    // Skips one sign at most, so "+-5" still starts with a sign afterwards and is no number. The
    // result points into the token and lasts only as long as it does.
    const char* p = token.c_str();
    return *p == '+' || *p == '-' ? p + 1 : p;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

const CommandArguments* GlobalCommandArguments(const std::string& command) {
    return Find(GlobalTable(), command);
}

const CommandArguments* NewLayerArguments(const std::string& className) {
    return Find(NewTable(), className);
}

const CommandArguments* LayerCommandArguments(const std::string& className,
                                              const std::string& command) {
    const std::string upper = UpperAscii(className);
    // Answered before the table both panels share, so that ALIGN stays unknown for an IMAGEPANEL.
    if (upper == "TEXTPANEL" && UpperAscii(command) == "ALIGN") {
        static const CommandArguments align = Reading("alignment:w", 1);
        return &align;
    }
    if (upper == "IMAGEPANEL" || upper == "TEXTPANEL") return Find(PanelTable(), command);
    if (upper == "GRIDPLASM") return Find(PlasmTable(), command);
    if (upper == "RENDERTARGET") return Find(RenderTargetTable(), command);
    // Also reached by classes NewTable knows but which have no commands listed here, such as
    // FIRE3D.
    return nullptr;
}

const CommandArguments* VerbArguments(const std::string& verb) {
    return Find(VerbTable(), verb);
}

bool IsIntegerToken(const std::string& token) {
    int32_t value = 0;
    // The scanned value is dropped; only whether the scan succeeded counts.
    return ScanInt(token.c_str(), value);
}

bool IsDecimalToken(const std::string& token) {
    const char* p = AfterSign(token);
    // Only the beginning is judged: "-.5" and "1.5x" pass, "." and "x1" do not. Looking at p[1]
    // stays within the string because p[0] is then a point, not the terminator.
    return IsDigit(p[0]) || (p[0] == '.' && IsDigit(p[1]));
}

bool IsOctalToken(const std::string& token) {
    const char* p = AfterSign(token);
    // "010" and "-017" match; a lone "0" does not, nor does "0x10", whose second character is no
    // digit.
    return p[0] == '0' && IsDigit(p[1]);
}

std::vector<ArgumentProblem> CheckArguments(const std::string& command,
                                            const CommandArguments& reading, const char* text) {
    std::vector<ArgumentProblem> problems;
    // All tokens are gathered first, since the two count checks at the end need the total.
    std::vector<std::string> tokens;
    char token[kTokenScratch];
    for (const char* cursor = text; ReadToken(token, sizeof token, cursor);)
        tokens.emplace_back(token);

    // Stops at the shorter of the two lists; what is left over on either side is dealt with after
    // the loop.
    for (size_t i = 0; i < tokens.size() && i < reading.slots.size(); ++i) {
        const ArgumentSlot& slot = reading.slots[i];
        const std::string& t = tokens[i];
        const std::string where = command + " " + slot.name + " ";
        ArgumentKind kind = slot.kind;
        if (kind == ArgumentKind::Duration) {
            const WrittenDuration written = ReadDurationToken(t.c_str());
            if (written.unit == DurationUnit::Rows || written.unit == DurationUnit::Beats) {
                problems.push_back({ArgumentProblem::InRowsOrBeats, where + t});
                // Skips the integer checks, which do not apply to a length such as "16r".
                continue;
            }
            if (written.unit == DurationUnit::UnknownSuffix) {
                const char* cursor = t.c_str();
                problems.push_back({ArgumentProblem::UnknownSuffix,
                                    where + t + " reads as " + std::to_string(ReadInt(cursor, 0)) +
                                        " ms: \"" + written.suffix +
                                        "\" is neither r (rows) nor b (beats)"});
            }
            // Plain milliseconds and unknown suffixes go on as integers, so one token can be
            // listed for its suffix and again for a leading 0.
            kind = ArgumentKind::Int;
        }
        if (kind == ArgumentKind::Int && !IsIntegerToken(t)) {
            problems.push_back(
                {ArgumentProblem::WordForNumber, where + "\"" + t + "\" reads as 0"});
        } else if (kind == ArgumentKind::Float && !IsDecimalToken(t)) {
            problems.push_back(
                {ArgumentProblem::WordForNumber, where + "\"" + t + "\" reads as 0"});
        } else if (kind == ArgumentKind::Int && IsOctalToken(t)) {
            // Only integers get here, so "010" in a Float slot raises nothing. The detail shows
            // the value really read: 8 for "010".
            const char* cursor = t.c_str();
            problems.push_back({ArgumentProblem::Octal,
                                where + t + " reads as " + std::to_string(ReadInt(cursor, 0))});
        }
    }
    // With SETSPEED and "1 2 3" the detail is "SETSPEED reads 2, ignored: 3".
    if (!reading.readsRest && tokens.size() > reading.slots.size()) {
        std::string extra;
        for (size_t i = reading.slots.size(); i < tokens.size(); ++i) extra += " " + tokens[i];
        problems.push_back(
            {ArgumentProblem::TooMany,
             command + " reads " + std::to_string(reading.slots.size()) + ", ignored:" + extra});
    }
    // With SETPOS and "500 10" the detail is "SETPOS needs 3, missing y". Since required is at
    // most the slot count, a text never gets both TooMany and TooFew.
    if (tokens.size() < reading.required) {
        std::string missing;
        for (size_t i = tokens.size(); i < reading.required; ++i)
            missing += (missing.empty() ? "" : ", ") + reading.slots[i].name;
        problems.push_back(
            {ArgumentProblem::TooFew,
             command + " needs " + std::to_string(reading.required) + ", missing " + missing});
    }
    return problems;
}

}  // namespace corvale
