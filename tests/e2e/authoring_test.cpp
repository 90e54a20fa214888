// End to end: the authoring options. --start on the bundled demo, --watch
// on a running player reloading its script, --loop-range in a capture.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e/run_corvale.h"
#include "e2e/spawn_corvale.h"
#include "files/scratch_dir.h"
#include "files/zip_writer.h"
#include "fonts/font_fixture.h"
#include "music/music_fixtures.h"
#include "textures/image_fixtures.h"

namespace corvale::test {
namespace {

// Started at order 2, the demo runs every earlier event at once at that
// position and the music plays from there: nothing is seen at orders 0 or 1.
TEST(Start, DemoPlaysOnFromTheOrderGiven) {
    if (kDemoDir == nullptr) GTEST_SKIP() << "the demo is not built (no fontgen)";
    ScratchDir out;
    const RunResult run =
        RunCorvale(kDemoDir, "--capture " + out.Path() +
                                 " --size 320x240 --fps 10 --frames 3 --start 2 --trace");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("music 2:0  line"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("PRESENTS DELETE: done"), std::string::npos);  // order 1, caught up
    EXPECT_NE(run.output.find("FIRE PLAY: done"), std::string::npos);        // order 2
    EXPECT_EQ(run.output.find("music 0:"), std::string::npos);
    EXPECT_EQ(run.output.find("music 1:"), std::string::npos);
    EXPECT_EQ(run.output.find("music 3:"), std::string::npos);
}

// --start checks the position against the music the script loads before it:
// rows of a module, tenths of a stream; past the end is refused (status 2).
TEST(Start, PositionsInsideTheMusicOnly) {
    if (kDemoDir == nullptr) GTEST_SKIP() << "the demo is not built (no fontgen)";
    ScratchDir out;
    const struct {
        const char* arguments;
        int status;
        const char* expected;
    } cases[] = {
        {"--start 2:16", 0, "music 2:16  line"},
        {"--start 11", 2,
         "--start 11: past the end of music\\kestiwel.mod: the module has 11 "
         "orders (0 to 10)"},
        {"--start 2:64", 2, "order 2 has 64 rows (0 to 63)"},
        {"--start 2.5", 2, "is a module: its positions are ORDER or ORDER:ROW"},
        {"--script StreamSlide.txt --start 3.5", 0, "music 3:5  line"},
        {"--script StreamSlide.txt --start 16", 2, "the stream ends at 15.8 s"},
        {"--script StreamSlide.txt --start 1:2", 2, "is a stream: its positions are seconds"},
    };
    for (const auto& c : cases) {
        const RunResult run =
            RunCorvale(kDemoDir, "--capture " + out.Path() + " --size 64x48 --frames 1 --trace " +
                                     c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(c.expected), std::string::npos) << c.arguments << "\n"
                                                                  << run.output;
    }
}

TEST(MusicInfo, ListsTheDemosModuleOrders) {
    if (kDemoDir == nullptr) GTEST_SKIP() << "the demo is not built (no fontgen)";
    // Found below data/ of -C when it is not beside the caller.
    const RunResult run = RunShell(std::string(CORVALE_BINARY) + " -C " + kDemoDir +
                                   " --music-info 'music\\kestiwel.mod'");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("11 orders"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("    1        1    64      7.68 s"), std::string::npos) << run.output;
    EXPECT_EQ(RunShell(std::string(CORVALE_BINARY) + " --music-info /nonexistent.mod").status, 1);
}

// A relative --capture directory is the caller's, not -C's.
TEST(Capture, RelativeDirectoryIsTheCallers) {
    ScratchDir caller, work;
    std::filesystem::create_directories(work / "data");
    std::ofstream(work / "data/KestiwelSlide.txt") << "0 0 - NEW DemoEnd\n";
    const RunResult run = RunShell("cd " + caller.Path() + " && " + CORVALE_BINARY + " -C " +
                                   work.Path() + " --capture frames --size 16x16");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(std::filesystem::exists(caller / "frames/frame-000000.png")) << run.output;
    EXPECT_FALSE(std::filesystem::exists(work / "frames"));
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
    // Written aside and renamed in, as editors do: the player never sees half a file.
    const std::filesystem::path temporary = path.string() + ".new";
    std::ofstream(temporary, std::ios::binary) << text;
    std::filesystem::rename(temporary, path);
}

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(stream)), {});
}

