// Script loading and unloading.
#include "script/demo_script.h"

#include <cstring>

#include "files/file_system.h"
#include "fonts/font_cache.h"
#include "textures/texture_cache.h"
#include "tokens/tokens.h"

namespace corvale {

namespace {

constexpr int kLineCapacity = 1000;

// Whether `text` starts as a "%i" number does: the second time token of a
// line written with one number is a word.
bool StartsNumber(const std::string& text) {
    int32_t value = 0;
    return ScanInt(text.c_str(), value);
}

}  // namespace

const char* ScriptLoadErrorText(ScriptLoadError error) {
    switch (error) {
        case ScriptLoadError::None:
            return "no error";
        case ScriptLoadError::FileNotFound:
            return "script file cannot be opened";
        case ScriptLoadError::MissingTarget:
            return "line has no target name";
        case ScriptLoadError::TargetTooLong:
            return "target name has 32 characters or more";
        case ScriptLoadError::MissingCommand:
            return "line has no command";
        case ScriptLoadError::CommandTooLong:
            return "command has 32 characters or more";
    }
    return "unknown error";
}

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

    int32_t timeMajor = 0;
    int32_t timeMinor = 0;
    int depth = 0;
    bool pending = false;
    int lineNumber = 0;
    bool lineEnded = true;  // a line longer than the capacity arrives in pieces
    char line[kLineCapacity];

    while (!file->AtEnd() && file->ReadLine(line, kLineCapacity, false) != nullptr) {
        if (lineEnded) ++lineNumber;
        const size_t length = std::strlen(line);
        lineEnded = length > 0 && line[length - 1] == '\n';

        CleanLine(line, line);
        if (line[0] == '\0') continue;
        if (line[0] == '{' || line[0] == '}') {
            depth += line[0] == '{' ? 1 : -1;
            continue;
        }
        if (depth > 0) continue;

        ScriptEvent event;
        event.line = lineNumber;
        pending = true;
        const char* cursor = line;
        if (line[0] >= '0' && line[0] <= '9') {
            char timeToken[kLineCapacity];
            const char* peek = cursor;
            if (ReadToken(timeToken, sizeof timeToken, peek)) event.majorText = timeToken;
            if (ReadToken(timeToken, sizeof timeToken, peek)) event.minorText = timeToken;
            timeMajor = ReadInt(cursor, 0);
            timeMinor = ReadInt(cursor, 0);
        }
        event.timeMajor = timeMajor;
        event.timeMinor = timeMinor;

        char token[kLineCapacity];
        if (!ReadToken(token, sizeof token, cursor)) {
            loadError_ = ScriptLoadError::MissingTarget;
            break;
        }
        if (std::strlen(token) >= ScriptEvent::kNameCapacity) {
            loadError_ = ScriptLoadError::TargetTooLong;
            break;
        }
        const bool global = token[0] == '-';
        if (global) {
            pending = false;
        } else {
            event.target = token;
        }

        const bool hasCommand = ReadToken(token, sizeof token, cursor);
        if (hasCommand && std::strlen(token) < ScriptEvent::kNameCapacity) {
            event.command = token;
            event.command = UpperAscii(event.command);
            event.target = UpperAscii(event.target);
            event.arguments = cursor;
            events_.push_back(std::move(event));
            pending = false;
        } else if (pending) {
            loadError_ =
                hasCommand ? ScriptLoadError::CommandTooLong : ScriptLoadError::MissingCommand;
            loadErrorOneNumberTime_ = !event.majorText.empty() && !StartsNumber(event.minorText);
            break;
        } else {
            // A global line without a usable command is dropped silently.
            dropped_.push_back({lineNumber, hasCommand});
        }
    }
    file.reset();

    if (pending) {
        loadErrorLine_ = lineNumber;
        events_.clear();
        return 1;
    }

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
    return 0;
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
