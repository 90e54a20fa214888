// The demo's expected length.
#include "app/demo_length.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "app/script_music.h"
#include "files/file_system.h"
#include "music/music_player.h"
#include "tokens/tokens.h"

namespace corvale {

namespace {

MusicPosition TimeOf(const ScriptEvent& event) {
    return {event.timeMajor, event.timeMinor};
}

// A SetMusicPos on the way: at `at` the music is put at `to`.
struct Jump {
    size_t index;
    MusicPosition at;
    MusicPosition to;
};

struct MusicTiming {
    const FileData& music;
    MusicPosition start;
    std::vector<Jump> jumps;  // in file order
    const BeatGrid* grid;     // a stream's beat grid, or null

    // Seconds from the start until the timeline reads `position`, the
    // events before `limit` having run: after the last jump among them that
    // came due before `position`, counted from where it put the music.
    double SecondsUntil(MusicPosition position, size_t limit) const {
        for (auto jump = jumps.rbegin(); jump != jumps.rend(); ++jump) {
            if (jump->index >= limit || jump->at > position) continue;
            const double before = SecondsUntil(jump->at, jump->index);
            if (before < 0) return -1;
            const double after =
                SecondsUntilPosition(music.data(), music.size(), jump->to, position, grid);
            return after < 0 ? -1 : before + after;
        }
        return SecondsUntilPosition(music.data(), music.size(), start, position, grid);
    }
};

}  // namespace

double ExpectedDemoSeconds(const DemoScript& script, MusicPosition start) {
    const std::vector<ScriptEvent>& events = script.Events();
    if (events.empty()) return 0;
    // The demo ends with its first DemoEnd, else with its last event; an
    // event runs once the position has reached every time up to it.
    size_t end = events.size() - 1;
    for (size_t i = 0; i < events.size(); ++i) {
        if (RunsGlobalCommand(events[i], "DemoEnd")) {
            end = i;
            break;
        }
    }
    MusicPosition last{};
    for (size_t i = 0; i <= end; ++i) last = std::max(last, TimeOf(events[i]));
    if (last <= start) return 0;

    const std::string name = MusicLoadedBy(events, end + 1);
    if (name.empty()) return -1;  // the position stays 0 0
    const std::optional<FileData> music =
        FileSystem::LoadFile(name.c_str(), "rb", kMaxMusicFileSize);
    if (!music) return -1;
    BeatGrid grid;
    int gridLine = 0;
    const bool gridded = FindScriptBeatGrid(events, name, grid, gridLine);
    MusicTiming timing{*music, start, {}, gridded ? &grid : nullptr};
    for (size_t i = 0; i < end; ++i) {
        // Jumps before the start were caught up and overridden by it.
        if (TimeOf(events[i]) < start || !RunsGlobalCommand(events[i], "SetMusicPos")) continue;
        const char* cursor = events[i].arguments.c_str();
        char word[300];
        ReadToken(word, sizeof word, cursor);
        timing.jumps.push_back({i, TimeOf(events[i]), {ReadInt(cursor, 0), 0}});
    }
    return timing.SecondsUntil(last, end);
}

}  // namespace corvale