// Waits up to `ms` (five seconds) for `text` to appear in the log.
bool WaitFor(const std::filesystem::path& log, const std::string& text, int ms = 5000) {
    for (int i = 0; i < ms / 50; ++i) {
        if (ReadText(log).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(Watch, ReloadsTheChangedScriptAndKeepsItWhenTheNewOneIsBroken) {
    ScratchDir dir;
    std::filesystem::create_directories(dir / "data");
    const std::filesystem::path script = dir / "data/KestiwelSlide.txt";
    // No music: the position stays at 0:0, and the DemoEnd far ahead keeps it running.
    WriteFile(script, "0 0 a NEW NoSuchClass\n99 0 - NEW DemoEnd\n");
    SpawnedCorvale player(dir.Path(),
                          {"--window", "--mute", "--size", "64x48", "--watch", "--trace"});
    ASSERT_TRUE(player.Started());
    const std::filesystem::path log = dir / "output.txt";
    EXPECT_TRUE(WaitFor(log, "A NEW: unknown class or command")) << ReadText(log);

    WriteFile(script, "0 0 b NEW NoSuchClass\n99 0 - NEW DemoEnd\n");
    EXPECT_TRUE(WaitFor(log, "KestiwelSlide.txt restarted at order 0")) << ReadText(log);
    EXPECT_TRUE(WaitFor(log, "B NEW: unknown class or command")) << ReadText(log);

    WriteFile(script, "0 0 c NEW NoSuchClass\n0 0 x\n");
    EXPECT_TRUE(WaitFor(log,
                        "KestiwelSlide.txt:2: line has no command; still playing the "
                        "previous version"))
        << ReadText(log);

    // SIGTERM stops the run at the end of a frame: an orderly shutdown, 128 + 15.
    player.Signal(SIGTERM);
    const int status = player.Wait();
    EXPECT_EQ(status, 128 + SIGTERM);
    const std::string output = ReadText(log);
    EXPECT_EQ(output.find("C NEW"), std::string::npos) << output;
}

// The music positions of the trace lines in `log` after `from`.
std::vector<std::pair<int, int>> TracedPositions(const std::string& log, size_t from) {
    std::vector<std::pair<int, int>> positions;
    for (size_t at = log.find("  music ", from); at != std::string::npos;
         at = log.find("  music ", at + 1)) {
        int major = 0, minor = 0;
        if (std::sscanf(log.c_str() + at, "  music %d:%d", &major, &minor) == 2)
            positions.emplace_back(major, minor);
    }
    return positions;
}

// A save restarts the script where the music was, to the row of a module
// and the tenth of a stream: the events before that position are caught up
// at it, the music goes on from exactly there, and nothing is played twice.
TEST(Watch, RestartsAtTheExactPosition) {
    const struct {
        const char* what;
        const char* file;
        std::vector<uint8_t> music;
        int minors;  // rows of an order, tenths of a second
        std::pair<int, int> saveAfter;
        const char* restarted;  // the message, up to the position
        const char* format;     // of the position in it
    } cases[] = {
        // Speed 6 at 125 BPM: 120 ms a row, four orders of 64 rows.
        {"module",
         "song.mod",
         test::MakeMod({{}}, {0, 0, 0, 0}),
         64,
         {0, 9},
         "restarted at order ",
         "%d, row %d"},
        {"stream",
         "song.wav",
         test::MakeWav(8000, 1, 8000 * 30),
         10,
         {1, 1},
         "restarted at ",
         "%d.%d s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        std::filesystem::create_directories(dir / "data");
        WriteTestFile(dir / (std::string("data/") + c.file), c.music);
        // An event at every row (tenth) of the first three orders (seconds),
        // so the trace shows each position the timeline passes.
        std::string script =
            std::string("0 0 - NEW LoadMusic ") + c.file + "\n0 0 - NEW PlayMusic\n";
        const int minors = c.minors;
        for (int major = 0; major < 3; ++major) {
            for (int minor = 0; minor < minors; ++minor) {
                script += std::to_string(major) + " " + std::to_string(minor) + " e" +
                          std::to_string(major) + "_" + std::to_string(minor) +
                          " NEW NoSuchClass\n";
            }
        }
        script += "99 0 - NEW DemoEnd\n";
        const std::filesystem::path path = dir / "data/KestiwelSlide.txt";
        WriteFile(path, script);
        SpawnedCorvale player(dir.Path(),
                              {"--window", "--mute", "--size", "32x32", "--watch", "--trace"});
        ASSERT_TRUE(player.Started());
        const std::filesystem::path log = dir / "output.txt";
        // Saved past a row (tenth) other than 0.
        const std::string saveAfter = "E" + std::to_string(c.saveAfter.first) + "_" +
                                      std::to_string(c.saveAfter.second) + " NEW";
        ASSERT_TRUE(WaitFor(log, saveAfter, 30000)) << ReadText(log);
        WriteFile(path, script + "// saved again\n");
        ASSERT_TRUE(WaitFor(log, c.restarted, 30000)) << ReadText(log);
        std::string output = ReadText(log);
        const size_t restart = output.find(c.restarted);
        int major = -1, minor = -1;
        ASSERT_EQ(std::sscanf(output.c_str() + restart + std::strlen(c.restarted), c.format, &major,
                              &minor),
                  2)
            << output;
        EXPECT_GE(std::make_pair(major, minor), c.saveAfter) << output;
        // The event after the position runs only after the restart.
        const int next = major * minors + minor + 1;
        EXPECT_TRUE(WaitFor(
            log, "E" + std::to_string(next / minors) + "_" + std::to_string(next % minors) + " NEW",
            30000))
            << ReadText(log);
        player.Signal(SIGTERM);
        player.Wait();
        output = ReadText(log);
        // The events before the position are caught up at it; from then on
        // the timeline never reads an earlier position.
        const auto after = TracedPositions(output, restart);
        ASSERT_FALSE(after.empty()) << output;
        EXPECT_EQ(after.front(), std::make_pair(major, minor)) << output;
        for (const auto& position : after) EXPECT_GE(position, std::make_pair(major, minor));
        const std::string before =
            minor > 0 ? "E" + std::to_string(major) + "_" + std::to_string(minor - 1) + " NEW"
                      : "E" + std::to_string(major - 1) + "_" + std::to_string(minors - 1) + " NEW";
        const std::string at = "E" + std::to_string(major) + "_" + std::to_string(minor) + " NEW";
        EXPECT_NE(output.find(before, restart), std::string::npos) << output;
        EXPECT_NE(output.find(at, restart), std::string::npos) << output;
    }
}

// --watch never ends the run on its own: an ended demo holds its last frame
// and starts again on the next change; a file that has lost its events (an
// editor truncating it before writing) keeps the previous version.
TEST(Watch, HoldsAnEndedDemoAndNeverTakesAnEmptyScript) {
    ScratchDir dir;
    std::filesystem::create_directories(dir / "data");
    const std::filesystem::path script = dir / "data/KestiwelSlide.txt";
    WriteFile(script, "0 0 a NEW NoSuchClass\n0 0 - NEW DemoEnd\n");
    SpawnedCorvale player(dir.Path(),
                          {"--window", "--mute", "--size", "64x48", "--watch", "--trace"});
    ASSERT_TRUE(player.Started());
    const std::filesystem::path log = dir / "output.txt";
    EXPECT_TRUE(WaitFor(log, "holding the last frame until KestiwelSlide.txt changes"))
        << ReadText(log);
    EXPECT_TRUE(player.Running());  // still running

    WriteFile(script, "// emptied\n");
    EXPECT_TRUE(WaitFor(log, "KestiwelSlide.txt has no events; still playing the previous version"))
        << ReadText(log);
    WriteFile(script, "0 0 b NEW NoSuchClass\n0 0 - NEW DemoEnd\n");
    EXPECT_TRUE(WaitFor(log, "B NEW: unknown class or command")) << ReadText(log);
    EXPECT_TRUE(player.Running());

    // A deleted script is told, and its return is read.
    std::filesystem::remove(script);
    EXPECT_TRUE(WaitFor(log,
                        "--watch: KestiwelSlide.txt is gone; still playing the version "
                        "loaded"))
        << ReadText(log);
    WriteFile(script, "0 0 c NEW NoSuchClass\n0 0 - NEW DemoEnd\n");
    EXPECT_TRUE(WaitFor(log, "C NEW: unknown class or command")) << ReadText(log);

    player.Signal(SIGTERM);
    const int status = player.Wait();
    EXPECT_EQ(status, 128 + SIGTERM);
}

// A fatal start-up problem keeps its alert text; the next line says which
// file failed, where it was looked for and why.
TEST(Startup, FailuresSayWhy) {
    const struct {
        const char* what;
        bool dataDirectory;
        const char* archive;  // an empty file of that name, or null
        const char* script;   // data/KestiwelSlide.txt, or null
        const char* expected;
    } cases[] = {
        {"no data directory", false, nullptr, nullptr,
         "/data/ (there is no such directory) and found no archive (.pak, .dat, .zip) in "},
        {"no script in data/", true, nullptr, nullptr,
         "the script KestiwelSlide.txt was not found: looked in "},
        {"archives are named", false, "extra.pak", nullptr, "and in the archives extra.pak"},
        {"a malformed line", true, nullptr, "0 0 a PLAY\n5 b PLAY\n",
         "corvale: KestiwelSlide.txt:2: line has no command (its time has one number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        if (c.dataDirectory) std::filesystem::create_directories(dir / "data");
        if (c.archive != nullptr) std::ofstream(dir / c.archive) << "";
        if (c.script != nullptr) std::ofstream(dir / "data/KestiwelSlide.txt") << c.script;
        const RunResult run = RunCorvale(dir.Path(), "--capture out --size 16x16");
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.output.find("ALERT:  Error, can't initialize the DemoScript!\n"),
                  std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find(c.expected), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("found no archive") != std::string::npos,
                  c.archive == nullptr && c.script == nullptr)
            << run.output;
    }
}

// A missing script names the scripts there are, loose below data/ or in an
// archive (texts with events: a scene file is none), and how to play one;
// --check says the same.
TEST(Startup, AMissingScriptNamesTheScriptsThereAre) {
    const std::string scene = "General { FrameRate = 30 }\nNodes { Node { } }\n";
    const std::string script = "0 0 - NEW DemoEnd\n";
    const struct {
        const char* what;
        bool looseIntro;
        const char* expected;
    } cases[] = {
        {"only an archive", false,
         "; the script found is Newcomer.txt; play one with --script Newcomer.txt"},
        {"loose and archived", true,
         "; the scripts found are Intro.txt, Newcomer.txt, parts\\Two.txt; play one with "
         "--script Intro.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        ASSERT_TRUE(WriteTestFile(
            dir / "demo.pak",
            zipfixture::Build(
                {zipfixture::Member("data/Newcomer.txt", script),
                 zipfixture::Member("data/scenes/box.txt", scene),
                 zipfixture::Member("Outside.txt", script),
                 zipfixture::Member(c.looseIntro ? "data\\parts\\Two.txt" : "data/pics/a.png",
                                    script)})
                .bytes));
        if (c.looseIntro) {
            std::filesystem::create_directories(dir / "data/scenes");
            std::ofstream(dir / "data/Intro.txt") << script;
            std::ofstream(dir / "data/scenes/room.txt") << scene;
        }
        const RunResult run = RunCorvale(dir.Path(), "--capture out --size 16x16");
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.output.find("KestiwelSlide.txt was not found"), std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find(std::string(c.expected) + "\n"), std::string::npos) << run.output;
        const RunResult check = RunCorvale(dir.Path(), "--check");
        EXPECT_EQ(check.status, 1);
        EXPECT_NE(check.output.find(std::string("data\\KestiwelSlide.txt: not found") + c.expected),
                  std::string::npos)
            << check.output;
        // The name it suggests plays.
        const std::string first = c.looseIntro ? "Intro.txt" : "Newcomer.txt";
        EXPECT_EQ(RunCorvale(dir.Path(), "--capture out --size 16x16 --script " + first).status, 0);
    }
}

// Without a sound card the ALSA library's own lines stay off stderr: only
// the player's one line says the music plays silently.
TEST(Startup, NoAlsaLinesOnStderr) {
    ScratchDir dir;
    std::filesystem::create_directories(dir / "data");
    const std::vector<uint8_t> wav = MakeWav(8000, 1, 800);
    WriteTestFile(dir / "data/a.wav", wav);
    // Loading music opens the sound device.
    WriteFile(dir / "data/KestiwelSlide.txt", "0 0 - NEW LoadMusic a.wav\n0 0 - NEW DemoEnd\n");
    const RunResult run =
        RunShell("SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=alsa " + std::string(CORVALE_BINARY) +
                 " -C " + dir.Path() + " --window --size 16x16");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("ALSA lib"), std::string::npos) << run.output;
}

std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(stream)), {});
}

