// The objects of one run and the steps the loops share.
#include "app/demo.h"

#include "app/stop_signal.h"
#include "files/file_system.h"

namespace corvale {

namespace {
constexpr const char* kArchiveExtensions[] = {"zip", "dat", "pak"};
}  // namespace

Demo::~Demo() {
    script.UnloadScript();
    music.ShutdownMusic();
    display.ReleaseDisplay();
    window.DestroyMainWindow();
    FileSystem::ShutdownFileSystem();
}

void PrepareFileSystem() {
    FileSystem::ResetFileSystem("");
    for (const char* extension : kArchiveExtensions)
        FileSystem::AddArchives("", extension, nullptr);
    FileSystem::SetSearchDirectory("data");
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

}  // namespace corvale
