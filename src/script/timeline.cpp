// The timeline: dispatches due events in file order against the music
// position, then advances every playing layer.
#include <cstring>

#include "music/music_player.h"
#include "script/demo_script.h"
#include "script/global_commands.h"
#include "tokens/tokens.h"

namespace corvale {

namespace {

// Runs the script against the music: each update reads the position, dispatches events from
// cursor_ on until one is not yet due or a FRAME ends the pass, then advances the playing layers
// and drops closed ones. Dispatch picks the action by verb and hands a report of the outcome to
// onDispatch. Layers enter, move within and leave layers_ here, each time with the matching
// layerIndex_ call, or later look-ups by name would go wrong.
constexpr int kNameToken = 300;

// Due when the event's time is not after the position (major first, signed).
bool IsDue(const ScriptEvent& event, int32_t major, int32_t minor) {
    // At position (2, 16) an event at (1, 40) is due through its smaller major, (2, 16) is due as
    // well, and (2, 17) waits.
    return event.timeMajor < major || (event.timeMajor == major && event.timeMinor <= minor);
}

}  // namespace

const char* DispatchOutcomeText(DispatchOutcome outcome) {
    switch (outcome) {
        case DispatchOutcome::LayerCreated:
            return "layer created";
        case DispatchOutcome::GlobalCommandRun:
            return "global command run";
        case DispatchOutcome::GlobalCommandFailed:
            return "global command failed";
        case DispatchOutcome::NoClassName:
            return "no class or command name after NEW";
        case DispatchOutcome::UnknownClass:
            return "unknown class or command";
        case DispatchOutcome::InitFailed:
            return "layer not created: its Init failed";
        case DispatchOutcome::VerbDone:
            return "done";
        case DispatchOutcome::NoSuchLayer:
            return "no layer of that name";
        case DispatchOutcome::UnknownCommand:
            return "unknown command, nothing done";
    }
    // Reached only by a value without a case above; with no default label, compilers can warn
    // about an enumerator that lacks a text.
    return "unknown outcome";
}

// Builds on the fixed outcome text with the report's name and reason where they help: an unknown
// class Foo gives "unknown class or command: Foo". Outcomes without such details fall through to
// the fixed text.
std::string DispatchReportText(const DispatchReport& report) {
    const std::string& name = report.name;
    switch (report.outcome) {
        case DispatchOutcome::LayerCreated:
            return name + " layer created";
        case DispatchOutcome::GlobalCommandRun:
            return "global command " + name + " run";
        case DispatchOutcome::GlobalCommandFailed:
            return "global command " + name + " failed: " + report.reason;
        case DispatchOutcome::UnknownClass:
            return std::string(DispatchOutcomeText(report.outcome)) + ": " + name;
        case DispatchOutcome::InitFailed:
            return name + " layer not created: " +
                   (report.reason.empty() ? "its Init failed" : report.reason);
        case DispatchOutcome::UnknownCommand:
            return std::string(DispatchOutcomeText(report.outcome)) +
                   (name.empty() ? "" : " (" + name + " does not know it)");
        default:
            return DispatchOutcomeText(report.outcome);
    }
}

std::list<std::unique_ptr<Layer>>::iterator DemoScript::FindNode(const char* name) {
    return layerIndex_.Find(layers_, name);
}

Layer* DemoScript::FindLayer(const char* name) const {
    // Find takes a mutable list because it returns a mutable iterator; the list itself is not
    // changed, so the cast keeps this look-up const for callers.
    auto& layers = const_cast<std::list<std::unique_ptr<Layer>>&>(layers_);
    const auto node = layerIndex_.Find(layers, name);
    return node != layers.end() ? node->get() : nullptr;
}

void DemoScript::DispatchNew(const ScriptEvent& event, DispatchReport& report) {
    const char* cursor = event.arguments.c_str();
    char className[kNameToken];
    if (!ReadToken(className, sizeof className, cursor)) {
        report.outcome = DispatchOutcome::NoClassName;
        return;
    }
    report.name = className;
    // Global commands are tried before layer classes, so a command hides a class that has the same
    // name.
    if (const auto* command = LookupEntry(className, kGlobalCommandTable, kGlobalCommandCount)) {
        report.name = command->name;
        // A reason left here is the only sign that a global command failed, so one from an earlier
        // event must be cleared first.
        initFailure_.clear();
        command->command(*this, event.target.c_str(), cursor);
        report.outcome = initFailure_.empty() ? DispatchOutcome::GlobalCommandRun
                                              : DispatchOutcome::GlobalCommandFailed;
        report.reason = std::move(initFailure_);
        return;
    }
    const auto* entry = LookupEntry(className, registry_, registryCount_);
    // An entry without a factory cannot make a layer and is reported like a name that is not in
    // the table.
    if (entry == nullptr || entry->factory == nullptr) {
        report.outcome = DispatchOutcome::UnknownClass;
        return;
    }
    report.name = entry->name;
    initFailure_.clear();
    // The cursor now stands after the class name, so the factory gets only the remaining
    // arguments. The new layer is not listed until Init has succeeded, and a failed one never
    // reaches layers_.
    std::unique_ptr<Layer> layer = entry->factory(*this, event.target.c_str(), cursor);
    if (!layer) {
        report.outcome = DispatchOutcome::InitFailed;
        report.reason = std::move(initFailure_);
        return;
    }
    layer->SetRegistryEntry(entry);
    layers_.push_back(std::move(layer));
    // The index stores the list node and reads the layer's name, so this has to follow both Init
    // and push_back.
    layerIndex_.Listed(std::prev(layers_.end()));
    report.outcome = DispatchOutcome::LayerCreated;
}

// A command the layer's class does not list is reported; it is still handed
// to the layer, which ignores it.
void DemoScript::DispatchLayerCommand(Layer& layer, const ScriptEvent& event,
                                      DispatchReport& report) {
    // A layer without a registry entry, or whose class gives no command list, skips the check and
    // leaves the report as it was.
    if (const LayerRegistryEntry* entry = layer.RegistryEntry();
        entry != nullptr && entry->commands != nullptr) {
        bool known = false;
        for (const char* name : entry->commands())
            known = known || NamesEqual(name, event.command.c_str());
        if (!known) {
            report.outcome = DispatchOutcome::UnknownCommand;
            report.name = entry->name;
        }
    }
    layer.Command(event.command.c_str(), event.arguments.c_str());
}

void DemoScript::Dispatch(const ScriptEvent& event) {
    const std::string& verb = event.command;
    DispatchReport report;

    if (verb == "NEW") {
        DispatchNew(event, report);
    } else if (verb == "FRAME") {
        // Handled by the caller: it ends this update's dispatch.
    } else if (verb == "MOVEOUTSIDE") {
        // The names come from the arguments and the line's target plays no part; names that match
        // no layer or a top-level one are skipped.
        const char* cursor = event.arguments.c_str();
        char name[kNameToken];
        while (ReadToken(name, sizeof name, cursor)) {
            Layer* layer = FindLayer(name);
            if (layer != nullptr && layer->Parent() != nullptr) layer->Parent()->RemoveChild(layer);
        }
    } else {
        // The remaining verbs act on the first listed layer with the target's name; later layers
        // of the same name are untouched.
        const auto node = FindNode(event.target.c_str());
        if (node == layers_.end()) {
            report.outcome = DispatchOutcome::NoSuchLayer;
        } else if (verb == "DELETE") {
            // Unlisted reads the layer through the node, so it must run before erase destroys the
            // layer.
            layerIndex_.Unlisted(node);
            layers_.erase(node);  // the layer's Close takes it out of its parent
        } else if (verb == "TOFRONT") {
            // Splicing relinks the node without invalidating its iterator, so the index can keep
            // it and only renew its order: A, B, C becomes B, C, A.
            layers_.splice(layers_.end(), layers_, node);
            layerIndex_.Moved(node);
        } else if (verb == "PLAY") {
            (*node)->SetFlags((*node)->Flags() | LAYER_PLAYING);
        } else if (verb == "PAUSE") {
            (*node)->SetFlags((*node)->Flags() & ~LAYER_PLAYING);
        } else if (verb == "MOVEINSIDE") {
            Layer* container = node->get();
            const char* cursor = event.arguments.c_str();
            char name[kNameToken];
            while (ReadToken(name, sizeof name, cursor)) {
                Layer* layer = FindLayer(name);
                // A container named among its own arguments is skipped, as it would otherwise
                // become its own child.
                if (layer != nullptr && layer != container) container->AddChild(layer);
            }
        } else {
            DispatchLayerCommand(**node, event, report);
        }
    }
    if (onDispatch) onDispatch(event, report);
}

template <typename Due>
void DemoScript::DispatchWhile(Due due, bool frameEnds) {
    while (cursor_ < events_.size()) {
        const size_t index = cursor_;
        const ScriptEvent& event = events_[index];
        // Stops at the first event not due, even if later lines have earlier times: with (0, 5),
        // (3, 0), (1, 0) at position (1, 0), only the first runs and the last waits behind (3, 0).
        if (!due(event)) break;
        Dispatch(event);
        // DemoEnd moves the cursor to the end; it stays there.
        if (cursor_ == index) ++cursor_;
        // The cursor is already past the FRAME line, so the next update resumes with the event
        // after it.
        if (frameEnds && event.command == "FRAME") break;
    }
}

// Runs the events before a position in one go, passing over FRAME stops and without updating any
// layer in between.
void DemoScript::CatchUp(int32_t major, int32_t minor) {
    musicMajor = major;
    musicMinor = minor;
    DispatchWhile(
        [&](const ScriptEvent& event) {
            // Strictly earlier, unlike IsDue: for (4, 0) an event at (3, 63) runs, while one at
            // (4, 0) is left for UpdateTimeline.
            return event.timeMajor < major || (event.timeMajor == major && event.timeMinor < minor);
        },
        false);
}

void DemoScript::UpdateTimeline(uint32_t elapsed) {
    // Without events the layers are not advanced either.
    if (events_.empty()) return;

    // Without music the position stays (0, 0), so no event timed later than that becomes due.
    musicMajor = musicMinor = 0;
    if (music_ != nullptr) music_->GetMusicPosition(musicMajor, musicMinor);
    DispatchWhile([this](const ScriptEvent& event) { return IsDue(event, musicMajor, musicMinor); },
                  true);

    for (auto node = layers_.begin(); node != layers_.end();) {
        // Taken before the update and the erase, since erasing a node invalidates its iterator.
        const auto next = std::next(node);
        Layer& layer = **node;
        // A layer closed earlier, for instance by an event just dispatched, has no owner and gets
        // no update. The owner is tested again below because Update may close the layer itself.
        if (layer.Owner() != nullptr && layer.IsPlaying()) layer.Update(elapsed);
        // A closed layer is dropped; nothing else refers to it any more.
        if (layer.Owner() == nullptr) {
            layerIndex_.Unlisted(node);
            layers_.erase(node);
        }
        node = next;
    }
}

}  // namespace corvale
