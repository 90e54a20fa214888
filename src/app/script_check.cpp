// --check: walks the events in file order the way the timeline would, without
// creating anything.
#include "app/script_check.h"

#include <set>

#include "effects/layer_assets.h"
#include "resources/file_system.h"
#include "scene/scene.h"
#include "script/global_commands.h"
#include "script/tokens.h"

namespace corvale {

namespace {

bool TimeBefore(const ScriptEvent& a, const ScriptEvent& b) {
    return a.timeMajor < b.timeMajor || (a.timeMajor == b.timeMajor && a.timeMinor < b.timeMinor);
}

bool FileExists(const std::string& name) {
    VfsFilePtr file(FileSystem::OpenFile(name.c_str(), "rb"));
    return file != nullptr;
}

struct Walk {
    std::vector<CheckFinding>& findings;
    std::set<std::string> layers;     // upper-case names created so far
    std::set<std::string> published;  // upper-case texture names of render targets

    void Add(CheckCode code, bool error, int line, std::string detail) {
        findings.push_back({code, error, line, std::move(detail)});
    }

    void CheckLayerName(const ScriptEvent& event, const std::string& name) {
        if (layers.count(UpperAscii(name)) == 0) Add(CheckCode::UnknownLayer, true, event.line, name);
    }

    void CheckNew(const ScriptEvent& event) {
        const char* cursor = event.arguments.c_str();
        char name[300];
        if (!ReadToken(name, sizeof name, cursor)) {
            Add(CheckCode::NoClassName, false, event.line, "");
            return;
        }
        if (const auto* command = LookupEntry(name, kGlobalCommandTable, 11)) {
            char file[300];
            const char* args = cursor;
            if (NamesEqual(command->name, "LoadMusic") && ReadToken(file, sizeof file, args) &&
                !FileExists(file)) {
                Add(CheckCode::MissingMusic, true, event.line, file);
            }
            return;
        }
        const auto* entry = LookupEntry(name, kLayerRegistry, 6);
        if (entry == nullptr || entry->factory == nullptr) {
            Add(CheckCode::UnknownClass, true, event.line, name);
            return;
        }
        layers.insert(event.target);
        if (NamesEqual(entry->name, "PlayScene")) return CheckScene(event, cursor);
        LayerAssets assets;
        if (!ListLayerAssets(name, cursor, assets)) return;
        for (const std::string& texture : assets.publishedTextures) published.insert(UpperAscii(texture));
        for (const std::string& picture : assets.pictures) {
            if (!picture.empty() && published.count(UpperAscii(picture)) == 0 && !FileExists(picture)) {
                Add(CheckCode::MissingPicture, true, event.line, picture);
            }
        }
        for (const std::string& font : assets.fonts) {
            if (!font.empty() && !FileExists(font)) Add(CheckCode::MissingFont, true, event.line, font);
        }
    }

    // PlayScene takes its whole argument text as the scene's path.
    void CheckScene(const ScriptEvent& event, const char* path) {
        Scene scene;
        if (scene.LoadScene(nullptr, path, nullptr) != 0) {
            Add(CheckCode::SceneUnreadable, true, event.line, path);
            return;
        }
        for (const SceneTexture& texture : scene.textures) {
            if (!texture.name.empty() && published.count(UpperAscii(texture.name)) == 0 &&
                !FileExists(texture.name)) {
                Add(CheckCode::SceneTextureMissing, true, event.line, texture.name);
            }
        }
        for (const SceneProblem& problem : scene.Problems()) {
            if (problem.code == SceneProblemCode::InstanceMeshNotFound) {
                Add(CheckCode::SceneMeshNotFound, true, event.line, problem.detail);
            } else {
                Add(CheckCode::SceneProblem, false, event.line,
                    std::string(SceneProblemText(problem.code)) + " (" + problem.detail + ")");
            }
        }
    }

    void CheckEvent(const ScriptEvent& event) {
        const std::string& verb = event.command;
        if (verb == "NEW") return CheckNew(event);
        if (verb == "FRAME") return;
        if (verb != "MOVEOUTSIDE") CheckLayerName(event, event.target);
        if (verb == "MOVEINSIDE" || verb == "MOVEOUTSIDE") {
            const char* cursor = event.arguments.c_str();
            char name[300];
            while (ReadToken(name, sizeof name, cursor)) CheckLayerName(event, name);
        }
    }
};

}  // namespace

const char* CheckCodeText(CheckCode code) {
    switch (code) {
        case CheckCode::NoClassName: return "NEW without a class or command name does nothing";
        case CheckCode::UnknownClass: return "unknown layer class or global command";
        case CheckCode::UnknownLayer: return "no earlier NEW creates a layer of this name";
        case CheckCode::BlockingEvent:
            return "this event is later than events after it, which wait for it";
        case CheckCode::MissingPicture: return "picture not found";
        case CheckCode::MissingFont: return "font not found";
        case CheckCode::MissingMusic: return "music file not found";
        case CheckCode::SceneUnreadable: return "scene file cannot be read";
        case CheckCode::SceneTextureMissing: return "texture of the scene not found";
        case CheckCode::SceneMeshNotFound: return "scene instance names a mesh that is not found";
        case CheckCode::SceneProblem: return "scene shows less than it describes";
    }
    return "unknown finding";
}

std::vector<CheckFinding> CheckScript(const DemoScript& script) {
    std::vector<CheckFinding> findings;
    // Render targets publish their textures for the whole run: gather them
    // first so a picture may name a target created later in the file.
    Walk walk{findings, {}, {}};
    for (const ScriptEvent& event : script.Events()) {
        if (event.command != "NEW") continue;
        const char* cursor = event.arguments.c_str();
        char name[300];
        LayerAssets assets;
        if (ReadToken(name, sizeof name, cursor) && ListLayerAssets(name, cursor, assets)) {
            for (const std::string& t : assets.publishedTextures) walk.published.insert(UpperAscii(t));
        }
    }
    for (const ScriptEvent& event : script.Events()) walk.CheckEvent(event);

    // An event is blocking when some later event has an earlier time.
    const auto& events = script.Events();
    const ScriptEvent* earliestAfter = nullptr;
    std::vector<CheckFinding> blocking;
    for (size_t i = events.size(); i-- > 0;) {
        if (earliestAfter != nullptr && TimeBefore(*earliestAfter, events[i])) {
            blocking.push_back({CheckCode::BlockingEvent, false, events[i].line,
                                "line " + std::to_string(earliestAfter->line) + " waits"});
        }
        if (earliestAfter == nullptr || TimeBefore(events[i], *earliestAfter)) {
            earliestAfter = &events[i];
        }
    }
    findings.insert(findings.end(), blocking.rbegin(), blocking.rend());
    return findings;
}

}  // namespace corvale