// A 3-second stream with a bar that moves on the layers' clock and a fill
// colour that changes every tenth, so that every frame differs from the
// frames of other times.
void WriteLoopDemo(const ScratchDir& dir, int endTenths = 30) {
    std::filesystem::create_directories(dir / "data");
    const std::vector<uint8_t> wav = MakeWav(8000, 1, 8000 * 3);
    WriteTestFile(dir / "data/song.wav", wav);
    std::string script =
        "0 0 - NEW LoadMusic song.wav\n0 0 - NEW PlayMusic\n"
        "0 0 bar NEW ImagePanel \"\" -1 0 0 0 0 255 255 255 255\n"
        "0 0 bar SETSCALE 0 4 32\n0 0 bar PLAY\n0 0 bar SETPOS 2000 60 0\n";
    for (int tenth = 0; tenth < endTenths; ++tenth) {
        script += std::to_string(tenth / 10) + " " + std::to_string(tenth % 10) +
                  " - NEW SetFillColor " + std::to_string(tenth * 8) + " 0 0 255\n";
    }
    WriteFile(dir / "data/KestiwelSlide.txt", script + std::to_string(endTenths / 10) + " " +
                                                  std::to_string(endTenths % 10) +
                                                  " - NEW DemoEnd\n");
}

// Played from A to B and back to A, with the same restart as a seek: the
// frames after B are those from A again, and so is their sound.
TEST(LoopRange, FramesAfterTheEndRepeatThoseFromTheStart) {
    ScratchDir dir;
    WriteLoopDemo(dir);
    const RunResult run = RunCorvale(
        dir.Path(), "--capture out --size 64x32 --fps 10 --frames 13 --loop-range 1 1.5");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("KestiwelSlide.txt restarted at 1.0 s"), std::string::npos)
        << run.output;
    std::vector<std::string> frames;
    for (int i = 0; i < 13; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "out/frame-%06d.png", i);
        frames.push_back(ReadBytes(dir / name));
        ASSERT_FALSE(frames.back().empty()) << name;
    }
    // Frames 0 to 4 show 1.0 to 1.4 s; 1.5 s is the end, so frame 5 is 1.0 s again.
    for (int i = 1; i < 5; ++i) EXPECT_NE(frames[i], frames[i - 1]) << i;
    for (int i = 5; i < 13; ++i) EXPECT_EQ(frames[i], frames[i - 5]) << i;
    const std::string wav = ReadBytes(dir / "out/audio.wav");
    const size_t frameBytes = 4410 * 4;  // 44100 Hz stereo 16-bit at 10 frames a second
    ASSERT_EQ(wav.size(), 44 + 13 * frameBytes);
    EXPECT_EQ(wav.substr(44 + 5 * frameBytes, 5 * frameBytes), wav.substr(44, 5 * frameBytes));
}

