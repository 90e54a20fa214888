// Which music file a script has loaded, and its beat grid.
#include "app/script_music.h"

#include <algorithm>

#include "tokens/tokens.h"

namespace corvale {

namespace {

// A path as the file system compares it: letter case and separators aside.
std::string PathKey(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return UpperAscii(path);
}

}  // namespace

bool RunsGlobalCommand(const ScriptEvent& event, const char* name) {
    if (event.command != "NEW") return false;
    const char* cursor = event.arguments.c_str();
    char word[300];
    return ReadToken(word, sizeof word, cursor) && NamesEqual(word, name);
}

std::string MusicLoadedBy(const std::vector<ScriptEvent>& events, size_t count) {
    std::string name;
    for (size_t i = 0; i < std::min(count, events.size()); ++i) {
        if (!RunsGlobalCommand(events[i], "LoadMusic")) continue;
        const char* cursor = events[i].arguments.c_str();
        char word[300];
        if (ReadToken(word, sizeof word, cursor) && ReadToken(word, sizeof word, cursor))
            name = word;
    }
    return name;
}

bool FindScriptBeatGrid(const std::vector<ScriptEvent>& events, const std::string& musicName,
                        BeatGrid& grid, int& line) {
    const std::string wanted = PathKey(musicName);
    bool loaded = false;  // the last LoadMusic so far names the file
    for (const ScriptEvent& event : events) {
        if (event.command != "NEW") continue;
        const char* cursor = event.arguments.c_str();
        char word[300];
        if (!ReadToken(word, sizeof word, cursor)) continue;
        if (NamesEqual(word, "LoadMusic")) {
            const std::string key = ReadToken(word, sizeof word, cursor) ? PathKey(word) : "";
            // A path given from elsewhere may lead to the file through data\.
            loaded = !key.empty() && (wanted.empty() || wanted == key ||
                                      (wanted.size() > key.size() && wanted.ends_with("\\" + key)));
        } else if (NamesEqual(word, "SetBeatGrid") && loaded) {
            std::string why;
            if (ReadBeatGrid(cursor, grid, why)) {
                line = event.line;
                return true;
            }
        }
    }
    return false;
}

}  // namespace corvale
