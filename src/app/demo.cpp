// The objects of one run and the steps the loops share.
#include "app/demo.h"

#include <cstdio>

#include "app/stop_signal.h"
#include "files/file_system.h"

namespace corvale {

Demo::~Demo() {
    script.UnloadScript();
    music.ShutdownMusic();
    display.ReleaseDisplay();
    window.DestroyMainWindow();
    FileSystem::ShutdownFileSystem();
}

void PrepareFileSystem() {
    FileSystem::ResetFileSystem("");
    // Each archive goes to the head of the search: the last added is searched first.
    const std::vector<std::string> archives = ArchivesInSearchOrder("");
    for (auto path = archives.rbegin(); path != archives.rend(); ++path)
        FileSystem::AddArchive(path->c_str(), nullptr);
    FileSystem::SetSearchDirectory("data");
    // Said here, once: later, a member of a skipped archive is just not found.
    for (const SkippedArchive& skipped : FileSystem::SkippedArchives()) {
        std::fprintf(stderr, "corvale: archive %s skipped: %s\n", skipped.path.c_str(),
                     skipped.reason.c_str());
    }
}

void FitViewport(Demo& demo) {
    if (demo.script.EventCount() > 0) {
        demo.script.viewport.width = demo.display.AppliedMode().width;
        demo.script.viewport.height = demo.display.AppliedMode().height;
    }
}

bool Running(const Demo& demo) {
    return demo.window.Handle() != nullptr && demo.script.EventCount() != 0 &&
           demo.script.Cursor() != nullptr && StopSignal() == 0;
}

void DrawIfPossible(Demo& demo) {
    Device* device = demo.display.GetDevice();
    if (demo.display.IsUsable() ||
        (device != nullptr && device->TestCooperativeLevel() == D3DERR_DEVICENOTRESET)) {
        demo.script.RenderFrame();
    }
}

bool LoopDue(Demo& demo, const LoopRange& loop) {
    if (!loop.Active() || demo.window.Handle() == nullptr || demo.script.EventCount() == 0 ||
        StopSignal() != 0) {
        return false;
    }
    if (demo.script.Cursor() == nullptr) return true;
    MusicPosition position;
    demo.music.GetMusicPosition(position.major, position.minor);
    return loop.Reached(position);
}

LoopRange OptionLoop(const Options& options) {
    const LoopRangeOption& option = options.loopRange;
    if (!option.Given()) return {};
    return LoopRange({option.startMajor, option.startMinor}, {option.endMajor, option.endMinor});
}

}  // namespace corvale