// The positions are checked against the music like --start's, and a loop
// the demo ends before is refused; both with status 2 before anything plays.
TEST(LoopRange, PositionsTheMusicAndTheDemoReach) {
    const struct {
        const char* arguments;
        int endTenths;  // the DemoEnd's time
        const char* expected;
    } cases[] = {
        {"--loop-range 1 20", 30,
         "corvale: --loop-range 1 20: past the end of song.wav: the stream ends at 3.0 s"},
        {"--loop-range 0:0 1:0", 30, "--loop-range 0:0 1:0: song.wav is a stream"},
        {"--loop-range 2 2.5", 20,
         "--loop-range 2 2.5: the demo ends at 2 0, not after the loop's start"},
        {"--start 1 --loop-range 0.5 9", 30, "--loop-range 0.5 9: past the end of song.wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        ScratchDir dir;
        WriteLoopDemo(dir, c.endTenths);
        const RunResult run = RunCorvale(
            dir.Path(), std::string("--capture out --size 16x16 --frames 2 ") + c.arguments);
        EXPECT_EQ(run.status, 2) << run.output;
        EXPECT_NE(run.output.find(c.expected), std::string::npos) << run.output;
        EXPECT_FALSE(std::filesystem::exists(dir / "out/frame-000000.png"));
    }
    ScratchDir dir;
    WriteLoopDemo(dir);
    const RunResult run = RunCorvale(dir.Path(), "--capture out --loop-range 1 2");
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find("--loop-range never ends: a capture with it needs --frames N"),
              std::string::npos)
        << run.output;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++count;
    return count;
}

