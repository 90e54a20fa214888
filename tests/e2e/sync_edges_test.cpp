// End to end: the edges of the picture's lock to the sound. A capture's frame
// k shows every clock at k/fps (the music, a panel's transition, a scene's
// animation), and a module that has played out ends the demo through an
// event one order past its last, in a capture and in real time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/png_file.h"
#include "e2e/run_corvale.h"
#include "files/scratch_dir.h"
#include "music/music_fixtures.h"

namespace corvale::test {
namespace {

// The red channel of pixel (x, y) of a captured PNG; -1 when it is not whole.
int RedAt(const std::string& path, int x, int y) {
    const PngImage image = ReadPng(path);
    if (image.rgba.empty()) return -1;
    return image.rgba[(static_cast<size_t>(y) * image.width + static_cast<size_t>(x)) * 4];
}

std::string Frame(const ScratchDir& dir, int k) {
    char name[32];
    std::snprintf(name, sizeof name, "out/frame-%06d.png", k);
    return dir / name;
}

// A white 1x1 flat panel at (0, 0) fading in over one second from the first
// pass: at 10 frames a second frame k must show k tenths of the fade.
TEST(CaptureClock, FrameKShowsATransitionAtKOverFps) {
    ScratchDir dir;
    WriteTestFile(dir / "data/KestiwelSlide.txt",
                  "0 0 - NEW SetFillColor 0 0 0 255\n"
                  "0 0 box NEW ImagePanel \"\" -1 0 0 0 0 255 255 255 0\n"
                  "0 0 box SETRGB 1000 255 255 255 255\n"
                  "0 0 box PLAY\n"
                  "99 0 - NEW DemoEnd\n");  // never due without music: plays on
    const RunResult run = RunCorvale(dir.Path(), "--capture out --size 16x16 --fps 10 --frames 6");
    ASSERT_EQ(run.status, 0) << run.output;
    for (int k = 0; k < 6; ++k) {
        EXPECT_NEAR(RedAt(Frame(dir, k), 0, 0), 255.0 * k / 10, 1.0) << "frame " << k;
    }
}

// A quad one scene unit across per animation frame (30 a second), seen from
// 10 units away through a 90 degree camera: 3.3 pixels a unit on a 64-pixel
// picture. Frame 0 shows the rest pose; frame 3 the pose three frames on.
TEST(CaptureClock, FrameKShowsASceneAtKOverFps) {
    ScratchDir dir;
    // A 1x1 32-bit TGA, orange.
    const std::string tga = std::string("\0\0\2\0\0\0\0\0\0\0\0\0\1\0\1\0\x20\x08", 18) +
                            std::string("\x00\x80\xFF\xFF", 4);
    WriteTestFile(dir / "data/pic.tga", tga);
    std::string samples;
    for (int i = 0; i < 100; ++i) samples += std::to_string(i) + " 0 0 0 0 0 1 ";
    WriteTestFile(
        dir / "data/moving.txt",
        "General { } Textures { Texture = pic.tga } Materials { Material { "
        "DiffuseClr = 0xFFFFFFFF DiffuseTex = 0 } } Nodes { Node { Position { 0 0 -10 } "
        "Rotation { 0 0 0 1 } Scale { 1 1 1 } } Node { Rotation { 0 0 0 1 } Scale { 1 1 1 } } } "
        "Meshes { Mesh { Name = quad NVerts = 4 NFaces = 2 NSubsets = 1 "
        "Subset { MatId = 0 StartV = 0 NVerts = 4 StartF = 0 NFaces = 2 } "
        "Verts { -2 2 0  0 0 -1  0xFFFFFFFF  0 0   2 2 0  0 0 -1  0xFFFFFFFF  1 0 "
        "-2 -2 0  0 0 -1  0xFFFFFFFF  0 1   2 -2 0  0 0 -1  0xFFFFFFFF  1 1 } "
        "Faces { 0 1 2  2 1 3 } } } "
        "Instances { Instance { Node = 1 MeshName = quad } } "
        "Cameras { Camera { NodeID = 0 FOV = 1.5707963 } } "
        "Controllers { Controller { OwnerID = 1 KeyType = POS_ROT NumSamples = 100 Samples { " +
            samples + "} } }");
    WriteTestFile(dir / "data/KestiwelSlide.txt",
                  "0 0 - NEW SetFillColor 0 0 0 255\n"
                  "0 0 s NEW PlayScene moving.txt\n"
                  "0 0 s PLAY\n"
                  "99 0 - NEW DemoEnd\n");
    const RunResult run = RunCorvale(dir.Path(), "--capture out --size 64x64 --fps 30 --frames 4");
    ASSERT_EQ(run.status, 0) << run.output;
    // At rest the quad spans x 25.3 to 38.7; one unit on, 28.7 to 42.
    EXPECT_EQ(RedAt(Frame(dir, 0), 26, 32), 255);
    EXPECT_EQ(RedAt(Frame(dir, 0), 40, 32), 0);
    // Three units on (99 ms: 2.97 units): 35.2 to 48.6.
    EXPECT_EQ(RedAt(Frame(dir, 3), 33, 32), 0);
    EXPECT_EQ(RedAt(Frame(dir, 3), 47, 32), 255);
}

// The demo's last event is one order past the song: it must come due once
// the song has played, in a capture and in real time (on the silent clock).
class ModuleEnd : public testing::Test {
protected:
    void SetUp() override {
        WriteTestFile(dir / "data/song.mod", MakeTrackerMod());
        WriteTestFile(dir / "data/KestiwelSlide.txt",
                      "0 0 - NEW LoadMusic song.mod\n"
                      "0 0 - NEW PlayMusic\n" +
                          std::to_string(kTrackerModLastOrder + 1) + " 0 - NEW DemoEnd\n");
    }
    ScratchDir dir;
};

TEST_F(ModuleEnd, EndsTheCapture) {
    const RunResult run = RunCorvale(dir.Path(), "--capture out --size 16x16 --fps 20 --trace");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("music 3:0  line 3"), std::string::npos) << run.output;
    // About 2.2 s of song at 20 frames a second, not the 5-minute default.
    size_t frames = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "out"))
        frames += entry.path().extension() == ".png";
    EXPECT_GT(frames, 35u);
    EXPECT_LT(frames, 60u);
}

TEST_F(ModuleEnd, EndsTheRealTimeRun) {
    const RunResult run = RunShell("timeout -s TERM 20 " + std::string(CORVALE_BINARY) + " -C " +
                                   dir.Path() + " --window --mute --size 16x16 --trace");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("music 3:0  line 3"), std::string::npos) << run.output;
}

// --trace shows each pass's time since the music started: the first passes
// after PlayMusic run at once, not after the first frame's set-up.
TEST_F(ModuleEnd, TraceTimesPassesFromTheMusicStart) {
    const RunResult run = RunCorvale(dir.Path(), "--capture out --size 16x16 --fps 20 --trace");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("pass 0  t -  music 0:0  line 1"), std::string::npos) << run.output;
    // The capture clock: pass k is k / 20 s after the music started in pass 0.
    const size_t end = run.output.find("line 3  - NEW");
    ASSERT_NE(end, std::string::npos);
    const size_t passAt = run.output.rfind("pass ", end);
    unsigned pass = 0;
    double t = 0;
    ASSERT_EQ(std::sscanf(run.output.c_str() + passAt, "pass %u  t %lf", &pass, &t), 2);
    EXPECT_DOUBLE_EQ(t, pass * 50.0);
}

}  // namespace
}  // namespace corvale::test
