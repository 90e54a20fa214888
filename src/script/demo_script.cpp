// Script loading and unloading.
#include "script/demo_script.h"

#include <string>

#include "files/file_system.h"
#include "fonts/font_cache.h"
#include "textures/texture_cache.h"

namespace corvale {

namespace {

// The whole file as text mode reads it: CR LF folded into LF.
std::string ReadScriptText(VfsFile& file) {
    std::string text;
    char chunk[1 << 14];
    for (size_t got; (got = file.Read(chunk, sizeof chunk)) > 0;) text.append(chunk, got);
    return text;
}

}  // namespace

std::string DemoScript::LoadErrorText() const {
    std::string text = ScriptLoadErrorText(loadError_);
    if (loadErrorOneNumberTime_) {
        text += " (its time has one number, so the words after it moved: write two, e.g. \"5 0\")";
    }
    return text;
}

DemoScript::DemoScript() = default;

DemoScript::~DemoScript() {
    UnloadScript();
}

int DemoScript::LoadScript(MusicPlayer* music, Display* display, const char* fileName,
                           const LayerRegistryEntry* registry, int registryCount) {
    UnloadScript();
    loadError_ = ScriptLoadError::None;
    loadErrorLine_ = 0;
    loadErrorOneNumberTime_ = false;
    dropped_.clear();

    VfsFilePtr file(FileSystem::OpenFile(fileName, "rt", kMaxScriptFileSize));
    if (!file) {
        loadError_ = ScriptLoadError::FileNotFound;
        return 1;
    }
    ParsedScript parsed = ParseScriptText(ReadScriptText(*file));
    file.reset();
    dropped_ = std::move(parsed.dropped);
    if (parsed.error != ScriptLoadError::None) {
        loadError_ = parsed.error;
        loadErrorLine_ = parsed.errorLine;
        loadErrorOneNumberTime_ = parsed.errorOneNumberTime;
        return 1;
    }
    events_ = std::move(parsed.events);
    AttachCaches(music, display, registry, registryCount);
    return 0;
}

void DemoScript::AttachCaches(MusicPlayer* music, Display* display,
                              const LayerRegistryEntry* registry, int registryCount) {
    music_ = music;
    display_ = display;
    textureCache_ = std::make_unique<TextureCache>();
    fontCache_ = std::make_unique<FontCache>();
    // Both listen to the display, the font cache (newer) told first.
    if (display_ != nullptr) {
        textureCache_->Attach(*display_);
        fontCache_->Attach(*display_);
    }
    cursor_ = 0;
    registry_ = registry;
    registryCount_ = registryCount;
    blitMode = forceNoClear = retraceWait = false;
    viewport = Viewport{};
    fillColor = 0xFF000000u;
}

void DemoScript::UnloadScript() {
    // Layers go first, head to tail: they return their textures to the caches.
    layerIndex_.Clear();
    while (!layers_.empty()) layers_.pop_front();
    events_.clear();
    cursor_ = 0;
    // Caches are released even for a script without events, so that nothing
    // listens to the display after the script is gone.
    fontCache_.reset();
    textureCache_.reset();
}

}  // namespace corvale
