// Restarting the script where the music is.
#include "app/script_restart.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "resources/file_system.h"
#include "script/layer.h"

namespace corvale {

void PlayFrom(Demo& demo, int32_t position) {
    demo.script.CatchUp(position, 0);
    demo.music.SetMusicPosition(position);
}

bool Restart(Demo& demo, const Options& options, int32_t position) {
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
    demo.script.UnloadScript();
    if (demo.script.LoadScript(&demo.music, &demo.display, name, kLayerRegistry,
                               kLayerRegistryCount) != 0) {
        std::fprintf(stderr, "corvale: %s could not be loaded again\n", name);
        return false;
    }
    FitViewport(demo);
    PlayFrom(demo, position);
    std::fprintf(stderr, "corvale: %s restarted at %s %d\n", name,
                 demo.music.PlaysStream() ? "second" : "order", position);
    return true;
}

std::string LooseScriptPath(const Options& options) {
    std::string path = std::string(FileSystem::SearchDirectory()) + "/" + options.scriptName;
    std::replace(path.begin(), path.end(), '\\', '/');
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? path : std::string();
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
    struct stat info {};
    if (path_.empty() || stat(path_.c_str(), &info) != 0) return false;
    const bool changed = info.st_mtim.tv_sec != seconds_ || info.st_mtim.tv_nsec != nanoseconds_ ||
                         info.st_size != size_;
    seconds_ = info.st_mtim.tv_sec;
    nanoseconds_ = info.st_mtim.tv_nsec;
    size_ = info.st_size;
    return changed;
}

}  // namespace corvale
