// Static checks of a loaded script for --check: what will silently do
// nothing, and which assets it names cannot be found or cannot be used.
#pragma once

#include <string>
#include <vector>

#include "script/demo_script.h"

namespace corvale {

enum class CheckCode {
    NoClassName,     // NEW without a class or command name
    UnknownClass,    // NEW with a name that is neither a command nor a class
    UnknownLayer,    // a verb or MOVE* for a name no earlier NEW creates
    BlockingEvent,   // a later time before earlier-timed events: they wait for it
    MissingPicture,  // no file, archive member or render target of that name
    MissingFont,
    MissingMusic,
    SceneUnreadable,          // a PlayScene file that cannot be read
    SceneTextureMissing,      // a texture the scene names: drawn without it
    SceneMeshNotFound,        // an instance whose mesh is not found: not drawn
    SceneProblem,             // anything else that makes a scene show less
    PictureUndecodable,       // a picture file the image decoder refuses
    FontUnreadable,           // a font file the font reader refuses
    MusicUnplayable,          // a music file that loads neither as module nor as stream
    SceneTextureUndecodable,  // a texture file of a scene the image decoder refuses
    UnknownCommand,           // a command the layer's class does not know: it does nothing
    RenderTargetTooLarge,     // surfaces over the pixel budget: the target is not made
    TooManyArguments,         // more than the command reads: the rest is ignored
    TooFewArguments,          // fewer than needed: the defaults do what is not meant
    WordForNumber,            // a word where a number is read: it reads as 0
    OctalNumber,              // a leading 0: the integer is read as octal
    OneNumberTime,            // a time of one number: the words after it move
    DeletedLayer,             // a line for a layer that a DELETE took away
    Utf8Text,                 // UTF-8 bytes in a text: drawn as Latin-1 characters
    MissingGlyph,             // a text character the font has no glyph for
    DroppedGlobalLine,        // a global line without a usable command
    UnnamedLayer,             // a layer made on a global line: no line can reach it
    NeverPlayed,              // a layer that no PLAY reaches: never updated nor drawn
    SlashInPath,              // a file found only because `/` is read as `\`
    LooseOnlyPath,            // a path no archive member can have: found loose only
    UnknownWord,              // SETEASE or ALIGN with a word they do not take: nothing changes
    PictureCutShort,          // a picture file that ends before its pixels: the rest draws black
    MusicCutShort,            // a module file that ends before its data: the rest plays silent
    BeatGridOutOfRange,       // SetBeatGrid values the player does not take
    BeatGridUnused,           // SetBeatGrid with no stream loaded to lay it over
    RowPastBar,               // a time whose row is past its bar's last row
    UnknownDurationSuffix,    // a duration like "2s": read as that many ms
    DurationWithoutTempo,     // rows or beats where the music has no tempo: at once
};

struct CheckFinding {
    CheckCode code;
    bool error;  // errors make --check exit 1; the rest are warnings
    int line;
    std::string detail;
};

const char* CheckCodeText(CheckCode code);

// "SCRIPT:LINE: error|warning: what: detail", as --check prints a finding.
std::string CheckFindingLine(const std::string& scriptName, const CheckFinding& finding);

// One line of a script file's check, as --check prints it.
struct CheckedLine {
    bool error;
    std::string text;
};

struct ScriptFileCheck {
    bool loaded = false;
    bool scriptMissing = false;  // the script itself was not found
    int eventCount = 0;
    std::vector<CheckedLine> lines;  // the load failure, or the findings in order
    bool HasErrors() const;
};

// Checks `script` (loaded without a display) against the file system:
// pictures, fonts and music are read and decoded as the player would, without
// a device. Findings come in file order, blocking events last. `namedFiles`,
// when given, receives every file the script names (music, pictures, fonts,
// scenes and their textures), as it names them, found or not, each once.
std::vector<CheckFinding> CheckScript(const DemoScript& script,
                                      std::vector<std::string>* namedFiles = nullptr);

// Loads the script `scriptName` from the file system as it stands (without a
// device) and checks it: --check's work for one script. `namedFiles` as for
// CheckScript.
ScriptFileCheck CheckScriptFile(const std::string& scriptName,
                                std::vector<std::string>* namedFiles = nullptr);

}  // namespace corvale
