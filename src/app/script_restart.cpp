// Restarting the script where the music is.
#include "app/script_restart.h"

#include <algorithm>
#include <cstdio>

#include "app/layer_registry.h"
#include "app/script_music.h"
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

bool StartFrom(Demo& demo, const Options& options, std::string& why) {
    const int32_t major = options.startPosition, minor = options.startMinor;
    demo.music.HoldStart(true);
    demo.script.CatchUp(major, minor);
    // The music loaded by the events dispatched so far.
    const auto& events = demo.script.Events();
    const std::string name =
        MusicLoadedBy(events, demo.script.Cursor() != nullptr
                                  ? static_cast<size_t>(demo.script.Cursor() - events.data())
                                  : events.size());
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
    if (info.module && options.startForm == StartForm::Seconds) {
        why = name + " is a module: its positions are ORDER or ORDER:ROW";
        return false;
    }
    if (!info.module && options.startForm == StartForm::OrderRow) {
        why = name + " is a stream: its positions are seconds, e.g. 12 or 12.5";
        return false;
    }
    std::string where;
    if (!PositionInMusic(info, major, minor, where)) {
        why = "past the end of " + name + ": " + where;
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
    // The position is the running music's, so its kind says how to write it.
    const bool stream = demo.music.PlaysStream();
    demo.script.UnloadScript();
    if (demo.script.LoadScript(&demo.music, &demo.display, name, kLayerRegistry,
                               kLayerRegistryCount) != 0) {
        std::fprintf(stderr, "corvale: %s could not be loaded again\n", name);
        return false;
    }
    FitViewport(demo);
    // Said first, so that the events caught up follow it in a trace.
    if (stream) {
        std::fprintf(stderr, "corvale: %s restarted at %d.%d s\n", name, major, minor);
    } else {
        std::fprintf(stderr, "corvale: %s restarted at order %d, row %d\n", name, major, minor);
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
    if (Changed()) {
        pending_ = true;
        changedAt_ = now;
        return false;
    }
    if (!pending_ || now - changedAt_ < kWatchSettleMs) return false;
    pending_ = false;
    return true;
}

bool FileWatch::Changed() {
    FileStamp stamp;
    if (path_.empty() || !ReadFileStamp(path_, stamp)) return false;
    const bool changed = stamp != stamp_;
    stamp_ = stamp;
    return changed;
}

}  // namespace corvale
