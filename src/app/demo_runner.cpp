// Demo runner: start-up, main loop (real time or offline capture), shutdown.
#include "app/demo_runner.h"

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "app/alert_box.h"
#include "app/capture_loop.h"
#include "app/demo.h"
#include "app/frame_stats.h"
#include "app/layer_registry.h"
#include "app/main_loop.h"
#include "app/platform.h"
#include "app/script_check.h"
#include "app/script_music.h"
#include "app/script_restart.h"
#include "app/startup_report.h"
#include "app/stop_signal.h"
#include "app/tempo_estimate.h"
#include "app/timeline_chart.h"
#include "app/timeline_svg.h"
#include "app/video_sink.h"
#include "display/gl/gl_backend.h"
#include "files/disk.h"
#include "files/file_system.h"
#include "files/output_file.h"
#include "music/module_extent.h"
#include "music/music_info.h"

namespace corvale {

namespace {

constexpr uint32_t kStartModeFlags = MODE_COPY_SWAP | MODE_DEPTH_KEEP | MODE_DEPTH;  // 0x5002

// --trace prints every dispatched event; --stats collects how late the
// events were against their music position.
void WatchDispatch(Demo& demo, bool trace, FrameStats* stats) {
    if (!trace && stats == nullptr) return;
    demo.script.onDispatch = [&demo, trace, stats, failures = FileSystem::FailureCount()](
                                 const ScriptEvent& event, const DispatchReport& report) mutable {
        // t: the time since the music's first sample was heard; an event
        // the music has reached is late by the time since its position was
        // first heard (t less the position's start time).
        // Both read at one moment of the sound heard.
        double ms = -1;
        const double lateMs = demo.music.LatenessMs(event.timeMajor, event.timeMinor, &ms);
        if (stats != nullptr && lateMs >= 0) stats->AddLateness(lateMs);
        if (!trace) return;
        if (lateMs < 0) ms = demo.music.MsSinceStart();
        char since[32] = "-";
        if (ms >= 0) std::snprintf(since, sizeof since, "%.3f", ms);
        char late[32] = "";
        if (lateMs >= 0) std::snprintf(late, sizeof late, "  late %.1f ms", lateMs);
        std::fprintf(stderr, "pass %u  t %s  music %d:%d  line %d  %s %s: %s%s\n", demo.pass, since,
                     demo.script.musicMajor, demo.script.musicMinor, event.line,
                     event.target.empty() ? "-" : event.target.c_str(), event.command.c_str(),
                     DispatchReportText(report).c_str(), late);
        // A file the event's work could not use; only the last one is kept.
        if (FileSystem::FailureCount() != failures) {
            failures = FileSystem::FailureCount();
            std::fprintf(stderr, "    file %s\n",
                         DescribeFileFailure(FileSystem::LastRecordedFailure()).c_str());
        }
    };
}

int RunCheck(const Options& options) {
    PrepareFileSystem();
    ScriptFileCheck check = CheckScriptFile(options.scriptName);
    if (check.scriptMissing)
        check.lines.front().text += MissingScriptHint(options, CurrentDirectory());
    FileSystem::ShutdownFileSystem();
    for (const CheckedLine& line : check.lines) std::fprintf(stderr, "%s\n", line.text.c_str());
    if (check.HasErrors()) return 1;
    std::fprintf(stderr, "%s: %d events, no errors\n", options.scriptName.c_str(),
                 check.eventCount);
    return 0;
}

// --timeline: the script played through without a display, drawn.
int DrawTimeline(const Options& options) {
    PrepareFileSystem();
    TimelineChart chart;
    std::string error;
    const bool recorded = RecordTimelineChart(options.scriptName, chart, error);
    FileSystem::ShutdownFileSystem();
    if (!recorded) {
        std::fprintf(stderr, "corvale: --timeline: %s\n", error.c_str());
        return 1;
    }
    const std::string svg = TimelineSvg(chart);
    OutputFile out;
    int writeError = out.Create(options.timelineFile);
    if (writeError == 0) writeError = out.WriteAt(svg.data(), svg.size(), 0);
    if (const int closeError = out.Close(); writeError == 0) writeError = closeError;
    if (writeError != 0) {
        std::fprintf(stderr, "corvale: --timeline: cannot write %s: %s\n",
                     options.timelineFile.c_str(), std::strerror(writeError));
        return 1;
    }
    size_t errors = 0;
    for (const ChartProblem& problem : chart.problems) errors += problem.error ? 1 : 0;
    std::printf("%s: %zu rows over %.2f s (%s), %zu problems (%zu errors)\n",
                options.timelineFile.c_str(), chart.rows.size(), chart.seconds,
                chart.ending.c_str(), chart.problems.size(), errors);
    return 0;
}

std::optional<FileData> ReadDiskFile(const std::string& path) {
    std::FILE* stream = OpenDiskStream(path, "rb");
    if (stream == nullptr) return std::nullopt;
    FileData data;
    uint8_t chunk[65536];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, stream)) > 0;)
        data.insert(data.end(), chunk, chunk + got);
    std::fclose(stream);
    return data;
}

