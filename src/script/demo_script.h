// The loaded demo script: its timed events, the layers they created, the
// caches layers share, and the frame settings global commands change.
//
// Loading lives in demo_script.cpp, event dispatch in timeline.cpp, global
// commands in global_commands.cpp and drawing in frame_composition.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "script/layer.h"
#include "script/layer_index.h"
#include "script/script_parser.h"
#include "tokens/tokens.h"

namespace corvale {

class Display;
class MusicPlayer;
class TextureCache;
class FontCache;
class RenderContext;

// What dispatching one event did; reported to the dispatch observer (--trace).
enum class DispatchOutcome {
    LayerCreated,         // NEW made a layer
    GlobalCommandRun,     // NEW ran a global command
    GlobalCommandFailed,  // NEW ran a global command that could not do its work
    NoClassName,          // NEW without a class or command name
    UnknownClass,         // NEW with a name in neither table
    InitFailed,           // the class's Init failed
    VerbDone,             // DELETE, TOFRONT, PLAY, PAUSE, MOVE*, FRAME or a layer command
    NoSuchLayer,          // the event's layer does not exist
    UnknownCommand,       // a layer command the layer's class does not know: nothing done
};

// What dispatching one event did, with the names that say it (--trace).
struct DispatchReport {
    DispatchOutcome outcome = DispatchOutcome::VerbDone;
    std::string name;    // NEW: the class or global command; a layer command: the layer's class
    std::string reason;  // InitFailed, GlobalCommandFailed: why, when it was said
};

const char* DispatchOutcomeText(DispatchOutcome outcome);
// The outcome with its names, as --trace prints it after the event.
std::string DispatchReportText(const DispatchReport& report);

struct Viewport {
    int32_t x = 0, y = 0, width = 640, height = 480;
};

class DemoScript {
public:
    DemoScript();
    ~DemoScript();
    DemoScript(const DemoScript&) = delete;
    DemoScript& operator=(const DemoScript&) = delete;

    // Reads the script file into events (ParseScriptText) and creates the
    // caches. Returns 0, or 1 when the file is missing or a line is malformed
    // (see LoadError()).
    int LoadScript(MusicPlayer* music, Display* display, const char* fileName,
                   const LayerRegistryEntry* registry, int registryCount);
    // Releases layers, events and caches. Harmless when already unloaded.
    void UnloadScript();

    // Dispatches every due event in file order, then updates playing layers.
    void UpdateTimeline(uint32_t elapsed);
    // Dispatches at once, in file order, every event timed before (major,
    // minor), as if its time had come: starting or restarting in the middle
    // of a demo. FRAME lines do not stop it and no layer is updated; the music
    // is left where it is (the caller then puts it at that position).
    void CatchUp(int32_t major, int32_t minor);
    // Draws and presents one frame from the layer list.
    void RenderFrame();

    // The first listed layer with this name (ASCII case ignored), or null.
    // Constant time, through the name index.
    Layer* FindLayer(const char* name) const;

    // --- events and the cursor ---
    int32_t EventCount() const { return static_cast<int32_t>(events_.size()); }
    const std::vector<ScriptEvent>& Events() const { return events_; }
    // The next event to dispatch, or null when all are done or after DemoEnd.
    const ScriptEvent* Cursor() const {
        return cursor_ < events_.size() ? &events_[cursor_] : nullptr;
    }
    void EndDemo() { cursor_ = events_.size(); }

    ScriptLoadError LoadError() const { return loadError_; }
    int LoadErrorLine() const { return loadErrorLine_; }
    // The load error with what probably caused it (a time written with one
    // number shifts every word of its line).
    std::string LoadErrorText() const;
    // Global lines the last load dropped, in file order.
    const std::vector<DroppedLine>& DroppedLines() const { return dropped_; }

    // --- what layers reach through their owner ---
    MusicPlayer* Music() const { return music_; }
    Display* GetDisplay() const { return display_; }
    TextureCache* Textures() const { return textureCache_.get(); }
    FontCache* Fonts() const { return fontCache_.get(); }
    const std::list<std::unique_ptr<Layer>>& Layers() const { return layers_; }

    // Music position refreshed at the start of every timeline update.
    int32_t musicMajor = 0;
    int32_t musicMinor = 0;

    // Frame settings (global commands).
    bool blitMode = false;
    bool forceNoClear = false;
    bool retraceWait = false;
    Viewport viewport;
    uint32_t fillColor = 0xFF000000u;

    // Drawn over every frame just before it is presented (the --dev
    // overlay); may be empty.
    std::function<void(RenderContext&)> onOverlay;

    // Told about every dispatched event (the --trace option); may be empty.
    std::function<void(const ScriptEvent&, const DispatchReport&)> onDispatch;

    // Called by a class's Init or a global command when it fails, to say why
    // (--trace reports it).
    void NoteInitFailure(std::string reason) { initFailure_ = std::move(reason); }

private:
    // The step after a successful parse: the collaborators, the class table,
    // fresh caches listening to the display, the cursor at the start and the
    // frame settings at their defaults.
    void AttachCaches(MusicPlayer* music, Display* display, const LayerRegistryEntry* registry,
                      int registryCount);
    void Dispatch(const ScriptEvent& event);
    // Dispatches events from the cursor in file order while `due` holds for
    // the next one; with `frameEnds`, a FRAME line ends it too.
    template <typename Due>
    void DispatchWhile(Due due, bool frameEnds);
    void DispatchNew(const ScriptEvent& event, DispatchReport& report);
    void DispatchLayerCommand(Layer& layer, const ScriptEvent& event, DispatchReport& report);
    std::list<std::unique_ptr<Layer>>::iterator FindNode(const char* name);

    std::vector<ScriptEvent> events_;
    size_t cursor_ = 0;
    ScriptLoadError loadError_ = ScriptLoadError::None;
    int loadErrorLine_ = 0;
    bool loadErrorOneNumberTime_ = false;
    std::vector<DroppedLine> dropped_;
    std::string initFailure_;  // why the NEW being dispatched failed (a layer's Init, a command)

    MusicPlayer* music_ = nullptr;
    Display* display_ = nullptr;
    std::unique_ptr<TextureCache> textureCache_;
    std::unique_ptr<FontCache> fontCache_;
    const LayerRegistryEntry* registry_ = nullptr;
    int registryCount_ = 0;

    // Drawing order, back to front; owns every layer. Every change to the
    // list goes through layerIndex_ too.
    std::list<std::unique_ptr<Layer>> layers_;
    mutable LayerIndex layerIndex_;
};

// The first entry of a (name, function) table whose name equals `name`
// ignoring ASCII case, in table order; null when none does.
template <typename Entry>
const Entry* LookupEntry(const char* name, const Entry* table, int count) {
    for (int i = 0; i < count; ++i) {
        if (NamesEqual(name, table[i].name)) return &table[i];
    }
    return nullptr;
}

}  // namespace corvale
