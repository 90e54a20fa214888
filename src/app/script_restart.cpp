// Restarting the script where the music is.
#include "app/script_restart.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/layer_registry.h"
#include "app/script_music.h"
#include "app/stop_signal.h"
#include "files/disk.h"
#include "files/file_system.h"
#include "music/music_info.h"
#include "script/global_commands.h"
#include "script/layer.h"
#include "tokens/tokens.h"

namespace corvale {

void PlayFrom(Demo& demo, int32_t major, int32_t minor) {
    // The music starts sounding after the restart's first frame (the loops
    // release the hold), so the catch-up's loads do not eat into it.
    demo.music.HoldStart(true);
    demo.script.CatchUp(major, minor);
    demo.music.SetMusicPositionAt(major, minor);
}

namespace {

// The events a catch-up to `at` dispatches: those before the first one
// timed at or after it, in file order.
size_t EventsBefore(const std::vector<ScriptEvent>& events, MusicPosition at) {
    size_t count = 0;
    while (count < events.size() &&
           MusicPosition{events[count].timeMajor, events[count].timeMinor} < at) {
        ++count;
    }
    return count;
}

// Checks position (major, minor), written in `form`, against the music the
// script's events load before it: false with `why` when it lies past the
// music's end or is written in the other kind's form.
bool CheckPosition(const Demo& demo, int32_t major, int32_t minor, StartForm form,
                   std::string& why) {
    const auto& events = demo.script.Events();
    const std::string name = MusicLoadedBy(events, EventsBefore(events, {major, minor}));
    MusicInfo info;
    std::optional<FileData> data;
    if (!name.empty()) data = FileSystem::LoadFile(name.c_str(), "rb");
    if (!data || !ReadMusicInfo(data->data(), data->size(), info)) {
        if (major == 0 && minor == 0) return true;
        why = name.empty() ? "the script loads no music before that position, so the position "
                             "stays 0 0"
                           : "the music " + name + " cannot be played, so the position stays 0 0";
        return false;
    }
    const BeatGrid* grid = info.module ? nullptr : demo.music.Grid();
    if (info.module && form == StartForm::Seconds) {
        why = name + " is a module: its positions are ORDER or ORDER:ROW";
        return false;
    }
    if (grid != nullptr && form == StartForm::Seconds) {
        why = name + " has a beat grid: its positions are BAR or BAR:ROW";
        return false;
    }
    if (!info.module && grid == nullptr && form == StartForm::OrderRow) {
        why = name + " is a stream: its positions are seconds, e.g. 12 or 12.5";
        return false;
    }
    std::string where;
    if (!PositionInMusic(info, major, minor, where, grid)) {
        why = "past the end of " + name + ": " + where;
        return false;
    }
    return true;
}

// False with `why` when the demo ends at or before `at`: its events up to
// the first DemoEnd are all timed before it, or at it.
bool DemoPlaysPast(const DemoScript& script, MusicPosition at, std::string& why) {
    MusicPosition last{};
    for (const ScriptEvent& event : script.Events()) {
        last = std::max(last, MusicPosition{event.timeMajor, event.timeMinor});
        if (RunsGlobalCommand(event, "DemoEnd")) break;
    }
    if (at < last) return true;
    why = "the demo ends at " + std::to_string(last.major) + " " + std::to_string(last.minor) +
          ", not after the loop's start";
    return false;
}

}  // namespace

bool StartFrom(Demo& demo, const Options& options, std::string& why) {
    const LoopRangeOption& loop = options.loopRange;
    const bool started = options.startPosition >= 0;
    const int32_t major = started ? options.startPosition : loop.startMajor;
    const int32_t minor = started ? options.startMinor : loop.startMinor;
    demo.music.HoldStart(true);
    demo.script.CatchUp(major, minor);
    std::string problem;
    if (started && !CheckPosition(demo, major, minor, options.startForm, problem)) {
        why = "--start " + options.startText + ": " + problem;
        return false;
    }
    if (loop.Given() &&
        (!CheckPosition(demo, loop.startMajor, loop.startMinor, loop.startForm, problem) ||
         !CheckPosition(demo, loop.endMajor, loop.endMinor, loop.endForm, problem) ||
         !DemoPlaysPast(demo.script, {loop.startMajor, loop.startMinor}, problem))) {
        why = "--loop-range " + loop.text + ": " + problem;
        return false;
    }
    demo.music.SetMusicPositionAt(major, minor);
    return true;
}

bool Restart(Demo& demo, const Options& options, int32_t major, int32_t minor) {
    const char* name = options.scriptName.c_str();
    {
        DemoScript candidate;
        if (candidate.LoadScript(nullptr, nullptr, name, kLayerRegistry, kLayerRegistryCount) !=
            0) {
            // A stop refuses the file: the run ends, nothing to say.
            if (StopSignal() != 0) return false;
            std::fprintf(stderr, "corvale: %s:%d: %s; still playing the previous version\n", name,
                         candidate.LoadErrorLine(), candidate.LoadErrorText().c_str());
            return false;
        }
        // An editor may have emptied the file before writing it.
        if (candidate.EventCount() == 0) {
            std::fprintf(stderr, "corvale: %s has no events; still playing the previous version\n",
                         name);
            return false;
        }
    }
    // The position is the running music's, so its units say how to write it.
    const MusicUnits units = demo.music.Units();
    demo.script.UnloadScript();
    if (demo.script.LoadScript(&demo.music, &demo.display, name, kLayerRegistry,
                               kLayerRegistryCount) != 0) {
        if (StopSignal() == 0)
            std::fprintf(stderr, "corvale: %s could not be loaded again\n", name);
        return false;
    }
    FitViewport(demo);
    // Said first, so that the events caught up follow it in a trace.
    if (units == MusicUnits::SecondsTenths) {
        std::fprintf(stderr, "corvale: %s restarted at %d.%d s\n", name, major, minor);
    } else {
        std::fprintf(stderr, "corvale: %s restarted at %s %d, row %d\n", name,
                     units == MusicUnits::BarRow ? "bar" : "order", major, minor);
    }
    PlayFrom(demo, major, minor);
    return true;
}

std::string LooseScriptPath(const Options& options) {
    std::string path = std::string(FileSystem::SearchDirectory()) + "/" + options.scriptName;
    std::replace(path.begin(), path.end(), '\\', '/');
    return KindOf(path) == DiskKind::RegularFile ? path : std::string();
}

bool FileWatch::Settled(uint32_t now) {
    if (Changed(now)) {
        pending_ = true;
        changedAt_ = now;
        return false;
    }
    if (!pending_ || now - changedAt_ < kWatchSettleMs) return false;
    pending_ = false;
    return true;
}

bool FileWatch::Vanished(uint32_t now) {
    if (Changed(now)) {
        pending_ = true;
        changedAt_ = now;
    }
    if (!missing_ || vanishTold_ || now - missingAt_ < kWatchSettleMs) return false;
    vanishTold_ = true;
    return true;
}

bool FileWatch::Changed(uint32_t now) {
    FileStamp stamp;
    if (path_.empty()) return false;
    if (!ReadFileStamp(path_, stamp)) {
        if (!missing_) {
            missing_ = true;
            vanishTold_ = false;
            missingAt_ = now;
        }
        return false;
    }
    const bool returned = missing_;
    missing_ = false;
    const bool changed = returned || stamp != stamp_;
    stamp_ = stamp;
    return changed;
}

}  // namespace corvale