// --music-info: `data` is the file found beside the caller, if any; else it
// is looked for as the player would (data/, then the archives).
// A stream's bars are listed by the beat grid the script lays over it.
int PrintMusicInfo(const Options& options, std::optional<FileData> data) {
    const char* name = options.musicInfoFile.c_str();
    PrepareFileSystem();
    if (!data) data = FileSystem::LoadFile(name, "rb");
    BeatGrid grid;
    int gridLine = 0;
    bool scriptGrid = false;
    {
        DemoScript script;
        if (script.LoadScript(nullptr, nullptr, options.scriptName.c_str(), kLayerRegistry,
                              kLayerRegistryCount) == 0) {
            scriptGrid = FindScriptBeatGrid(script.Events(), name, grid, gridLine);
        }
        script.UnloadScript();
    }
    FileSystem::ShutdownFileSystem();
    if (!data) {
        std::fprintf(stderr,
                     "corvale: --music-info: %s not found (looked in the current directory, "
                     "then below data/ and in the archives%s%s)\n",
                     name, options.workDirectory.empty() ? "" : " of ",
                     options.workDirectory.c_str());
        return 1;
    }
    MusicInfo info;
    if (!ReadMusicInfo(data->data(), data->size(), info)) {
        std::fprintf(stderr, "corvale: --music-info: %s: %s\n", name, info.problem.c_str());
        return 1;
    }
    std::printf("%s: %s", name, MusicInfoText(info).c_str());
    if (!info.module) {
        std::printf("%s: %s", name, TempoEstimateText(data->data(), data->size()).c_str());
    }
    if (const std::string cut = ModuleCutShortText(data->data(), data->size()); !cut.empty())
        std::fprintf(stderr, "corvale: --music-info: warning: %s is cut short: %s\n", name,
                     cut.c_str());
    if (scriptGrid && !info.module) {
        std::printf("%s:%d: SetBeatGrid %s lays ", options.scriptName.c_str(), gridLine,
                    BeatGridArguments(grid).c_str());
        std::fputs(BeatGridListing(info, grid).c_str(), stdout);
    }
    return 0;
}

// The start-up order: file system, window, display, script, mode.
int StartUp(Demo& demo, const Options& options, FrameStats* stats) {
    PrepareFileSystem();
    const WindowMode mode = options.Capturing() ? WindowMode::HIDDEN
                            : options.windowed  ? WindowMode::RESIZABLE
                                                : WindowMode::FULLSCREEN_DESKTOP;
    demo.window.CreateMainWindow("Corvale", mode, options.width, options.height, &demo.input);

    GlDeviceOptions glOptions;
#if defined(__EMSCRIPTEN__)
    glOptions.presentToWindow = true;
#else
    glOptions.presentToWindow = !options.Capturing();
    glOptions.frameWidth = options.frameWidth;
    glOptions.frameHeight = options.frameHeight;
#endif
    demo.display.Create(demo.window.Handle(), glOptions);

    MusicOutputOptions musicOptions;
    musicOptions.mode = options.Capturing() ? MusicOutputMode::Offline
                        : options.mute      ? MusicOutputMode::Silent
                                            : MusicOutputMode::Device;
    musicOptions.audioOffsetMs = options.audioOffsetMs;
    demo.music.SetOutputOptions(musicOptions);
    // Held until the first frame is done (the loops release it).
    demo.music.HoldStart(true);
    WatchDispatch(demo, options.trace, stats);

    if (demo.script.LoadScript(&demo.music, &demo.display, options.scriptName.c_str(),
                               kLayerRegistry, kLayerRegistryCount) != 0) {
        AlertBox("Error, can't initialize the DemoScript!\n");
        std::fprintf(stderr, "corvale: %s\n",
                     ScriptFailureReason(options, demo.script, CurrentDirectory()).c_str());
        return 1;
    }
    const bool fullScreen = !options.windowed;
    if (demo.display.SetDisplayMode(options.width, options.height, 32, fullScreen,
                                    kStartModeFlags) != 0 &&
        demo.display.SetDisplayMode(options.width, options.height, 16, fullScreen,
                                    kStartModeFlags) != 0) {
        AlertBox("Error, can't initialize the display!\n");
        std::fprintf(
            stderr, "corvale: %s\n",
            DisplayFailureReason(options, demo.window.Handle() != nullptr, SDL_GetError()).c_str());
        return 1;
    }
    SDL_ShowCursor(SDL_DISABLE);
    FitViewport(demo);
    if (options.startPosition >= 0 || options.loopRange.Given()) {
        std::string why;
        if (!StartFrom(demo, options, why)) {
            std::fprintf(stderr, "corvale: %s\n", why.c_str());
            return 2;
        }
    }
    return 0;
}

// The display's refresh rate in hertz; 60 when it does not say.
int RefreshRate(SDL_Window* window) {
    SDL_DisplayMode mode{};
    if (window == nullptr || SDL_GetWindowDisplayMode(window, &mode) != 0) return 60;
    return mode.refresh_rate > 0 ? mode.refresh_rate : 60;
}

}  // namespace

