// Which music file a script has loaded.
#include "app/script_music.h"

#include <algorithm>

#include "tokens/tokens.h"

namespace corvale {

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

}  // namespace corvale
