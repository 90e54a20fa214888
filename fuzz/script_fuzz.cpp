// Fuzzes a whole script: loading, then the timeline and frame drawing on a
// small headless display while the (scripted) music walks through four
// orders and jumps far ahead. Every layer class is registered and finds real
// pictures, a font and a scene in the data directory, so commands reach live
// layers. Whatever the text says, loading either fails cleanly or the script
// plays to the end and unloads.
#include <SDL.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/layer_registry.h"
#include "display/display.h"
#include "display/display_window.h"
#include "files/file_system.h"
#include "music/music_player.h"
#include "music/scripted_library.h"
#include "script/demo_script.h"
#include "script/layer.h"

namespace {

using namespace corvale;
namespace fs = std::filesystem;

struct Stage {
    fs::path dir;
    DisplayWindowPtr window;
    Display display;
    test::LibraryScript library;
    std::unique_ptr<MusicPlayer> music;
    bool ready = false;
};

Stage* stage = nullptr;

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// An 8 x 8 uncompressed 32-bit TGA, a diagonal gradient.
std::vector<uint8_t> SmallTga() {
    std::vector<uint8_t> out(18, 0);
    out[2] = 2;
    out[12] = out[14] = 8;
    out[16] = 32;
    out[17] = 0x28;
    for (int i = 0; i < 64; ++i) {
        const uint8_t v = uint8_t(i * 4);
        out.insert(out.end(), {v, uint8_t(255 - v), 128, 255});
    }
    return out;
}

void CopySeed(const char* seed, const fs::path& to) {
    std::error_code error;
    fs::copy_file(fs::path(CORVALE_SOURCE_DIR) / "fuzz" / "seeds" / seed, to,
                  fs::copy_options::overwrite_existing, error);
}

bool Prepare() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    char pattern[] = "/tmp/corvale-script-fuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return false;
    stage->dir = pattern;
    fs::create_directories(stage->dir / "pics");
    WriteBytes(stage->dir / "pics" / "pic.tga", SmallTga());
    WriteBytes(stage->dir / "FirePart.tga", SmallTga());
    CopySeed("font/blocks-1byte.fnt", stage->dir / "font.fnt");
    CopySeed("scene/small_scene.txt", stage->dir / "scene.txt");
    WriteBytes(stage->dir / "pic.tga", SmallTga());
    WriteBytes(stage->dir / "env map.tga", SmallTga());
    WriteBytes(stage->dir / "tune.mod", {1, 2, 3, 4});

    if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
    stage->window.reset(CreateDisplayWindow("corvale fuzz", 64, 48, WindowMode::HIDDEN));
    if (!stage->window || stage->display.Create(stage->window.get()) != 0) return false;
    stage->library.acceptModule = true;
    stage->library.acceptStream = true;
    stage->music =
        std::make_unique<MusicPlayer>([](const MusicOutputOptions&, OfflineAudioOutput*) {
            return std::make_unique<test::ScriptedLibrary>(stage->library);
        });
    if (stage->music->LoadAudioLibrary() != 0) return false;
    return FileSystem::ResetFileSystem(stage->dir.string().c_str()) == 0;
}

void SetModule(int32_t order, int32_t row) {
    stage->library.position = uint32_t(order) | uint32_t(row) << 16;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    stage = new Stage;
    stage->ready = Prepare();
    if (!stage->ready)
        std::fprintf(stderr, "script fuzz: no headless display: %s\n", SDL_GetError());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (stage == nullptr || !stage->ready) std::abort();
    WriteBytes(stage->dir / "script.txt", std::vector<uint8_t>(data, data + size));
    // Every run starts from the same display mode and a module at its start.
    if (stage->display.SetDisplayMode(64, 48, 32, false, MODE_DEPTH | MODE_COPY_SWAP) != 0) {
        std::abort();
    }
    stage->music->LoadMusicData(FileData{1, 2, 3, 4});
    stage->library.log.clear();
    SetModule(0, 0);

    DemoScript script;
    if (script.LoadScript(stage->music.get(), &stage->display, "script.txt", kLayerRegistry,
                          kLayerRegistryCount) != 0) {
        if (script.LoadError() == ScriptLoadError::None) std::abort();
        return 0;
    }
    for (int32_t order = 0; order < 4; ++order) {
        for (int32_t row = 0; row < 64; row += 8) {
            SetModule(order, row);
            script.UpdateTimeline(20);
            script.RenderFrame();
        }
    }
    // Far ahead: what is left becomes due (FRAME lines end an update early).
    SetModule(1000, 0);
    for (int update = 0; update < 8 && script.Cursor() != nullptr; ++update) {
        script.UpdateTimeline(100000);
        script.RenderFrame();
    }
    script.UnloadScript();
    stage->music->FreeMusic();
    return 0;
}