DemoRun::DemoRun(const Options& options, CaptureSink* sink) : options_(options), givenSink_(sink) {}

DemoRun::~DemoRun() {
    if (!finished_) Finish();
}

bool DemoRun::Start() {
    KeepLargeAllocationsMapped();
    if (const std::string caller = CurrentDirectory(); !caller.empty())
        ResolveCallerPaths(options_, caller);
    if (options_.stats) stats_ = std::make_unique<FrameStats>();
    // A music file is looked for where the caller is first, then below -C.
    std::optional<FileData> music;
    if (!options_.musicInfoFile.empty()) music = ReadDiskFile(options_.musicInfoFile);
    if (!options_.workDirectory.empty() && !ChangeDirectory(options_.workDirectory)) {
        std::fprintf(stderr, "corvale: cannot enter %s\n", options_.workDirectory.c_str());
        status_ = 1;
        return false;
    }
    if (!options_.musicInfoFile.empty()) {
        status_ = PrintMusicInfo(options_, std::move(music));
        return false;
    }
    if (options_.check) {
        status_ = RunCheck(options_);
        return false;
    }
    if (!options_.timelineFile.empty()) {
        status_ = DrawTimeline(options_);
        return false;
    }
    // Until the run has output of its own to finish, a stop ends the program
    // at once; set before Prepare takes the signals, since a stop merely noted
    // then would make start-up refuse the script.
    SetStopEndsAtOnce(true);
    if (!Prepare()) {
        SetStopEndsAtOnce(false);
        return false;
    }

    demo_ = std::make_unique<Demo>();
    status_ = StartUp(*demo_, options_, stats_.get());
    SetStopEndsAtOnce(false);
    if (stats_) {
        stats_->SetFrameRate(options_.Capturing() ? options_.fps
                                                  : RefreshRate(demo_->window.Handle()));
    }
    if (status_ != 0) return false;
    if (!options_.Capturing()) {
        mainLoop_ = std::make_unique<MainLoop>(*demo_, options_, stats_.get());
        return true;
    }
    CaptureSink* sink = givenSink_;
    if (sink == nullptr) {
        std::string failure;
        ownSink_ = OpenCaptureSink(options_, failure);
        if (!ownSink_) {
            std::fprintf(stderr, "corvale: %s\n", failure.c_str());
            status_ = 1;
            return false;
        }
        sink = ownSink_.get();
    }
    captureLoop_ = std::make_unique<CaptureLoop>(*demo_, options_, *sink, stats_.get());
    return true;
}

// Everything between the options and the objects of the run: the capture's
// directory and video, signals, SDL.
bool DemoRun::Prepare() {
    if (options_.Capturing()) {
        // Capture shows nothing.
        UseHeadlessVideo();
        SetAlertBoxEnabled(false);
    }
    if (!options_.captureDirectory.empty()) {
        if (const int error = MakeDirectory(options_.captureDirectory); error != 0) {
            std::fprintf(stderr, "corvale: cannot make %s: %s\n", options_.captureDirectory.c_str(),
                         std::strerror(error));
            status_ = 1;
            return false;
        }
    }
    if (std::string why; !options_.videoFile.empty() &&
                         !CheckVideoOutput(options_.videoFile, options_.videoCrf, why)) {
        std::fprintf(stderr, "corvale: %s\n", why.c_str());
        status_ = 1;
        return false;
    }
    // SIGINT and SIGTERM stop the run at the end of a frame (SDL would turn
    // them into a quit event, which tells the run nothing about the signal).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
#if !defined(__EMSCRIPTEN__)
    if (!options_.Capturing() && !options_.mute) QuietSoundSystem();
#endif
    InstallStopSignals();
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "corvale: SDL: %s\n", SDL_GetError());
    }
    sdlStarted_ = true;
    return true;
}

LoopStep DemoRun::Step() {
    if (mainLoop_) return mainLoop_->Step();
    if (captureLoop_) return captureLoop_->Step();
    return LoopStep::DONE;
}

int DemoRun::EndLoop() {
    if (loopEnded_) return status_;
    loopEnded_ = true;
    if (captureLoop_) status_ = captureLoop_->Finish();
    captureLoop_.reset();
    mainLoop_.reset();
    return status_;
}

int DemoRun::Finish() {
    if (finished_) return status_;
    finished_ = true;
    EndLoop();
    if (demo_ && stats_) stats_->Print(stderr, options_.Capturing());
    demo_.reset();
    ownSink_.reset();
    if (!sdlStarted_) return status_;
    if (status_ == 0 && StopSignal() != 0) status_ = StopStatus(StopSignal());
    SDL_Quit();
    return status_;
}

int RunDemo(const Options& options, CaptureSink* sink) {
    DemoRun run(options, sink);
    if (run.Start()) {
        for (LoopStep step; (step = run.Step()) != LoopStep::DONE;) {
            if (step == LoopStep::WAIT) SleepMs(kLoopWaitMs);
        }
    }
    return run.Finish();
}

}  // namespace corvale
