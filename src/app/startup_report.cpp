// Start-up failure reasons.
#include "app/startup_report.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <vector>

#include "files/disk.h"
#include "files/disk_path.h"
#include "files/file_system.h"
#include "script/script_parser.h"
#include "tokens/tokens.h"

namespace corvale {

namespace {

// The archives the player registers in `directory`, by name.
std::vector<std::string> ArchivesIn(const std::string& directory) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        const std::string extension = UpperAscii(entry.path().extension().string());
        if (extension == ".ZIP" || extension == ".DAT" || extension == ".PAK")
            names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Whether `name` (relative to the search directory) is a script: text that
// loads, with a NEW among its events. Scene files are text too, and some
// load as lines of targets and commands, but none makes a layer.
bool HoldsEvents(const std::string& name) {
    const std::optional<FileData> text =
        FileSystem::LoadFile(name.c_str(), "rt", kMaxScriptFileSize);
    if (!text) return false;
    const std::string_view view(reinterpret_cast<const char*>(text->data()), text->size());
    const ParsedScript parsed = ParseScriptText(view);
    return std::any_of(parsed.events.begin(), parsed.events.end(),
                       [](const ScriptEvent& event) { return event.command == "NEW"; });
}

// How many files at most are opened to look for scripts: a data directory
// of thousands of scene files must not hold up the message.
constexpr size_t kScriptCandidatesMax = 200;

bool IsTextFile(std::string_view name) {
    return name.size() > 4 && UpperAscii(std::string(name.substr(name.size() - 4))) == ".TXT";
}

// The scripts the player could be asked for with --script: loose *.txt
// files below the search directory and archive members below it, as names
// relative to it with `\`. Each name once, loose files first, sorted.
std::vector<std::string> ScriptsFound(const std::string& dataDirectory) {
    std::vector<std::string> candidates;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(dataDirectory, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (!it->is_regular_file(error) || !IsTextFile(it->path().filename().string())) continue;
        std::string name = std::filesystem::relative(it->path(), dataDirectory, error).string();
        std::replace(name.begin(), name.end(), '/', '\\');
        candidates.push_back(name);
    }
    std::sort(candidates.begin(), candidates.end());
    const std::string prefix = std::string(FileSystem::SearchDirectory()) + "\\";
    std::vector<std::string> members;
    for (const std::string& member : FileSystem::ArchiveMemberNames()) {
        if (member.size() > prefix.size() &&
            EqualIgnoringCase(member.substr(0, prefix.size()), prefix) && IsTextFile(member))
            members.push_back(member.substr(prefix.size()));
    }
    std::sort(members.begin(), members.end());
    candidates.insert(candidates.end(), members.begin(), members.end());

    std::vector<std::string> scripts;
    std::set<std::string> seen;
    for (const std::string& name : candidates) {
        if (seen.size() >= kScriptCandidatesMax) break;
        if (!seen.insert(UpperAscii(name)).second) continue;
        if (HoldsEvents(name)) scripts.push_back(name);
    }
    return scripts;
}

// `word` as a shell reads it back: quoted when it holds more than letters,
// digits and . _ - (a `\` in a script's path, a space).
std::string ShellWord(const std::string& word) {
    const bool plain = std::all_of(word.begin(), word.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
    });
    if (plain) return word;
    std::string quoted = "'";
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// "; the scripts found are A, B; play one with --script A", or the -C hint
// when there is none.
std::string ScriptsHint(const Options& options, const std::string& dataDirectory) {
    const std::vector<std::string> scripts = ScriptsFound(dataDirectory);
    if (scripts.empty()) {
        return options.workDirectory.empty()
                   ? "; run the player where data/ is, or name that directory with -C DIR"
                   : "";
    }
    constexpr size_t kNamesShown = 10;
    std::string text = scripts.size() == 1 ? "; the script found is" : "; the scripts found are";
    for (size_t i = 0; i < scripts.size() && i < kNamesShown; ++i)
        text += (i == 0 ? " " : ", ") + scripts[i];
    if (scripts.size() > kNamesShown)
        text += " and " + std::to_string(scripts.size() - kNamesShown) + " more";
    return text + "; play one with --script " + ShellWord(scripts.front());
}

std::string NotFoundReason(const Options& options, const std::string& workDirectory) {
    const std::string data = JoinPath(workDirectory, FileSystem::SearchDirectory());
    std::error_code error;
    std::string text =
        "the script " + options.scriptName + " was not found: looked in " + JoinPath(data, "");
    if (!std::filesystem::is_directory(data, error)) text += " (there is no such directory)";
    const std::vector<std::string> archives = ArchivesIn(workDirectory);
    if (archives.empty()) {
        text += " and found no archive (.pak, .dat, .zip) in " + workDirectory;
    } else {
        text += " and in the archives";
        for (const std::string& name : archives) text += " " + name;
    }
    return text + ScriptsHint(options, data);
}

}  // namespace

std::string MissingScriptHint(const Options& options, const std::string& workDirectory) {
    return ScriptsHint(options, JoinPath(workDirectory, FileSystem::SearchDirectory()));
}

std::string ScriptFailureReason(const Options& options, const DemoScript& script,
                                const std::string& workDirectory) {
    if (script.LoadError() == ScriptLoadError::FileNotFound) {
        // A script that exists but cannot be used says why; a missing one
        // says where it was looked for.
        const FileProblem& failure = FileSystem::LastFailure();
        if (failure.error != FileError::NotFound && failure.error != FileError::None)
            return "the script " + DescribeFileFailure(failure);
        return NotFoundReason(options, workDirectory);
    }
    return options.scriptName + ":" + std::to_string(script.LoadErrorLine()) + ": " +
           script.LoadErrorText();
}

std::string DisplayFailureReason(const Options& options, bool haveWindow,
                                 const std::string& systemReason) {
    std::string text = haveWindow
                           ? "no display mode of " + std::to_string(options.width) + " x " +
                                 std::to_string(options.height) + " (32 or 16 bits) could be set"
                           : "no window could be made";
    if (!systemReason.empty()) text += ": " + systemReason;
    return text;
}

}  // namespace corvale
