// Demo runner: start-up, main loop (real time or offline capture), shutdown.
#include "app/demo_runner.h"

#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/alert_box.h"
#include "app/dev_overlay.h"
#include "app/frame_stats.h"
#include "app/main_window.h"
#include "app/platform.h"
#include "app/png_writer.h"
#include "app/script_check.h"
#include "display/display.h"
#include "display/gl/gl_backend.h"
#include "music/music_player.h"
#include "resources/file_system.h"
#include "script/demo_script.h"

namespace corvale {

namespace {

constexpr const char* kArchiveExtensions[] = {"zip", "dat", "pak"};
constexpr uint32_t kStartModeFlags = MODE_COPY_SWAP | MODE_DEPTH_KEEP | MODE_DEPTH;  // 0x5002
constexpr uint32_t kMinimumStepMs = 2;

void PrepareFileSystem() {
    FileSystem::ResetFileSystem("");
    for (const char* extension : kArchiveExtensions)
        FileSystem::AddArchives("", extension, nullptr);
    FileSystem::SetSearchDirectory("data");
}

// Everything the runner owns, torn down in the fixed order.
struct Demo {
    DemoInputHandler input;
    MainWindow window;
    Display display;
    MusicPlayer music;
    DemoScript script;
    DevOverlay overlay;  // listens to the display: goes before it
    uint32_t pass = 0;

