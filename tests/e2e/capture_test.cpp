// End to end: the corvale program itself, run headless with --capture and
// --check on tiny scripts.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/png_file.h"
#include "e2e/run_corvale.h"
#include "e2e/spawn_corvale.h"
#include "e2e/wav_file.h"
#include "files/scratch_dir.h"
#include "files/zip_writer.h"

namespace corvale {
namespace {

using test::RunCorvale;
using test::RunResult;

void WriteScript(const ScratchDir& dir, const std::string& text) {
    std::filesystem::create_directories(dir / "data");
    std::ofstream(dir / "data/KestiwelSlide.txt", std::ios::binary) << text;
}

size_t CountFrames(const std::string& directory) {
    size_t frames = 0;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        if (entry.path().filename().string().rfind("frame-", 0) == 0) ++frames;
    }
    return frames;
}

// RGBA of pixel (x, y) of a captured frame; empty when it is not a whole PNG.
std::vector<uint8_t> PixelOf(const std::string& path, int x, int y) {
    const test::PngImage image = test::ReadPng(path);
    if (image.rgba.empty()) return {};
    const uint8_t* p = image.rgba.data() + (static_cast<size_t>(y) * image.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

TEST(Capture, DemoEndAtStartGivesOneFrame) {
    ScratchDir dir;
    WriteScript(dir, "0 0 - NEW SetFillColor 255 0 0 255\n0 0 - NEW DemoEnd\n");
    const RunResult run = RunCorvale(dir.Path(), "--capture out --size 64x48");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(CountFrames(dir / "out"), 1u);
    EXPECT_EQ(PixelOf(dir / "out/frame-000000.png", 63, 47),
              (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_TRUE(std::filesystem::exists(dir / "out/audio.wav"));
}

TEST(Capture, AModeTheDeviceCannotMakeKeepsTheOneBefore) {
    ScratchDir dir;
    WriteScript(dir,
                "0 0 - NEW SetMode 16384 16384 32\n0 0 - NEW SetFillColor 0 255 0 255\n"
                "0 0 - NEW DemoEnd\n");
    const RunResult run = RunCorvale(dir.Path(), "--capture out --size 64x48");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("SetMode 16384 x 16384 x 32 failed; staying at 64 x 48"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(PixelOf(dir / "out/frame-000000.png", 63, 47),
              (std::vector<uint8_t>{0, 255, 0, 255}));
}

TEST(Capture, FramesOptionStopsAndNoEventsDrawNothing) {
    ScratchDir dir;
    WriteScript(dir, "0 0 - NEW SetFillColor 0 0 255 255\n10 0 - NEW DemoEnd\n");
    RunResult run = RunCorvale(dir.Path(), "--capture out --size 32x32 --frames 3 --fps 25");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(CountFrames(dir / "out"), 3u);  // no music: (10, 0) never comes

    WriteScript(dir, "// nothing but a comment\n");
    run = RunCorvale(dir.Path(), "--capture empty --size 32x32");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(CountFrames(dir / "empty"), 0u);
}

TEST(Capture, ASecondCaptureIntoTheSameDirectoryReplacesTheFirst) {
    ScratchDir dir;
    WriteScript(dir, "0 0 - NEW SetFillColor 0 0 255 255\n10 0 - NEW DemoEnd\n");
    RunResult run = RunCorvale(dir.Path(), "--capture out --size 32x32 --frames 5 --fps 25");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("earlier capture"), std::string::npos) << run.output;
    run = RunCorvale(dir.Path(), "--capture out --size 32x32 --frames 2 --fps 25");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("removed 6 files of an earlier capture from " + (dir / "out")),
              std::string::npos)
        << run.output;
    EXPECT_EQ(CountFrames(dir / "out"), 2u);
    EXPECT_EQ(test::WavFrames(dir / "out/audio.wav"), 2 * 44100 / 25);
}

TEST(Capture, StatsReportTheFirstFrameAndTheSplitOfEachFrame) {
    ScratchDir dir;
    WriteScript(dir, "0 0 - NEW SetFillColor 0 0 255 255\n10 0 - NEW DemoEnd\n");
    const RunResult run =
        RunCorvale(dir.Path(), "--capture out --size 32x32 --frames 3 --fps 25 --stats");
    ASSERT_EQ(run.status, 0) << run.output;
    // A capture is measured against its own frame rate.
    for (const char* expected :
         {"stats: first frame ", "stats: 3 frames, ", "(real time needs 25)",
          "our code (main-thread CPU): music ", "of the 40.00 ms a 25 Hz frame has",
          "stats: frame time median ", " ms, 99th percentile ",
          " refreshes of 25 Hz got no new frame",
          "waiting on the driver (rendering and read-back): ", "PNG writing "}) {
        EXPECT_NE(run.output.find(expected), std::string::npos) << expected << "\n" << run.output;
    }
}

TEST(Capture, TraceNamesEveryDispatchedEvent) {
    ScratchDir dir;
    WriteScript(dir,
                "0 0 ghost PLAY\n0 0 x NEW NoSuchClass\n"
                "0 0 g NEW GridPlasm 1 2 3 4 5 6 gone.png\n"
                "0 0 t NEW ImagePanel \"\" -1\n0 0 t SETPOSS 0 1 2\n"
                "0 0 - NEW DemoEnd\n");
    const RunResult run = RunCorvale(dir.Path(), "--capture out --size 16x16 --trace");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("line 1  GHOST PLAY: no layer of that name"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("line 2  X NEW: unknown class or command: NoSuchClass"),
              std::string::npos);
    EXPECT_NE(run.output.find("line 3  G NEW: GridPlasm layer not created: picture not found: "
                              "gone.png"),
              std::string::npos);
    EXPECT_NE(run.output.find("line 4  T NEW: ImagePanel layer created"), std::string::npos);
    EXPECT_NE(run.output.find("line 5  T SETPOSS: unknown command, nothing done (ImagePanel "
                              "does not know it)"),
              std::string::npos);
    EXPECT_NE(run.output.find("line 6  - NEW: global command DemoEnd run"), std::string::npos);
}

// Waits until `directory` holds `count` frames (false after 60 s).
bool WaitForFrames(const std::string& directory, size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        if (std::filesystem::is_directory(directory) && CountFrames(directory) >= count) {
            return true;
        }
        usleep(20000);
    }
    return false;
}

// A stop signal ends a capture at a frame boundary: the frames written are
// whole and numbered from 0 without a gap, and the sound covers exactly them.
TEST(Capture, StopSignalsEndAtAFrameWithTheSoundOfTheFramesWritten) {
    for (const int signal : {SIGINT, SIGTERM}) {
        ScratchDir dir;
        WriteScript(dir, "0 0 - NEW SetFillColor 0 0 255 255\n10 0 - NEW DemoEnd\n");
        test::SpawnedCorvale run(dir.Path(),
                                 {"--capture", "out", "--size", "64x48", "--fps", "25"});
        ASSERT_TRUE(run.Started());
        ASSERT_TRUE(WaitForFrames(dir / "out", 5)) << run.Output();
        run.Signal(signal);
        EXPECT_EQ(run.Wait(), 128 + signal) << run.Output();

        const size_t frames = CountFrames(dir / "out");
        EXPECT_GE(frames, 5u);
        for (size_t k = 0; k < frames; ++k) {
            char name[64];
            std::snprintf(name, sizeof name, "out/frame-%06zu.png", k);
            const test::PngImage image = test::ReadPng(dir / name);
            EXPECT_EQ(image.rgba.size(), 64u * 48 * 4) << name;
        }
        // 25 frames a second: 1764 sample frames of 44100 Hz each.
        EXPECT_EQ(test::WavFrames(dir / "out/audio.wav"), static_cast<int64_t>(frames) * 1764);
    }
}

// A stop signal while a pass loads: the files not yet read are refused, so
// the pass ends at once, and its frame (which lacks them) is not kept.
TEST(Capture, AStopSignalWhileLoadingEndsThePassAndDropsItsFrame) {
    ScratchDir dir;
    // Forty members of 64 MiB of zeros each: seconds of unpacking in all.
    constexpr uint32_t kSize = 64u << 20;
    const std::string zeros = zipfixture::DeflateZeros(kSize);
    const uint32_t crc = zipfixture::Crc(std::string(kSize, '\0'));
    std::vector<zipfixture::Member> members;
    std::string script;
    for (int i = 0; i < 40; ++i) {
        const std::string name = "p" + std::to_string(i) + ".png";
        members.push_back(zipfixture::Member::Precompressed("data/" + name, zeros, kSize, crc));
        script += "0 0 p" + std::to_string(i) + " NEW ImagePanel " + name + " -1\n";
    }
    ASSERT_TRUE(WriteTestFile(dir / "slow.pak", zipfixture::Build(members).bytes));
    WriteScript(dir, script + "0 0 - NEW DemoEnd\n");
    test::SpawnedCorvale run(dir.Path(), {"--capture", "out", "--size", "32x32", "--trace"});
    ASSERT_TRUE(run.Started());
    // The first panel's trace line comes once its picture was unpacked.
    for (int i = 0; i < 600 && run.Output().find("P0 NEW") == std::string::npos; ++i) usleep(50000);
    run.Signal(SIGTERM);
    EXPECT_EQ(run.Wait(), 128 + SIGTERM) << run.Output();
    EXPECT_NE(run.Output().find(": not read: the player is stopping"), std::string::npos)
        << run.Output();
    EXPECT_EQ(CountFrames(dir / "out"), 0u);
    EXPECT_EQ(test::WavFrames(dir / "out/audio.wav"), 0);
}

// A stop signal during start-up ends the program at once, with the signal's
// status: here while it unpacks damaged copies of the script, which would
// take seconds before the script was found wanting.
TEST(Capture, AStopSignalDuringStartUpEndsAtOnce) {
    ScratchDir dir;
    constexpr uint32_t kSize = 64u << 20;
    const uint32_t wrongCrc = zipfixture::Crc(std::string(kSize, '\0')) ^ 1;
    const std::vector<zipfixture::Member> copies(
        40, zipfixture::Member::Precompressed("data/KestiwelSlide.txt",
                                              zipfixture::DeflateZeros(kSize), kSize, wrongCrc));
    ASSERT_TRUE(WriteTestFile(dir / "slow.pak", zipfixture::Build(copies).bytes));
    test::SpawnedCorvale run(dir.Path(), {"--capture", "out", "--size", "32x32"});
    ASSERT_TRUE(run.Started());
    // The capture directory is made just before the stop signals are taken.
    for (int i = 0; i < 600 && !std::filesystem::exists(dir / "out"); ++i) usleep(10000);
    usleep(300000);
    run.Signal(SIGTERM);
    EXPECT_EQ(run.Wait(), 128 + SIGTERM) << run.Output();
    EXPECT_NE(run.Output().find("corvale: stopped while loading\n"), std::string::npos)
        << run.Output();
    EXPECT_EQ(run.Output().find("KestiwelSlide.txt"), std::string::npos) << run.Output();
}

// The real-time loop stops on the same signals with the same status.
TEST(RealTime, StopSignalEndsTheRunWithTheSignalsStatus) {
    ScratchDir dir;
    WriteScript(dir, "0 0 - NEW SetFillColor 0 0 255 255\n10 0 - NEW DemoEnd\n");
    test::SpawnedCorvale run(dir.Path(),
                             {"--window", "--mute", "--size", "64x48", "--stats", "--trace"});
    ASSERT_TRUE(run.Started());
    // Once the loop runs (a stop during start-up ends the program at once).
    for (int i = 0; i < 600 && run.Output().find("SetFillColor run") == std::string::npos; ++i)
        usleep(50000);
    usleep(500000);
    run.Signal(SIGTERM);
    EXPECT_EQ(run.Wait(), 128 + SIGTERM) << run.Output();
    // The run ended through its normal shutdown, which prints the figures.
    EXPECT_NE(run.Output().find("stats: "), std::string::npos) << run.Output();
}

// --frames ends real-time play too, after that many passes, with status 0.
TEST(RealTime, FramesEndsPlayAfterThatManyPasses) {
    ScratchDir dir;
    WriteScript(dir, "0 0 - NEW SetFillColor 0 0 255 255\n10 0 - NEW DemoEnd\n");
    const RunResult run =
        test::RunShell("timeout 60 " + std::string(CORVALE_BINARY) + " -C " + dir.Path() +
                       " --window --mute --size 64x48 --frames 20 --stats");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("stats: 20 frames"), std::string::npos) << run.output;
}

// A disk that takes nothing: the capture stops at once and says why.
TEST(Capture, AFullDiskStopsTheCaptureWithTheReason) {
    ScratchDir dir;
    WriteScript(dir, "0 0 - NEW SetFillColor 0 0 255 255\n10 0 - NEW DemoEnd\n");
    std::filesystem::create_directories(dir / "out");
    std::filesystem::create_symlink("/dev/full", dir / "out/audio.wav");
    const RunResult run = RunCorvale(dir.Path(), "--capture out --size 32x32 --frames 3");
    EXPECT_EQ(run.status, 1);
    // The directory is named as the player resolved it, from the caller's directory.
    EXPECT_NE(run.output.find("corvale: cannot write " + dir.Path() +
                              "/out/audio.wav: No space left on device"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(CountFrames(dir / "out"), 0u);
}

TEST(Startup, MissingOrBrokenScriptExitsWithAlert) {
    ScratchDir dir;
    std::filesystem::create_directories(dir / "data");
    RunResult run = RunCorvale(dir.Path(), "--capture out");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("ALERT:  Error, can't initialize the DemoScript!"), std::string::npos)
        << run.output;

    WriteScript(dir, "0 0 x PLAY\n12 34\n");
    run = RunCorvale(dir.Path(), "--capture out");
    EXPECT_EQ(run.status, 1);
}

TEST(Check, ReportsProblemsWithLineNumbers) {
    ScratchDir dir;
    WriteScript(dir,
                "0 0 - NEW LoadMusic nothere.mod\n"
                "0 0 a NEW ImagPanel\n"
                "0 0 b PLAY\n"
                "5 0 - NEW SetFillColor 0 0 0\n"
                "1 0 - NEW DemoEnd\n");
    RunResult run = RunCorvale(dir.Path(), "--check");
    EXPECT_EQ(run.status, 1);
    for (const char* expected :
         {"KestiwelSlide.txt:1: error: music file not found: nothere.mod",
          "KestiwelSlide.txt:2: error: unknown layer class or global command: ImagPanel",
          "KestiwelSlide.txt:3: error: no earlier NEW creates a layer of this name: B",
          "KestiwelSlide.txt:4: warning: this event is later than events after it"}) {
        EXPECT_NE(run.output.find(expected), std::string::npos) << expected << "\n" << run.output;
    }

    WriteScript(dir, "0 0 - NEW DemoEnd\n");
    run = RunCorvale(dir.Path(), "--check");
    EXPECT_EQ(run.status, 0) << run.output;

    // A scene with a missing texture and an instance of an unknown mesh.
    std::ofstream(dir / "data/set.txt")
        << "General { FrameRate = 30 }\n"
           "Textures { Texture = \"wood.png\" }\n"
           "Nodes { Node { } }\n"
           "Instances { Instance { Node = 0 MeshName = \"Nothing\" } }\n";
    WriteScript(dir, "0 0 s NEW PlayScene set.txt\n0 0 t NEW PlayScene gone.txt\n");
    run = RunCorvale(dir.Path(), "--check");
    EXPECT_EQ(run.status, 1);
    for (const char* expected :
         {"KestiwelSlide.txt:1: error: texture of the scene not found: wood.png",
          "KestiwelSlide.txt:1: error: scene instance names a mesh that is not found",
          "KestiwelSlide.txt:2: error: scene file cannot be read: gone.txt"}) {
        EXPECT_NE(run.output.find(expected), std::string::npos) << expected << "\n" << run.output;
    }

    WriteScript(dir, "0 0 x\n");
    run = RunCorvale(dir.Path(), "--check");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("KestiwelSlide.txt:1: error: line has no command"), std::string::npos)
        << run.output;
}

}  // namespace
}  // namespace corvale