// What failed, in which file and archive, and why: each message as a user
// meets it.
TEST(Messages, NameTheFileTheArchiveAndTheReason) {
    ScratchDir dir;
    // An archive cut short is skipped, said once at start-up.
    std::vector<uint8_t> cut = zipfixture::Build({zipfixture::Member("data/x.txt", "x")}).bytes;
    cut.resize(cut.size() / 2);
    WriteTestFile(dir / "broken.pak", cut);
    // A damaged member is named with its archive.
    zipfixture::Layout damaged =
        zipfixture::Build({zipfixture::Member("data/bad.tga", std::string(300, 'b'))});
    damaged.bytes[damaged.central[0] + 16] ^= 0x40;
    WriteTestFile(dir / "assets.pak", damaged.bytes);
    // A font whose page no graphics device takes.
    FontData wide = BlockFont();
    wide.pages[0].width = 65536;
    wide.pages[0].height = 1;
    wide.pages[0].pixels.assign(65536, 0xFF);
    WriteTestFile(dir / "data/wide.fnt", EncodeFontFile(wide));
    WriteTestFile(dir / "data/good.tga", imagefixture::Tga(2, 2, imagefixture::Gradient(2, 2), 32));
    WriteTestFile(dir / "data/fast.wav", MakeWav(2147483647, 1, 100));
    WriteFile(dir / "data/set.txt",
              "General { FrameRate = 30 }\nTextures { Texture = gone.png Texture = good.tga }\n"
              "Nodes { Node { } }\n");
    WriteFile(dir / "data/KestiwelSlide.txt",
              "0 0 - NEW LoadMusic nothing.ogg\n"
              "0 0 - NEW LoadMusic fast.wav\n"
              "0 0 s NEW PlayScene set.txt\n"
              "0 0 t NEW TextPanel wide.fnt AB\n"
              "0 0 g NEW GridPlasm 1 2 3 4 5 6 bad.tga\n"
              "0 0 - NEW DemoEnd\n");
    RunResult run = RunCorvale(dir.Path(), "--capture out --size 16x16 --trace");
    EXPECT_EQ(run.status, 0) << run.output;
    for (const char* expected : {
             "corvale: archive broken.pak skipped: cut short: the file ends before its directory\n",
             "global command LoadMusic failed: music not loaded: data\\nothing.ogg: not found",
             "global command LoadMusic failed: music not loaded: data\\fast.wav: a sound file at "
             "2147483647 Hz (the player plays 1 to 768000 Hz)",
             "file data\\gone.png: not found",
             "TextPanel layer not created: font cannot be used: wide.fnt (a page over 16384 "
             "pixels a side)",
             "GridPlasm layer not created: picture cannot be used: bad.tga (archive member "
             "damaged: CRC-32 mismatch (in assets.pak))",
         }) {
        EXPECT_EQ(Count(run.output, expected), 1u) << expected << "\n" << run.output;
    }
    EXPECT_EQ(run.output.find(": no error"), std::string::npos) << run.output;

    // --check says the same of the files, and --music-info gives no length
    // for a file the player does not play.
    run = RunCorvale(dir.Path(), "--check");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("KestiwelSlide.txt:4: error: font cannot be loaded: wide.fnt: a "
                              "page over 16384 pixels a side"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(Count(run.output, "archive broken.pak skipped"), 1u) << run.output;
    run = RunCorvale(dir.Path(), "--music-info fast.wav");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("fast.wav: a sound file at 2147483647 Hz"), std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("0.00 s"), std::string::npos) << run.output;

    // The capture directory cannot be made where a file stands.
    std::ofstream(dir / "blocker") << "";
    run = RunCorvale(dir.Path(), "--capture blocker/frames");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(
        run.output.find("corvale: cannot make " + (dir / "blocker/frames") + ": Not a directory"),
        std::string::npos)
        << run.output;
    // Nor can a timeline be written there.
    run = RunCorvale(dir.Path(), "--timeline blocker/chart.svg");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("corvale: --timeline: cannot write " + (dir / "blocker/chart.svg") +
                              ": Not a directory"),
              std::string::npos)
        << run.output;
}

TEST(Loop, AnEndedDemoStartsAgain) {
    ScratchDir dir;
    std::filesystem::create_directories(dir / "data");
    WriteFile(dir / "data/KestiwelSlide.txt", "0 0 a NEW NoSuchClass\n0 0 - NEW DemoEnd\n");
    test::SpawnedCorvale run(dir.Path(),
                             {"--window", "--mute", "--size", "32x32", "--loop", "--trace"});
    ASSERT_TRUE(run.Started());
    // Each run of the script says its line again: wait for the third, however
    // slowly a busy machine brings up the window, then stop the loop.
    const auto runs = [&] { return Count(run.Output(), "A NEW: unknown class"); };
    for (int i = 0; i < 600 && runs() < 3 && run.Running(); ++i) usleep(50000);
    run.Signal(SIGTERM);
    EXPECT_EQ(run.Wait(), 128 + SIGTERM) << run.Output();
    EXPECT_GE(runs(), 3u) << run.Output();
    EXPECT_NE(run.Output().find("KestiwelSlide.txt restarted at order 0"), std::string::npos)
        << run.Output();
}

}  // namespace
}  // namespace corvale::test