    ~Demo() {
        script.UnloadScript();
        music.ShutdownMusic();
        display.ReleaseDisplay();
        window.DestroyMainWindow();
        FileSystem::ShutdownFileSystem();
    }
};

void InstallTrace(Demo& demo) {
    demo.script.onDispatch = [&demo](const ScriptEvent& event, DispatchOutcome outcome) {
        std::fprintf(stderr, "pass %u  music %d:%d  line %d  %s %s: %s\n", demo.pass,
                     demo.script.musicMajor, demo.script.musicMinor, event.line,
                     event.target.empty() ? "-" : event.target.c_str(), event.command.c_str(),
                     DispatchOutcomeText(outcome));
    };
}

int RunCheck(const Options& options) {
    PrepareFileSystem();
    DemoScript script;
    int status = 0;
    if (script.LoadScript(nullptr, nullptr, options.scriptName.c_str(), kLayerRegistry,
                          kLayerRegistryCount) != 0) {
        std::fprintf(stderr, "%s:%d: error: %s\n", options.scriptName.c_str(),
                     script.LoadErrorLine(), ScriptLoadErrorText(script.LoadError()));
        status = 1;
    } else {
        for (const CheckFinding& finding : CheckScript(script)) {
            std::fprintf(stderr, "%s:%d: %s: %s%s%s\n", options.scriptName.c_str(), finding.line,
                         finding.error ? "error" : "warning", CheckCodeText(finding.code),
                         finding.detail.empty() ? "" : ": ", finding.detail.c_str());
            if (finding.error) status = 1;
        }
        if (status == 0) {
            std::fprintf(stderr, "%s: %d events, no errors\n", options.scriptName.c_str(),
                         script.EventCount());
        }
    }
    script.UnloadScript();
    FileSystem::ShutdownFileSystem();
    return status;
}

// The script draws into the whole mode until its SetViewport says otherwise.
void FitViewport(Demo& demo) {
    if (demo.script.EventCount() > 0) {
        demo.script.viewport.width = demo.display.AppliedMode().width;
        demo.script.viewport.height = demo.display.AppliedMode().height;
    }
}

// Plays on from music position `position` (an order of a module, whole
// seconds of a stream): every event before it happens at once, then the music
// is put there.
void PlayFrom(Demo& demo, int32_t position) {
    demo.script.CatchUp(position, 0);
    demo.music.SetMusicPosition(position);
}

// Loads the script afresh and plays it from `position`. A script that does
// not load leaves the running one playing and says why.
bool Restart(Demo& demo, const Options& options, int32_t position) {
    const char* name = options.scriptName.c_str();
    {
        DemoScript candidate;
        if (candidate.LoadScript(nullptr, nullptr, name, kLayerRegistry, kLayerRegistryCount) !=
            0) {
            std::fprintf(stderr, "corvale: %s:%d: %s; still playing the previous version\n", name,
                         candidate.LoadErrorLine(), ScriptLoadErrorText(candidate.LoadError()));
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

// The start-up order: file system, window, display, script, mode.
int StartUp(Demo& demo, const Options& options) {
    PrepareFileSystem();
    const WindowMode mode = options.Capturing() ? WindowMode::HIDDEN
                            : options.windowed  ? WindowMode::RESIZABLE
                                                : WindowMode::FULLSCREEN_DESKTOP;
    demo.window.CreateMainWindow("Corvale", mode, options.width, options.height, &demo.input);

    GlDeviceOptions glOptions;
    glOptions.presentToWindow = !options.Capturing();
    demo.display.Create(demo.window.Handle(), glOptions);

    MusicOutputOptions musicOptions;
    musicOptions.mode = options.Capturing() ? MusicOutputMode::Offline
                        : options.mute      ? MusicOutputMode::Silent
                                            : MusicOutputMode::Device;
    musicOptions.audioOffsetMs = options.audioOffsetMs;
    demo.music.SetOutputOptions(musicOptions);
    if (options.trace) InstallTrace(demo);

    if (demo.script.LoadScript(&demo.music, &demo.display, options.scriptName.c_str(),
                               kLayerRegistry, kLayerRegistryCount) != 0) {
        AlertBox("Error, can't initialize the DemoScript!\n");
        return 1;
    }
    const bool fullScreen = !options.windowed;
    if (demo.display.SetDisplayMode(options.width, options.height, 32, fullScreen,
                                    kStartModeFlags) != 0 &&
        demo.display.SetDisplayMode(options.width, options.height, 16, fullScreen,
                                    kStartModeFlags) != 0) {
        AlertBox("Error, can't initialize the display!\n");
        return 1;
    }
    SDL_ShowCursor(SDL_DISABLE);
    FitViewport(demo);
    if (options.startPosition >= 0) PlayFrom(demo, options.startPosition);
    return 0;
}

// The script's file as a loose file, for --watch; empty when it is not one
// (it may live in an archive).
std::string LooseScriptPath(const Options& options) {
    std::string path = std::string(FileSystem::SearchDirectory()) + "/" + options.scriptName;
    std::replace(path.begin(), path.end(), '\\', '/');
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? path : std::string();
}

// Notices changes of one file by polling its modification time and size.
class FileWatch {
public:
    explicit FileWatch(std::string path) : path_(std::move(path)) { Changed(); }
    bool Active() const { return !path_.empty(); }
    // True once per change seen since the last call.
    bool Changed() {
        struct stat info {};
        if (path_.empty() || stat(path_.c_str(), &info) != 0) return false;
        const bool changed = info.st_mtim.tv_sec != seconds_ ||
                             info.st_mtim.tv_nsec != nanoseconds_ || info.st_size != size_;
        seconds_ = info.st_mtim.tv_sec;
        nanoseconds_ = info.st_mtim.tv_nsec;
        size_ = info.st_size;
        return changed;
    }

private:
    std::string path_;
    time_t seconds_ = 0;
    long nanoseconds_ = 0;
    off_t size_ = -1;
};

constexpr uint32_t kWatchPollMs = 250;

bool Running(const Demo& demo) {
    return demo.window.Handle() != nullptr && demo.script.EventCount() != 0 &&
           demo.script.Cursor() != nullptr;
}

void DrawIfPossible(Demo& demo) {
    Device* device = demo.display.GetDevice();
    if (demo.display.IsUsable() ||
        (device != nullptr && device->TestCooperativeLevel() == D3DERR_DEVICENOTRESET)) {
        demo.script.RenderFrame();
    }
}

void MainLoop(Demo& demo, const Options& options, FrameStats* stats) {
    FileWatch watch(options.watch ? LooseScriptPath(options) : std::string());
    if (options.watch && !watch.Active()) {
        std::fprintf(stderr, "corvale: --watch: %s is not a loose file under %s; not watching\n",
                     options.scriptName.c_str(), FileSystem::SearchDirectory());
    }
    if (options.dev) {
        demo.input.steppingKeys = true;
        demo.script.onOverlay = [&demo](RenderContext& context) {
            demo.overlay.Draw(context, demo.script, demo.music.PlaysStream(), GetTickCount());
        };
    }
    uint32_t last = GetTickCount();
    uint32_t lastPoll = last;
    if (!PumpMessages(&demo.window)) return;
    while (Running(demo)) {
        uint32_t now = GetTickCount();
        while (now - last < kMinimumStepMs) {
            SleepMs(kMinimumStepMs);
            now = GetTickCount();
        }
        const uint32_t elapsed = now - last;
        last = now;
        if (watch.Active() && now - lastPoll >= kWatchPollMs) {
            lastPoll = now;
            if (watch.Changed()) Restart(demo, options, demo.script.musicMajor);
        }
        if (demo.input.pendingSteps != 0) {
            const int32_t unit = demo.music.PlaysStream() ? 5 : 1;
            const int32_t position =
                std::max(0, demo.script.musicMajor + demo.input.pendingSteps * unit);
            demo.input.pendingSteps = 0;
            Restart(demo, options, position);
        }
        if (!demo.input.paused) {
            FrameStats::Scope scope(stats, FramePhase::UPDATE);
            demo.script.UpdateTimeline(elapsed);
        }
        {
            // Presenting is part of the frame here: its CPU time counts, its
            // waits for the display do not.
            FrameStats::Scope scope(stats, FramePhase::SUBMIT);
            DrawIfPossible(demo);
        }
        ++demo.pass;
        if (stats != nullptr) stats->FrameDone();
        if (options.dev) demo.overlay.CountPass(now);
        if (!PumpMessages(&demo.window)) break;
        // --loop: a demo that has ended starts again from the beginning.
        if (options.loop && demo.script.EventCount() != 0 && demo.script.Cursor() == nullptr &&
            !Restart(demo, options, 0)) {
            break;
        }
    }
}

bool WriteFrame(Demo& demo, const std::string& directory, uint64_t frame, FrameStats* stats) {
    Device* device = demo.display.GetDevice();
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    {
        FrameStats::Scope scope(stats, FramePhase::DRIVER);
        if (device == nullptr || !device->ReadBackBuffer(rgba, width, height)) return false;
    }
    FrameStats::Scope scope(stats, FramePhase::ENCODE);
    char name[64];
    std::snprintf(name, sizeof name, "/frame-%06llu.png", static_cast<unsigned long long>(frame));
    return WritePng((directory + name).c_str(), rgba.data(), width, height);
}

// Offline: pass k advances exactly the milliseconds between frame k and k+1
// of the frame rate, the music is rendered up to the pass's time before the
// timeline update, and frame k is written after pass k.
int CaptureLoop(Demo& demo, const Options& options, FrameStats* stats) {
    const std::string& directory = options.captureDirectory;
    const uint64_t fps = static_cast<uint64_t>(options.fps);
    uint64_t frame = 0;
    while (Running(demo) &&
           (options.maxFrames < 0 || frame < static_cast<uint64_t>(options.maxFrames))) {
        const uint64_t start = frame * 1000 / fps;
        const uint64_t end = (frame + 1) * 1000 / fps;
        {
            FrameStats::Scope scope(stats, FramePhase::MUSIC);
            demo.music.RenderUntil(end);
        }
        {
            FrameStats::Scope scope(stats, FramePhase::UPDATE);
            demo.script.UpdateTimeline(static_cast<uint32_t>(end - start));
        }
        {
            FrameStats::Scope scope(stats, FramePhase::SUBMIT);
            DrawIfPossible(demo);
        }
        ++demo.pass;
        if (!WriteFrame(demo, directory, frame, stats)) {
            std::fprintf(stderr, "corvale: cannot write frame %llu into %s\n",
                         static_cast<unsigned long long>(frame), directory.c_str());
            return 1;
        }
        ++frame;
        if (stats != nullptr) stats->FrameDone();
        PumpMessages(&demo.window);
    }
    if (!demo.music.WriteWav((directory + "/audio.wav").c_str())) {
        std::fprintf(stderr, "corvale: cannot write %s/audio.wav\n", directory.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int RunDemo(const Options& options) {
    KeepLargeAllocationsMapped();
    std::unique_ptr<FrameStats> stats;
    if (options.stats) stats = std::make_unique<FrameStats>();
    if (!options.workDirectory.empty() && chdir(options.workDirectory.c_str()) != 0) {
        std::fprintf(stderr, "corvale: cannot enter %s\n", options.workDirectory.c_str());
        return 1;
    }
    if (options.check) return RunCheck(options);

    if (options.Capturing()) {
        // Capture needs no display server and shows nothing.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        SetAlertBoxEnabled(false);
        mkdir(options.captureDirectory.c_str(), 0755);
        struct stat info {};
        if (stat(options.captureDirectory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            std::fprintf(stderr, "corvale: cannot make %s\n", options.captureDirectory.c_str());
            return 1;
        }
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "corvale: SDL: %s\n", SDL_GetError());
    }

    int status = 0;
    {
        Demo demo;
        status = StartUp(demo, options);
        if (status == 0) {
            status = options.Capturing() ? CaptureLoop(demo, options, stats.get())
                                         : (MainLoop(demo, options, stats.get()), 0);
        }
        if (stats) stats->Print(stderr, options.Capturing());
    }
    SDL_Quit();
    return status;
}

}  // namespace corvale
