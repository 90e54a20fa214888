// End to end, in process: a real-time run with --dev and --watch, driven by
// key presses. The loop keys set a passage that goes round, a reload keeps
// the loop, and a paused demo stays paused where it was across a reload.
#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/demo.h"
#include "app/demo_runner.h"
#include "app/platform.h"
#include "files/scratch_dir.h"
#include "music/music_fixtures.h"

namespace corvale {
namespace {

class DevLoop : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir / "data");
        // Four orders of 64 rows at 120 ms a row.
        const std::vector<uint8_t> mod = test::MakeMod({{}}, {0, 0, 0, 0});
        WriteTestFile(dir / "data/song.mod", mod);
        Save("");
        options.workDirectory = dir.Path();
        options.windowed = options.mute = options.watch = options.dev = true;
        options.width = options.height = 32;
    }

    // Writes the script with `extra` lines; each save has one event more.
    void Save(const std::string& extra) {
        script_ += extra;
        const std::string path = dir / "data/KestiwelSlide.txt";
        std::ofstream(path + ".new") << "0 0 - NEW LoadMusic song.mod\n0 0 - NEW PlayMusic\n"
                                     << script_ << "3 60 - NEW DemoEnd\n";
        std::filesystem::rename(path + ".new", path);
    }

    MusicPosition Position() const {
        return {run->Objects()->script.musicMajor, run->Objects()->script.musicMinor};
    }

    // Runs passes until `done` holds, for at most `ms` milliseconds.
    bool RunUntil(const std::function<bool()>& done, uint32_t ms = 10000) {
        const uint32_t start = GetTickCount();
        while (!done()) {
            if (GetTickCount() - start > ms) return false;
            const LoopStep step = run->Step();
            if (step == LoopStep::DONE) return false;
            if (step == LoopStep::WAIT) SleepMs(kLoopWaitMs);
        }
        return true;
    }

    // Runs passes until the timeline goes back (a loop's jump): the
    // position it went back to.
    MusicPosition NextJump() {
        MusicPosition last = Position(), jumped{-1, -1};
        RunUntil([&] {
            const MusicPosition now = Position();
            if (now < last) jumped = now;
            last = now;
            return jumped.major >= 0;
        });
        return jumped;
    }

    // Runs passes until a reload has taken the script with `events` events.
    bool Reloaded(int events) {
        return RunUntil([&] { return run->Objects()->script.EventCount() == events; });
    }

    void Press(SDL_Keycode key) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.sym = key;
        SDL_PushEvent(&event);
    }

    ScratchDir dir;
    Options options;
    std::unique_ptr<DemoRun> run;
    std::string script_;
};

TEST_F(DevLoop, KeysSetTheLoopAReloadKeepsItAndThePause) {
    run = std::make_unique<DemoRun>(options);
    ASSERT_TRUE(run->Start());
    Demo& demo = *run->Objects();

    // I at about row 4, O at about row 12: the music goes back to where I was
    // pressed, and again after each pass through the passage.
    ASSERT_TRUE(RunUntil([&] { return Position() >= MusicPosition{0, 4}; }));
    Press(SDLK_i);
    ASSERT_TRUE(RunUntil([&] { return Position() >= MusicPosition{0, 12}; }));
    Press(SDLK_o);
    const MusicPosition start = NextJump();
    EXPECT_GE(start, (MusicPosition{0, 4}));
    EXPECT_LT(start, (MusicPosition{0, 12}));
    EXPECT_EQ(NextJump(), start);

    // A reload restarts where the music is, and the loop goes on.
    Save("0 0 a NEW NoSuchClass\n");
    ASSERT_TRUE(Reloaded(4));
    EXPECT_EQ(NextJump(), start);

    // Paused (Space), a reload keeps the pause and the position.
    Press(SDLK_SPACE);
    ASSERT_TRUE(RunUntil([&] { return demo.input.musicPaused; }));
    const uint32_t pausedAt = GetTickCount();
    RunUntil([&] { return GetTickCount() - pausedAt > 300; });
    const MusicPosition paused = Position();
    Save("0 0 b NEW NoSuchClass\n");
    ASSERT_TRUE(Reloaded(5));
    const uint32_t reloadedAt = GetTickCount();
    RunUntil([&] { return GetTickCount() - reloadedAt > 500; });
    EXPECT_TRUE(demo.input.musicPaused);
    EXPECT_EQ(Position(), paused);
    MusicPosition heard;
    demo.music.GetMusicPosition(heard.major, heard.minor);
    EXPECT_EQ(heard, paused);

    // Backspace clears the loop: resumed, the music plays past its end.
    Press(SDLK_BACKSPACE);
    Press(SDLK_SPACE);
    EXPECT_TRUE(RunUntil([&] { return Position() >= MusicPosition{0, 20}; }));
    EXPECT_EQ(run->Finish(), 0);
}

}  // namespace
}  // namespace corvale
