// --check: walks the events in file order the way the timeline would, without
// creating anything; the files layers name are read and decoded as the
// player would, without a device.
#include "app/script_check.h"

#include "app/command_arguments.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <span>

#include "app/layer_registry.h"
#include "effects/ease_shape.h"
#include "effects/render_target.h"
#include "effects/text_panel.h"
#include "files/file_system.h"
#include "fonts/font_file.h"
#include "music/beat_grid.h"
#include "music/module_extent.h"
#include "music/module_source.h"
#include "music/music_info.h"
#include "music/music_player.h"
#include "music/stream_source.h"
#include "scene/scene.h"
#include "script/global_commands.h"
#include "script/layer.h"
#include "script/layer_assets.h"
#include "textures/image_decoder.h"
#include "textures/image_file_checks.h"
#include "tokens/tokens.h"

namespace corvale {

namespace {

// Compares the major number first and the minor one only on a tie, so 3 10 comes before 4 0. The
// order is strict: two equal times are not before each other, and the search for blocking events
// in CheckScript counts on that.
bool TimeBefore(const ScriptEvent& a, const ScriptEvent& b) {
    return a.timeMajor < b.timeMajor || (a.timeMajor == b.timeMajor && a.timeMinor < b.timeMinor);
}

// The verbs the timeline carries out itself; any other verb is handed to the
// layer's Command.
constexpr const char* kTimelineVerbs[] = {"NEW",  "FRAME", "DELETE",     "TOFRONT",
                                          "PLAY", "PAUSE", "MOVEINSIDE", "MOVEOUTSIDE"};

// The comparison is exact, letter case included, as are the verb tests in CheckEvent. Knows goes
// through NamesEqual instead, since it matches against the names a class lists for itself.
bool IsTimelineVerb(const std::string& verb) {
    for (const char* known : kTimelineVerbs) {
        if (verb == known) return true;
    }
    return false;
}

bool Knows(std::span<const char* const> commands, const std::string& verb) {
    for (const char* command : commands) {
        if (NamesEqual(command, verb.c_str())) return true;
    }
    return false;
}

// Builds the hint shown next to an unknown command. For a class listing A and B it gives "Name
// takes A, B"; the first entry follows a space and the later ones a comma. An empty list has its
// own sentence, so the text never ends in a bare "takes".
std::string Takes(const char* className, std::span<const char* const> commands) {
    if (commands.empty()) return std::string(className) + " takes no commands";
    std::string text = std::string(className) + " takes";
    for (size_t i = 0; i < commands.size(); ++i) {
        text += (i == 0 ? " " : ", ");
        text += commands[i];
    }
    return text;
}

// Why the player could not use a file's bytes; empty when it could. A file
// it can use may still come with a `warning`: it will not show all it should.
using Judge = std::string (*)(const FileData& data, std::string& warning);

// Runs the real decoder over the whole file and throws the image away; only the error code counts.
// The cut-short test comes after a successful decode, so a warning is set only for a picture that
// can be used.
std::string PictureProblem(const FileData& data, std::string& warning) {
    DecodedImage image;
    const ImageDecodeError error = DecodeImageFile(data.data(), data.size(), image);
    if (error != ImageDecodeError::None) return ImageDecodeErrorText(error);
    if (TgaCutShort(data.data(), data.size()))
        warning = "the TGA file ends before its pixels do; the rest is drawn black";
    return "";
}

// Never sets a warning, so a font is either usable or has a problem. The cutShort code that
// kFontFile carries is therefore not reached through this judge.
std::string FontProblem(const FileData& data, std::string&) {
    FontData font;
    const FontFileError error = ParseFontFile(data.data(), data.size(), font, false);
    return error == FontFileError::None ? "" : FontFileErrorText(error);
}

// The player tries a module first and the rest as a stream; neither needs a
// sound device to open.
std::string MusicProblem(const FileData& data, std::string& warning) {
    // The module attempt comes first, and only a file it turns down is tried as a stream. The
    // warning is taken from the module branch alone and stays empty when the module is whole.
    if (ModuleSource::Create(data.data(), data.size()) != nullptr) {
        warning = ModuleCutShortText(data.data(), data.size());
        return "";
    }
    if (StreamSource::Create(data.data(), data.size()) != nullptr) return "";
    // Both openings have failed by now, so the file is read once more just for the reason to
    // report.
    MusicInfo info;
    ReadMusicInfo(data.data(), data.size(), info);
    return info.problem;
}

// A kind of file: the largest the player reads, what it makes of one, and
// the finding for one that is usable but cut short.
struct FileKind {
    // Also the first half of the key in Walk::verdicts. It has to differ between kinds, or a file
    // used both as a picture and as a font would get the verdict of whichever was judged first.
    const char* name;
    uint32_t limit;
    Judge judge;
    CheckCode cutShort;
};

constexpr FileKind kPictureFile{"picture", kMaxPictureFileSize, PictureProblem,
                                CheckCode::PictureCutShort};
constexpr FileKind kFontFile{"font", kMaxFontFileSize, FontProblem, CheckCode::FontUnreadable};
constexpr FileKind kMusicFile{"music", kMaxMusicFileSize, MusicProblem, CheckCode::MusicCutShort};

// What the player would make of one file.
struct FileVerdict {
    // False only when the load failed with NotFound. A file that is there but could not be read
    // counts as found and carries the reason in `problem`, so it is reported as unusable and not
    // as missing.
    bool found = false;
    std::string problem;  // empty when the file is usable
    std::string warning;  // what a usable file lacks
};

// Whether `text` holds a well-formed UTF-8 sequence of two or more bytes: a
// script saved as UTF-8 rather than Latin-1.
bool HoldsUtf8(const std::string& text) {
    // Tries each byte as the lead of a sequence. In UTF-8 an e with an acute accent is C3 A9: C3
    // asks for two bytes and A9 has the top bits 10, so the answer is true. The same letter in
    // Latin-1 is E9, which asks for three bytes; a following plain letter such as 't' (74) is no
    // continuation byte, so the search goes on with the next byte.
    for (size_t i = 0; i < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // C0 and C1 are left out because they could only start overlong forms, and F5 and up
        // because they would lie beyond U+10FFFF. Plain ASCII and continuation bytes get length 0
        // and are skipped.
        const size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                              : lead >= 0xE0 && lead <= 0xEF ? 3
                              : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                             : 0;
        // The size test must stay ahead of the inner loop, which reads text[i + k] without a check
        // of its own. A sequence cut off by the end of the text does not count.
        if (length == 0 || i + length > text.size()) continue;
        bool continued = true;
        for (size_t k = 1; k < length; ++k)
            continued = continued && (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        if (continued) return true;
    }
    return false;
}

// A Latin-1 byte has the same value as its Unicode code point, so no table is needed: byte E9
// becomes "U+00E9".
std::string CodePoint(unsigned char byte) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", byte);
    return text;
}

// Whether an archive member can have the name that `name` asks for: one
// below data/ (no leading separator, no drive), without `.`, `..` or empty
// parts, which only a disk resolves.
bool ArchivableName(const std::string& name) {
    // A leading separator or a colon anywhere rules the name out before it is split. An empty name
    // goes the same way, which also keeps front() from being called on an empty string.
    if (name.empty() || name.front() == '\\' || name.front() == '/' ||
        name.find(':') != std::string::npos)
        return false;
    size_t start = 0;
    for (;;) {
        // Splits at both kinds of slash and tests the part between. "pics\logo.tga" passes with
        // the parts "pics" and "logo.tga"; "pics\..\logo.tga" fails at its second part, and
        // "pics\" fails because the part after the last separator is empty.
        const size_t end = name.find_first_of("/\\", start);
        const std::string part = name.substr(start, end == std::string::npos ? end : end - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

// The state of the script at the event being checked. It is right only if CheckEvent sees the
// events in file order, since a name, a deletion or a piece of music counts from its own line on;
// `published` is the exception and is filled beforehand. CheckScript sets the members by position,
// so a new member needs its place in that list too.
struct Walk {
    std::vector<CheckFinding>& findings;
    // Names are never taken out again, not even by DELETE. That is how CheckLayerName tells a
    // layer that never existed from one that has gone.
    std::set<std::string> layers;          // upper-case names created so far
    // A count and not a flag, because several NEW lines may use one name and each DELETE takes
    // away a single layer.
    std::map<std::string, int> alive;      // layers of each name not yet deleted
    std::map<std::string, int> deletedAt;  // the line whose DELETE took the last one
    // The glyph map of each readable font, by upper-case name.
    std::map<std::string, std::optional<std::array<int32_t, 256>>> glyphMaps;
    std::set<std::string> published;  // upper-case texture names of render targets
    // The registry class each layer name was last created with.
    std::map<std::string, const LayerRegistryEntry*> classes;
    // Files already judged, by kind and upper-case name: many layers share one.
    std::map<std::string, FileVerdict> verdicts;
    // The NEW lines (and classes) of the layers of each name that no PLAY
    // has reached yet, oldest first.
    std::map<std::string, std::vector<std::pair<int, const char*>>> unplayed;
    // May be null, in which case NoteNamed does nothing.
    std::vector<std::string>* namedFiles;  // when the caller wants them
    std::set<std::string> named;           // upper-case names in namedFiles
    // Empty until the first LoadMusic. It is set even when the file is missing or cannot be
    // played, so later checks ask for its verdict before they rely on it.
    std::string music;                     // the file of the last LoadMusic
    std::optional<bool> musicIsModule;     // of `music`, once asked
    std::optional<BeatGrid> beatGrid;      // laid over it by a SetBeatGrid

    // Lists a file once however its letters are cased, in the spelling and at the place of its
    // first use.
    void NoteNamed(const std::string& name) {
        if (namedFiles != nullptr && named.insert(UpperAscii(name)).second)
            namedFiles->push_back(name);
    }

    // `error` is given apart from the code and decides between "error" and "warning" in the
    // printed line, and through it what HasErrors answers.
    void Add(CheckCode code, bool error, int line, std::string detail) {
        findings.push_back({code, error, line, std::move(detail)});
    }

    // Reads the file with the limit its consumer sets, as the player would.
    const FileVerdict& JudgeFile(const FileKind& kind, const std::string& name) {
        // The key looks like "picture:LOGO.TGA". The reference handed back stays valid while
        // further files are judged, because a std::map does not move its elements when others are
        // added.
        const std::string key = std::string(kind.name) + ":" + UpperAscii(name);
        if (auto it = verdicts.find(key); it != verdicts.end()) return it->second;
        NoteNamed(name);
        FileVerdict verdict;
        if (std::optional<FileData> data = FileSystem::LoadFile(name.c_str(), "rb", kind.limit)) {
            verdict.found = true;
            // Asked for straight after the load, before the judge runs, because it tells of the
            // latest load only.
            const std::string archive = FileSystem::LastArchive();
            verdict.problem = kind.judge(*data, verdict.warning);
            // A member's contents are the archive's: say which one.
            const std::string in = archive.empty() ? "" : " (in " + archive + ")";
            if (!verdict.problem.empty()) verdict.problem += in;
            if (!verdict.warning.empty()) verdict.warning += in;
        } else if (FileSystem::LastFailure().error != FileError::NotFound) {
            // The file exists but could not be read. The failure's reason takes the place of the
            // judge's, as there are no bytes to judge.
            verdict.found = true;
            verdict.problem = FileFailureReason(FileSystem::LastFailure());
        }
        return verdicts.emplace(key, std::move(verdict)).first->second;
    }

    // Adds the kind's `missing` or `unusable` finding for file `name`;
    // nothing when it is usable.
    void CheckFile(const ScriptEvent& event, const std::string& name, const FileKind& kind,
                   CheckCode missing, CheckCode unusable) {
        // A missing file gets that one finding and nothing more. For a found file a problem hides
        // a warning, and the path check runs in either case, so one name can give two findings.
        // The findings are added for each event that uses the file, even though the file is judged
        // once.
        const FileVerdict& verdict = JudgeFile(kind, name);
        if (!verdict.found) {
            Add(missing, true, event.line, name);
            return;
        }
        if (!verdict.problem.empty())
            Add(unusable, true, event.line, name + ": " + verdict.problem);
        else if (!verdict.warning.empty())
            Add(kind.cutShort, false, event.line, name + ": " + verdict.warning);
        CheckSeparators(event, name);
    }

    // A found name that works as a loose file but not once the demo is
    // packed: written with `/` (this player reads it as `\` everywhere, a
    // player that matches archive members by `\` alone does not), or a path
    // no archive member has.
    void CheckSeparators(const ScriptEvent& event, const std::string& name) {
        // At most one of the two findings is given, and the stricter one wins: "../logo.tga" is
        // only called loose, since turning its slash around would not help. "pics/logo.tga" gets
        // the advice to write "pics\logo.tga".
        if (!ArchivableName(name)) {
            Add(CheckCode::LooseOnlyPath, false, event.line, name);
        } else if (name.find('/') != std::string::npos) {
            std::string written = name;
            std::replace(written.begin(), written.end(), '/', '\\');
            Add(CheckCode::SlashInPath, false, event.line, name + " (write " + written + ")");
        }
    }

    void CheckLayerName(const ScriptEvent& event, const std::string& name) {
        const std::string upper = UpperAscii(name);
        if (layers.count(upper) == 0) {
            Add(CheckCode::UnknownLayer, true, event.line, name);
        } else if (alive[upper] == 0 && deletedAt.count(upper) != 0) {
            Add(CheckCode::DeletedLayer, false, event.line,
                name + " (deleted on line " + std::to_string(deletedAt[upper]) + ")");
        }
    }

    void NoteDelete(const ScriptEvent& event) {
        // The test for more than zero keeps a surplus DELETE from driving the count negative,
        // which would make a later NEW look dead. The line is noted only when the count falls from
        // 1 to 0, so the surplus DELETE does not overwrite it either. With two layers of one name,
        // the first DELETE leaves 1 and notes nothing.
        int& count = alive[event.target];
        if (count > 0 && --count == 0) deletedAt[event.target] = event.line;
        // DELETE takes the layer furthest back: of those never moved to the
        // front, the oldest.
        auto& layersOfName = unplayed[event.target];
        if (!layersOfName.empty()) {
            AddNeverPlayed(event.target, layersOfName.front());
            layersOfName.erase(layersOfName.begin());
        }
    }

    void AddNeverPlayed(const std::string& name, const std::pair<int, const char*>& layer) {
        // The finding goes on the line of the NEW and not on the DELETE that settled it, so it is
        // added out of line order; CheckScript sorts afterwards.
        Add(CheckCode::NeverPlayed, false, layer.first, name + " (" + layer.second + ")");
    }

    // The layers still waiting for a PLAY when the script ends.
    void AddNeverPlayedAtEnd() {
        for (const auto& [name, layersOfName] : unplayed) {
            for (const auto& layer : layersOfName) AddNeverPlayed(name, layer);
        }
    }

    void CheckArgumentsOf(const ScriptEvent& event, const std::string& command,
                          const CommandArguments* reading, const char* text) {
        // A null reading means there is no description of the command's arguments to hold the text
        // against, so nothing is said about them.
        if (reading == nullptr) return;
        for (const ArgumentProblem& problem : CheckArguments(command, *reading, text)) {
            // Whether a duration in rows or beats works depends on the music loaded so far and not
            // on the text alone, so it is passed on to CheckTempo. It must not fall through,
            // because the table below has no entry for it.
            if (problem.kind == ArgumentProblem::InRowsOrBeats) {
                CheckTempo(event, problem.detail);
                continue;
            }
            // Indexed by the problem's kind, so the entries must stand in the order of the kinds
            // in ArgumentProblem, and a new kind needs an entry here or a branch above.
            static constexpr CheckCode kCodes[] = {
                CheckCode::TooManyArguments, CheckCode::TooFewArguments, CheckCode::WordForNumber,
                CheckCode::OctalNumber, CheckCode::UnknownDurationSuffix};
            Add(kCodes[problem.kind], false, event.line, problem.detail);
        }
    }

    // Whether the music of the last LoadMusic, found and playable, is a module.
    bool MusicIsModule() {
        // Loads and opens the file at the first question after a LoadMusic and keeps the answer;
        // CheckNew resets it for the next file. Callers make sure first that `music` is not empty
        // and that its verdict is good.
        if (!musicIsModule) {
            std::optional<FileData> data =
                FileSystem::LoadFile(music.c_str(), "rb", kMaxMusicFileSize);
            musicIsModule = data && ModuleSource::Create(data->data(), data->size()) != nullptr;
        }
        return *musicIsModule;
    }

    // A duration in rows or beats needs the tempo of a module or a beat grid.
    void CheckTempo(const ScriptEvent& event, const std::string& duration) {
        if (music.empty()) {
            Add(CheckCode::DurationWithoutTempo, false, event.line,
                duration + " (no LoadMusic before it)");
            return;
        }
        const FileVerdict& verdict = JudgeFile(kMusicFile, music);
        // Without playable music the question of tempo has no answer, and a second finding would
        // only repeat the cause.
        if (!verdict.found || !verdict.problem.empty()) return;  // said at the LoadMusic
        // A grid settles it without loading the file again, so it is asked for first.
        if (beatGrid || MusicIsModule()) return;
        Add(CheckCode::DurationWithoutTempo, false, event.line,
            duration + " (" + music + " is a stream without a SetBeatGrid)");
    }

    void CheckTime(const ScriptEvent& event) {
        // An event that keeps no time text has nothing written that could be checked.
        if (event.majorText.empty()) return;
        // Rows count from 0: with 16 rows to a bar, 15 is the last that fits and 16 is already
        // reported. The grid's own Index and Split work out the bar and row the time really falls
        // on, so the message follows the same arithmetic.
        if (beatGrid && event.timeMinor >= beatGrid->RowsPerBar()) {
            int32_t bar = 0, row = 0;
            beatGrid->Split(beatGrid->Index(event.timeMajor, event.timeMinor), bar, row);
            Add(CheckCode::RowPastBar, false, event.line,
                "a bar has " + std::to_string(beatGrid->RowsPerBar()) +
                    " rows: " + event.majorText + " " + event.minorText + " comes due at " +
                    std::to_string(bar) + " " + std::to_string(row));
        }
        // The second word of the time is no number, so the words after it were taken one place
        // off. The message shows how the line was read. The octal test is skipped, as there is no
        // proper pair of numbers to test.
        if (!IsIntegerToken(event.minorText)) {
            Add(CheckCode::OneNumberTime, false, event.line,
                "read as time " + std::to_string(event.timeMajor) + " " +
                    std::to_string(event.timeMinor) + ", target " +
                    (event.target.empty() ? "-" : event.target) + ", command " + event.command);
            return;
        }
        // Both numbers are tested on their own, so a line can get two findings. A time written 010
        // is read as 8, and the message gives that value next to the text.
        for (const std::string* text : {&event.majorText, &event.minorText}) {
            if (IsOctalToken(*text)) {
                const char* cursor = text->c_str();
                Add(CheckCode::OctalNumber, false, event.line,
                    "time " + event.majorText + " " + event.minorText + ": " + *text +
                        " reads as " + std::to_string(ReadInt(cursor, 0)));
            }
        }
    }

    // The glyphs a font file maps, or nothing when it cannot be read.
    const std::optional<std::array<int32_t, 256>>& GlyphMap(const std::string& fontName) {
        const std::string key = UpperAscii(fontName);
        if (auto it = glyphMaps.find(key); it != glyphMaps.end()) return it->second;
        // Stays empty when the file cannot be loaded or parsed, and is stored all the same, so a
        // bad font is tried once and not for each text that uses it.
        std::optional<std::array<int32_t, 256>> map;
        if (std::optional<FileData> data = FileSystem::LoadFile(fontName.c_str(), "rb")) {
            FontData font;
            if (ParseFontFile(data->data(), data->size(), font, false) == FontFileError::None)
                map = font.charMap;
        }
        return glyphMaps.emplace(key, map).first->second;
    }

    void CheckText(const ScriptEvent& event, const char* arguments) {
        char font[300];
        char text[kTokenScratch];
        const char* cursor = arguments;
        // Font and text are the first two tokens. If either is missing there is nothing to
        // compare; the argument check made before this call covers missing ones.
        if (!ReadToken(font, sizeof font, cursor) || !ReadToken(text, sizeof text, cursor)) return;
        const std::string written = text;
        if (HoldsUtf8(written)) Add(CheckCode::Utf8Text, false, event.line, "\"" + written + "\"");
        const auto& map = GlyphMap(font);
        // An unreadable font is reported through the layer's list of fonts in CheckNew, so nothing
        // is added here.
        if (!map) return;
        std::set<unsigned char> missing;
        for (const char c : written) {
            // A plain char may be negative above 7F and would index before the start of the map. A
            // negative map entry means the font has no glyph; a line feed needs none. The set
            // names each missing character once, in rising order, however often the text has it.
            const auto byte = static_cast<unsigned char>(c);
            if (byte != '\n' && (*map)[byte] < 0) missing.insert(byte);
        }
        if (missing.empty()) return;
        std::string detail = std::string(font) + " has none for";
        for (const unsigned char byte : missing) detail += " " + CodePoint(byte);
        Add(CheckCode::MissingGlyph, false, event.line, detail);
    }

    void CheckNew(const ScriptEvent& event) {
        const char* cursor = event.arguments.c_str();
        char name[300];
        // ReadToken moves the cursor past the name, so the checks below get the argument text
        // alone.
        if (!ReadToken(name, sizeof name, cursor)) {
            Add(CheckCode::NoClassName, false, event.line, "");
            return;
        }
        // Global commands are looked up before layer classes and leave early: they create no
        // layer, so none of the layer records below may change for them.
        if (const auto* command = LookupEntry(name, kGlobalCommandTable, kGlobalCommandCount)) {
            CheckArgumentsOf(event, command->name, GlobalCommandArguments(command->name), cursor);
            char file[300];
            // A second cursor, so that reading the file name leaves `cursor` at the start of the
            // arguments.
            const char* args = cursor;
            if (NamesEqual(command->name, "LoadMusic") && ReadToken(file, sizeof file, args)) {
                CheckFile(event, file, kMusicFile, CheckCode::MissingMusic,
                          CheckCode::MusicUnplayable);
                // Both the module answer and the grid belong to the former music and go with it. A
                // SetBeatGrid therefore counts only when it stands after the LoadMusic it is meant
                // for.
                music = file;
                musicIsModule.reset();
                beatGrid.reset();
            }
            if (NamesEqual(command->name, "SetBeatGrid")) CheckBeatGrid(event, cursor);
            return;
        }
        const auto* entry = LookupEntry(name, kLayerRegistry, kLayerRegistryCount);
        // An entry without a factory cannot create anything and is treated like a name that is not
        // in the registry.
        if (entry == nullptr || entry->factory == nullptr) {
            Add(CheckCode::UnknownClass, true, event.line, name);
            return;
        }
        CheckArgumentsOf(event, entry->name, NewLayerArguments(entry->name), cursor);
        if (event.target.empty()) Add(CheckCode::UnnamedLayer, false, event.line, entry->name);
        if (NamesEqual(entry->name, "TextPanel")) CheckText(event, cursor);
        // The layer is recorded before its files are checked, so one with a missing picture still
        // exists for later lines and they are not reported as naming an unknown layer. The target
        // is used as a key unchanged, while CheckLayerName looks names up in upper case, so
        // targets have to arrive in upper case.
        layers.insert(event.target);
        ++alive[event.target];
        classes[event.target] = entry;
        // A layer without a name is left out: no PLAY can name it, and the finding for unnamed
        // layers has already been made.
        if (!event.target.empty()) unplayed[event.target].emplace_back(event.line, entry->name);
        // The textures of a scene are named inside the scene file, so CheckScene finds them itself
        // and the asset list below is not used.
        if (NamesEqual(entry->name, "PlayScene")) return CheckScene(event, cursor);
        if (NamesEqual(entry->name, "RenderTarget")) CheckRenderTarget(event, cursor);
        LayerAssets assets;
        if (!ListLayerAssets(name, cursor, assets)) return;
        for (const std::string& texture : assets.publishedTextures)
            published.insert(UpperAscii(texture));
        for (const std::string& picture : assets.pictures) {
            // A name published by a render target is a texture made at run time, so no file is
            // looked for even if one of that name exists.
            if (!picture.empty() && published.count(UpperAscii(picture)) == 0) {
                CheckFile(event, picture, kPictureFile, CheckCode::MissingPicture,
                          CheckCode::PictureUndecodable);
            }
        }
        for (const std::string& font : assets.fonts) {
            if (!font.empty()) {
                CheckFile(event, font, kFontFile, CheckCode::MissingFont,
                          CheckCode::FontUnreadable);
            }
        }
    }

    void CheckBeatGrid(const ScriptEvent& event, const char* arguments) {
        BeatGrid grid;
        std::string why;
        // Arguments that are refused leave an earlier grid in force, since `beatGrid` is assigned
        // only at the very end.
        if (!ReadBeatGrid(arguments, grid, why)) {
            Add(CheckCode::BeatGridOutOfRange, true, event.line, why);
            return;
        }
        if (music.empty()) {
            Add(CheckCode::BeatGridUnused, false, event.line,
                "no LoadMusic before it (LoadMusic starts without a grid)");
            return;
        }
        const FileVerdict& verdict = JudgeFile(kMusicFile, music);
        if (!verdict.found || !verdict.problem.empty()) return;  // said at the LoadMusic
        if (MusicIsModule()) {
            Add(CheckCode::BeatGridUnused, false, event.line,
                music + " is a module: its positions stay orders and rows");
            return;
        }
        // Reached only for a playable stream. From here on CheckTime measures rows against this
        // grid and CheckTempo accepts durations in rows or beats, until the next LoadMusic.
        beatGrid = grid;
    }

    void CheckRenderTarget(const ScriptEvent& event, const char* arguments) {
        RenderTargetArguments target;
        // Arguments that cannot be read are passed over here, because CheckArgumentsOf has looked
        // at them already. The budget covers all surfaces together: 1024 x 512 x 2 comes to
        // 1048576 pixels.
        if (!RenderTarget::ReadArguments(arguments, target) ||
            RenderTarget::FitsPixelBudget(target)) {
            return;
        }
        Add(CheckCode::RenderTargetTooLarge, true, event.line,
            target.textureName + ": " + std::to_string(target.width) + " x " +
                std::to_string(target.height) + " x " + std::to_string(target.count) +
                " surfaces = " + std::to_string(target.Pixels()) + " pixels, over " +
                std::to_string(kMaxImagePixels));
    }

    // PlayScene takes its whole argument text as the scene's path.
    void CheckScene(const ScriptEvent& event, const char* path) {
        // The scene does not go through JudgeFile, which notes the other files, so it has to be
        // noted here.
        NoteNamed(path);
        Scene scene;
        // Taken before the load to tell a fresh failure from an old one. If the count has not
        // moved, LastFailure belongs to some earlier file and its reason must not be shown; the
        // finding then holds the path alone.
        const uint32_t failures = FileSystem::FailureCount();
        if (scene.LoadScene(nullptr, path, nullptr) != 0) {
            // The loader's own reading leaves the file system's reason.
            const FileProblem& failure = FileSystem::LastFailure();
            const bool told =
                FileSystem::FailureCount() != failures && failure.error != FileError::NotFound;
            Add(CheckCode::SceneUnreadable, true, event.line,
                told ? std::string(path) + ": " + FileFailureReason(failure) : path);
            return;
        }
        CheckSeparators(event, path);
        for (const SceneTexture& texture : scene.textures) {
            if (!texture.name.empty() && published.count(UpperAscii(texture.name)) == 0) {
                CheckFile(event, texture.name, kPictureFile, CheckCode::SceneTextureMissing,
                          CheckCode::SceneTextureUndecodable);
            }
        }
        for (const SceneProblem& problem : scene.Problems()) {
            // An instance without its mesh is the one scene problem counted as an error; the
            // others are warnings, as the scene still loads.
            if (problem.code == SceneProblemCode::InstanceMeshNotFound) {
                Add(CheckCode::SceneMeshNotFound, true, event.line, problem.detail);
            } else {
                Add(CheckCode::SceneProblem, false, event.line,
                    std::string(SceneProblemText(problem.code)) + " (" + problem.detail + ")");
            }
        }
    }

    void CheckEvent(const ScriptEvent& event) {
        const std::string& verb = event.command;
        CheckTime(event);
        // NEW leaves before the layer checks, since its target is a name about to be made and not
        // one that must exist.
        if (verb == "NEW") return CheckNew(event);
        CheckArgumentsOf(event, verb, VerbArguments(verb), event.arguments.c_str());
        if (verb == "FRAME") return;
        // For MOVEOUTSIDE the target is not looked up as a layer, but the names in its arguments
        // are. This check comes before NoteDelete, or the DELETE that takes the last layer would
        // be told that the layer is already deleted.
        if (verb != "MOVEOUTSIDE") CheckLayerName(event, event.target);
        if (verb == "DELETE") NoteDelete(event);
        // One PLAY clears all waiting layers of the name. A layer created under that name
        // afterwards starts a new list and needs a PLAY of its own.
        if (verb == "PLAY") unplayed.erase(event.target);
        if (verb == "MOVEINSIDE" || verb == "MOVEOUTSIDE") {
            const char* cursor = event.arguments.c_str();
            char name[300];
            while (ReadToken(name, sizeof name, cursor)) CheckLayerName(event, name);
        }
        if (!IsTimelineVerb(verb)) CheckCommand(event);
    }

    void CheckCommand(const ScriptEvent& event) {
        const auto known = classes.find(event.target);
        if (known == classes.end()) return;  // no layer: reported as such
        const LayerRegistryEntry& entry = *known->second;
        // No list at all means the class does not say what it takes, so its commands are not
        // judged. An empty list is different: it makes every command unknown.
        if (entry.commands == nullptr) return;
        const std::span<const char* const> commands = entry.commands();
        // An unknown command ends the check here, as its arguments have no meaning to test
        // against.
        if (!Knows(commands, event.command)) {
            Add(CheckCode::UnknownCommand, false, event.line,
                event.command + " (" + Takes(entry.name, commands) + ")");
            return;
        }
        CheckArgumentsOf(event, event.command, LayerCommandArguments(entry.name, event.command),
                         event.arguments.c_str());
        if (event.command == "SETEASE") {
            CheckWord(event, EaseShapeNames(), [](const char* word) {
                EaseShape shape;
                return FindEaseShape(word, shape);
            });
        } else if (event.command == "ALIGN" && NamesEqual(entry.name, "TextPanel")) {
            CheckWord(event, TextPanel::AlignNames(), [](const char* word) {
                TextAlign align;
                return TextPanel::FindAlign(word, align);
            });
        }
    }

    // A command that takes one of a few words: one it does not take is named
    // (a missing word is reported as a missing argument).
    template <typename Takes>
    void CheckWord(const ScriptEvent& event, std::span<const char* const> words, Takes takes) {
        char word[kTokenScratch];
        const char* cursor = event.arguments.c_str();
        // Only the first argument is tested. `takes` decides whether the word is accepted and
        // `words` serves just for the message, so the two must come from the same source or the
        // hint would be wrong.
        if (!ReadToken(word, sizeof word, cursor) || takes(word)) return;
        std::string list;
        for (const char* name : words) list += (list.empty() ? "" : ", ") + std::string(name);
        Add(CheckCode::UnknownWord, false, event.line,
            event.command + " " + word + " (it takes " + list + ")");
    }
};

}  // namespace

const char* CheckCodeText(CheckCode code) {
    // There is no default case, so a compiler can warn when a new code has no text. The line after
    // the switch answers for values outside the enumeration.
    switch (code) {
        case CheckCode::NoClassName:
            return "NEW without a class or command name does nothing";
        case CheckCode::UnknownClass:
            return "unknown layer class or global command";
        case CheckCode::UnknownLayer:
            return "no earlier NEW creates a layer of this name";
        case CheckCode::BlockingEvent:
            return "this event is later than events after it, which wait for it";
        case CheckCode::MissingPicture:
            return "picture not found";
        case CheckCode::MissingFont:
            return "font not found";
        case CheckCode::MissingMusic:
            return "music file not found";
        case CheckCode::SceneUnreadable:
            return "scene file cannot be read";
        case CheckCode::SceneTextureMissing:
            return "texture of the scene not found";
        case CheckCode::SceneMeshNotFound:
            return "scene instance names a mesh that is not found";
        case CheckCode::SceneProblem:
            return "scene shows less than it describes";
        case CheckCode::PictureUndecodable:
            return "picture cannot be decoded";
        case CheckCode::FontUnreadable:
            return "font cannot be loaded";
        case CheckCode::MusicUnplayable:
            return "music cannot be played";
        case CheckCode::SceneTextureUndecodable:
            return "texture of the scene cannot be decoded";
        case CheckCode::UnknownCommand:
            return "unknown command";
        case CheckCode::RenderTargetTooLarge:
            return "render target too large";
        case CheckCode::TooManyArguments:
            return "more arguments than the command reads";
        case CheckCode::TooFewArguments:
            return "fewer arguments than the command needs";
        case CheckCode::WordForNumber:
            return "a word where a number is read";
        case CheckCode::OctalNumber:
            return "a leading 0 makes the number octal";
        case CheckCode::OneNumberTime:
            return "the time has one number, so the words after it moved";
        case CheckCode::DeletedLayer:
            return "the layer of this name was deleted";
        case CheckCode::Utf8Text:
            return "the text holds UTF-8, the player reads Latin-1";
        case CheckCode::MissingGlyph:
            return "the font has no glyph for a character of the text";
        case CheckCode::DroppedGlobalLine:
            return "global line without a usable command is dropped";
        case CheckCode::UnnamedLayer:
            return "a layer made on a global line has no name, no line can reach it";
        case CheckCode::SlashInPath:
            return "the path uses /, which players that look archive members up by \\ alone "
                   "find only as a loose file";
        case CheckCode::LooseOnlyPath:
            return "found as a loose file only: no archive member has a path outside data\\ or "
                   "with ., .. or empty parts";
        case CheckCode::NeverPlayed:
            return "the layer is created but no PLAY reaches it: it is never updated nor drawn";
        case CheckCode::UnknownWord:
            return "a word the command does not take, nothing changes";
        case CheckCode::PictureCutShort:
            return "picture file is cut short";
        case CheckCode::MusicCutShort:
            return "music file is cut short";
        case CheckCode::BeatGridOutOfRange:
            return "beat grid not taken";
        case CheckCode::UnknownDurationSuffix:
            return "a duration with a suffix the player does not know";
        case CheckCode::DurationWithoutTempo:
            return "a duration in rows or beats where the music has no tempo: the transition is "
                   "at once";
        case CheckCode::BeatGridUnused:
            return "the beat grid has no stream to lay over";
        case CheckCode::RowPastBar:
            return "the row is past the end of its bar";
    }
    return "unknown finding";
}

// Gives, for example, "intro.txt:12: error: picture not found: logo.tga". Without a detail the
// last colon is left out as well.
std::string CheckFindingLine(const std::string& scriptName, const CheckFinding& finding) {
    return scriptName + ":" + std::to_string(finding.line) + ": " +
           (finding.error ? "error: " : "warning: ") + CheckCodeText(finding.code) +
           (finding.detail.empty() ? "" : ": ") + finding.detail;
}

std::vector<CheckFinding> CheckScript(const DemoScript& script,
                                      std::vector<std::string>* namedFiles) {
    std::vector<CheckFinding> findings;
    // Render targets publish their textures for the whole run: gather them
    // first so a picture may name a target created later in the file.
    Walk walk{findings, {}, {}, {}, {}, {}, {}, {}, {}, namedFiles, {}, {}, {}, {}};
    // This first pass gathers names and reports nothing; unreadable NEW lines are passed over
    // because the walk below reports them.
    for (const ScriptEvent& event : script.Events()) {
        if (event.command != "NEW") continue;
        const char* cursor = event.arguments.c_str();
        char name[300];
        LayerAssets assets;
        if (ReadToken(name, sizeof name, cursor) && ListLayerAssets(name, cursor, assets)) {
            for (const std::string& t : assets.publishedTextures)
                walk.published.insert(UpperAscii(t));
        }
    }
    for (const ScriptEvent& event : script.Events()) walk.CheckEvent(event);
    walk.AddNeverPlayedAtEnd();
    // Dropped lines never became events, so the walk has not seen them. Adding them before the
    // sort puts them at their place in the file.
    for (const DroppedLine& dropped : script.DroppedLines()) {
        walk.Add(
            CheckCode::DroppedGlobalLine, false, dropped.line,
            dropped.commandTooLong ? "its command has 32 characters or more" : "it has no command");
    }
    // Findings for a NEW that was never played are added late but carry an early line, so the list
    // is not yet in order. The stable sort keeps several findings of one line in the order they
    // were made.
    std::stable_sort(findings.begin(), findings.end(),
                     [](const CheckFinding& a, const CheckFinding& b) { return a.line < b.line; });

    // An event is blocking when some later event has an earlier time.
    const auto& events = script.Events();
    const ScriptEvent* earliestAfter = nullptr;
    std::vector<CheckFinding> blocking;
    for (size_t i = events.size(); i-- > 0;) {
        if (earliestAfter != nullptr && TimeBefore(*earliestAfter, events[i])) {
            blocking.push_back({CheckCode::BlockingEvent, false, events[i].line,
                                "line " + std::to_string(earliestAfter->line) + " waits"});
        }
        // On equal times the event further down stays remembered, as TimeBefore is strict, so the
        // message names that one.
        if (earliestAfter == nullptr || TimeBefore(events[i], *earliestAfter)) {
            earliestAfter = &events[i];
        }
    }
    // They were collected from the end of the script, so they are reversed to run in file order.
    // They follow all other findings and are not sorted in among them.
    findings.insert(findings.end(), blocking.rbegin(), blocking.rend());
    return findings;
}

bool ScriptFileCheck::HasErrors() const {
    // Warnings alone do not count. A script that failed to load does, since its single line is
    // marked as an error.
    return std::any_of(lines.begin(), lines.end(), [](const CheckedLine& l) { return l.error; });
}

ScriptFileCheck CheckScriptFile(const std::string& scriptName,
                                std::vector<std::string>* namedFiles) {
    ScriptFileCheck check;
    DemoScript script;
    if (script.LoadScript(nullptr, nullptr, scriptName.c_str(), kLayerRegistry,
                          kLayerRegistryCount) != 0) {
        std::string reason;
        // Only in this case does the last file failure belong to the script itself; for any other
        // load error it could tell of something else. `scriptMissing` is narrower still and stays
        // false for a file that exists but cannot be opened.
        if (script.LoadError() == ScriptLoadError::FileNotFound) {
            reason = ": " + DescribeFileFailure(FileSystem::LastFailure());
            check.scriptMissing = FileSystem::LastFailure().error == FileError::NotFound;
        }
        check.lines.push_back({true, scriptName + ":" + std::to_string(script.LoadErrorLine()) +
                                         ": error: " + script.LoadErrorText() + reason});
        // `loaded` stays at its initial value and no events are walked, so the load error is the
        // only line.
        return check;
    }
    check.loaded = true;
    check.eventCount = script.EventCount();
    for (const CheckFinding& finding : CheckScript(script, namedFiles))
        check.lines.push_back({finding.error, CheckFindingLine(scriptName, finding)});
    return check;
}

}  // namespace corvale
