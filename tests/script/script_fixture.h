// Shared pieces of the script tests: a script file in a scratch directory, a
// layer class that records what it is told, and a music player whose
// position the test sets.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "files/file_system.h"
#include "files/scratch_dir.h"
#include "music/music_player.h"
#include "music/scripted_library.h"
#include "script/demo_script.h"

namespace corvale::test {

// Records Init arguments, commands and updates; fails Init on "FAIL".
class RecordingLayer : public Layer {
public:
    ~RecordingLayer() override { RecordingLayer::Close(); }
    int Init(DemoScript* owner, const char* name, const char* arguments) {
        Close();
        initArguments = arguments;
        if (initArguments == "FAIL") {
            NoteInitFailure(owner, "told to fail");
            return 1;
        }
        return Layer::Init(owner, name);
    }
    int32_t Command(const char* command, const char* arguments) override {
        commands.push_back(std::string(command) + "|" + arguments);
        return 0;
    }
    void Update(uint32_t elapsed) override {
        Layer::Update(elapsed);
        ++updates;
    }
    void MakeOpaque() { flags_ |= LAYER_OPAQUE; }

    std::string initArguments;
    std::vector<std::string> commands;
    int updates = 0;
};

inline const LayerRegistryEntry kTestRegistry[2] = {
    {"Recorder", CreateLayer<RecordingLayer>},
    {"DemoEnd", CreateLayer<RecordingLayer>},  // hidden by the global command
};

// A script file below a scratch "data" directory, loaded through the file
// system, with a music player whose module position the test moves.
class ScriptFixture : public ::testing::Test {
protected:
    ScriptFixture()
        : music([this](const MusicOutputOptions&, OfflineAudioOutput*) {
              return std::make_unique<ScriptedLibrary>(library);
          }) {
        library.acceptModule = true;
        FileSystem::ResetFileSystem(dir.Path().c_str());
        music.LoadAudioLibrary();
        music.LoadMusicData(FileData{1, 2, 3});
    }
    ~ScriptFixture() override {
        script.UnloadScript();
        FileSystem::ShutdownFileSystem();
    }

    int Load(const std::string& text) {
        std::ofstream(dir / "script.txt", std::ios::binary) << text;
        return script.LoadScript(&music, nullptr, "script.txt", kTestRegistry, 2);
    }
    // Moves the module to (order, row) and runs one timeline update.
    void UpdateAt(int32_t order, int32_t row, uint32_t elapsed = 10) {
        library.position = static_cast<uint32_t>(order) | static_cast<uint32_t>(row) << 16;
        script.UpdateTimeline(elapsed);
    }
    RecordingLayer* Find(const char* name) {
        return static_cast<RecordingLayer*>(script.FindLayer(name));
    }
    std::vector<std::string> LayerNames() const {
        std::vector<std::string> names;
        for (const auto& layer : script.Layers()) names.push_back(layer->Name());
        return names;
    }

    ScratchDir dir;
    LibraryScript library;
    MusicPlayer music;
    DemoScript script;
};

}  // namespace corvale::test
