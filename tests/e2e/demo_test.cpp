// End to end: the bundled demo (examples/demo), as the build makes it,
// captured over its first 20 seconds and checked for the content that its
// script puts on screen at chosen moments; and its --check, from the loose
// files and from the archive alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/run_corvale.h"
#include "files/scratch_dir.h"
#include "textures/image_decoder.h"

namespace corvale {
namespace {

constexpr int kFps = 5;
constexpr int kFrames = 100;  // 20 s

using test::kDemoDir;
using test::RunCorvale;
using test::RunResult;

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(stream)), {});
}

struct Rgb {
    int r, g, b;
};

// One captured frame, decoded.
struct Frame {
    DecodedImage image;

    bool Load(const std::string& path) {
        const std::vector<uint8_t> png = ReadBytes(path);
        return DecodeImage(png.data(), png.size(), image);
    }
    Rgb At(int x, int y) const {
        const uint8_t* p = image.pixels.data() + (static_cast<size_t>(y) * image.width + x) * 4;
        return {p[2], p[1], p[0]};  // memory order B, G, R, A
    }
    // Pixels of the rectangle [x0, x1) x [y0, y1) for which `test` holds.
    int Count(int x0, int y0, int x1, int y1, const std::function<bool(Rgb)>& test) const {
        int count = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) count += test(At(x, y)) ? 1 : 0;
        }
        return count;
    }
    Rgb Mean() const {
        int64_t r = 0, g = 0, b = 0;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                const Rgb c = At(x, y);
                r += c.r, g += c.g, b += c.b;
            }
        }
        const int64_t n = int64_t{image.width} * image.height;
        return {static_cast<int>(r / n), static_cast<int>(g / n), static_cast<int>(b / n)};
    }
};

// The capture is made once for all the tests below: it is the slow part.
class DemoCapture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (kDemoDir == nullptr) return;
        scratch_ = new ScratchDir();
        run_ = new RunResult(RunCorvale(
            kDemoDir, "--capture " + scratch_->Path() + " --size 320x240 --fps " +
                          std::to_string(kFps) + " --frames " + std::to_string(kFrames)));
    }
    static void TearDownTestSuite() {
        delete run_;
        delete scratch_;
        run_ = nullptr;
        scratch_ = nullptr;
    }
    void SetUp() override {
        if (kDemoDir == nullptr) GTEST_SKIP() << "the demo is not built (no fontgen)";
        ASSERT_EQ(run_->status, 0) << run_->output;
    }

    // The frame showing the demo `seconds` into its music. Frame k is
    // written after the pass that ends at (k + 1) / fps; the music starts
    // during the first pass, so that frame shows it at k / fps.
    static Frame FrameAt(double seconds) {
        const int k = static_cast<int>(seconds * kFps + 0.5);
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%06d.png", k);
        Frame frame;
        EXPECT_TRUE(frame.Load(scratch_->Path() + name)) << name;
        return frame;
    }

    static ScratchDir* scratch_;
    static RunResult* run_;
};

ScratchDir* DemoCapture::scratch_ = nullptr;
RunResult* DemoCapture::run_ = nullptr;

bool Black(Rgb c) {
    return c.r < 12 && c.g < 12 && c.b < 12;
}
bool White(Rgb c) {
    return c.r > 180 && c.g > 180 && c.b > 180;
}
bool Gold(Rgb c) {
    return c.r > 200 && c.g > 100 && c.b < 120;
}
bool Fiery(Rgb c) {
    return c.r > 150 && c.r > c.b + 80;
}

TEST_F(DemoCapture, WritesEveryFrameAtTheScriptsModeAndTheMusic) {
    size_t frames = 0;
    for (const auto& entry : std::filesystem::directory_iterator(scratch_->Path())) {
        if (entry.path().filename().string().rfind("frame-", 0) == 0) ++frames;
    }
    EXPECT_EQ(frames, static_cast<size_t>(kFrames));

    // The script asks for 1024 x 768 whatever size the player started with.
    const Frame first = FrameAt(0.2);
    EXPECT_EQ(first.image.width, 1024);
    EXPECT_EQ(first.image.height, 768);

    // The soundtrack is there and not silent once the bass is in (from 7.7 s).
    const std::vector<uint8_t> wav = ReadBytes(scratch_->Path() + "/audio.wav");
    ASSERT_GT(wav.size(), 44u);
    int peak = 0;
    for (size_t i = wav.size() / 2 & ~size_t{1}; i + 1 < wav.size(); i += 2) {
        const int16_t sample = static_cast<int16_t>(wav[i] | wav[i + 1] << 8);
        peak = std::max(peak, std::abs(static_cast<int>(sample)));
    }
    EXPECT_GT(peak, 3000);
}

TEST_F(DemoCapture, ShowsWhatTheScriptPutsOnScreen) {
    // 0.6 s: only the pads fade in; nothing is drawn yet.
    const Frame start = FrameAt(0.6);
    EXPECT_EQ(start.Count(0, 0, 1024, 768, Black), 1024 * 768);

    // 4.4 s: "Corvale presents", white, in the middle of the screen.
    const Frame presents = FrameAt(4.4);
    EXPECT_GT(presents.Count(330, 360, 740, 410, White), 400);
    EXPECT_EQ(presents.Count(0, 0, 1024, 300, White), 0);

    // 7.0 s: the nebula has dissolved in (FadePlasm): violet, no longer black.
    const Rgb nebula = FrameAt(7.0).Mean();
    EXPECT_GT(nebula.r + nebula.g + nebula.b, 90);
    EXPECT_GT(nebula.b, nebula.g);

    // 13.0 s: the gold logo across the middle band.
    const Frame logo = FrameAt(13.0);
    EXPECT_GT(logo.Count(150, 300, 874, 470, Gold), 3000);
    EXPECT_EQ(logo.Count(0, 0, 1024, 250, Gold), 0);

    // 19.6 s: the fire burns on black below the middle, the caption under it.
    const Frame fire = FrameAt(19.6);
    EXPECT_GT(fire.Count(200, 384, 824, 700, Fiery), 3000);
    EXPECT_EQ(fire.Count(0, 0, 1024, 200, Fiery), 0);
    EXPECT_GT(fire.Count(40, 715, 700, 740, [](Rgb c) { return c.r > 150 && c.g > 150; }), 100);
}

// --check loads both scripts and every asset they name: from the loose files,
// and from demo.pak alone (every member under its data/ path).
TEST(DemoCheck, CleanFromLooseFilesAndFromTheArchive) {
    if (kDemoDir == nullptr) GTEST_SKIP() << "the demo is not built (no fontgen)";
    ScratchDir packed;
    std::filesystem::copy_file(std::string(kDemoDir) + "/demo.pak", packed / "demo.pak");
    for (const std::string& directory : {std::string(kDemoDir), packed.Path()}) {
        for (const char* script : {"KestiwelSlide.txt", "StreamSlide.txt", "BeatSlide.txt"}) {
            const RunResult run = RunCorvale(directory, std::string("--check --script ") + script);
            EXPECT_EQ(run.status, 0) << directory << " " << script << "\n" << run.output;
            EXPECT_NE(run.output.find("no errors"), std::string::npos) << run.output;
            EXPECT_EQ(run.output.find("warning"), std::string::npos) << run.output;
        }
    }
}

// The archive alone serves the scene and its textures: a frame of the scene
// drawn from demo.pak equals the frame drawn from the loose files.
TEST(DemoCheck, ArchiveServesTheSceneAsTheLooseFilesDo) {
    if (kDemoDir == nullptr) GTEST_SKIP() << "the demo is not built (no fontgen)";
    const std::string probe =
        "0 0 - NEW SetMode 320 240 32\n"
        "0 0 - NEW SetViewport 0 0 0 0\n"
        "0 0 s NEW PlayScene scene\\orbit.scn\n"
        "0 0 s PLAY\n"
        "0 1 - NEW DemoEnd\n";  // never due: there is no music
    ScratchDir packed, loose;
    std::filesystem::copy_file(std::string(kDemoDir) + "/demo.pak", packed / "demo.pak");
    std::filesystem::copy(std::string(kDemoDir) + "/data", loose / "data",
                          std::filesystem::copy_options::recursive);
    std::filesystem::create_directories(packed / "data");
    Frame frames[2];
    int i = 0;
    for (const ScratchDir* dir : {&packed, &loose}) {
        std::ofstream(*dir / "data/Probe.txt", std::ios::binary) << probe;
        const RunResult run =
            RunCorvale(dir->Path(), "--script Probe.txt --capture out --frames 2");
        ASSERT_EQ(run.status, 0) << run.output;
        ASSERT_TRUE(frames[i++].Load(*dir / "out/frame-000001.png"));
    }
    EXPECT_EQ(frames[0].image.width, 320);
    EXPECT_EQ(frames[0].image.pixels, frames[1].image.pixels);
    EXPECT_LT(frames[0].Count(0, 120, 320, 240, Black), 320 * 120 / 2);  // the floor is lit
}

// A copy of the demo with one mistake of each kind: --check names every one
// with its line.
TEST(DemoCheck, GuidesToEveryMistakeInABrokenCopy) {
    if (kDemoDir == nullptr) GTEST_SKIP() << "the demo is not built (no fontgen)";
    ScratchDir copy;
    std::filesystem::copy(std::string(kDemoDir) + "/data", copy / "data",
                          std::filesystem::copy_options::recursive);
    const std::filesystem::path scriptPath = copy / "data/KestiwelSlide.txt";
    std::ifstream in(scriptPath, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    in.close();

    struct Mistake {
        std::string from, to;  // the first line holding `from` gets `to` instead
        std::string report;    // what --check says, after "KestiwelSlide.txt:LINE: "
    };
    const Mistake mistakes[] = {
        {"pics\\nebula.png", "pics\\nebual.png", "error: picture not found: pics\\nebual.png"},
        {"plasma BLEND 1 0", "plasma BLNED 1 0", "warning: unknown command: BLNED"},
        {"fire NEW Fire3D", "fire NEW Fire3E",
         "error: unknown layer class or global command: Fire3E"},
        {"music\\kestiwel.mod", "music\\kestiwl.mod",
         "error: music file not found: music\\kestiwl.mod"},
        {"fonts\\sans40.fnt \"Corvale", "fonts\\sans41.fnt \"Corvale",
         "error: font not found: fonts\\sans41.fnt"},
        {"scene\\orbit.scn", "scene\\orbit.scm",
         "error: scene file cannot be read: scene\\orbit.scm"},
    };
    std::vector<std::string> expected;
    for (const Mistake& mistake : mistakes) {
        bool found = false;
        for (size_t i = 0; i < lines.size() && !found; ++i) {
            const size_t at = lines[i].find(mistake.from);
            if (at == std::string::npos || lines[i].rfind("//", 0) == 0) continue;
            lines[i].replace(at, mistake.from.size(), mistake.to);
            expected.push_back("KestiwelSlide.txt:" + std::to_string(i + 1) + ": " +
                               mistake.report);
            found = true;
        }
        ASSERT_TRUE(found) << mistake.from;
    }
    std::ofstream out(scriptPath, std::ios::binary);
    for (const std::string& line : lines) out << line << "\n";
    out.close();
    // And a picture that is there but is not a picture.
    std::ofstream(copy / "data/pics/grid.png", std::ios::binary) << "not a picture at all";

    const RunResult run = RunCorvale(copy.Path(), "--check");
    EXPECT_EQ(run.status, 1);
    for (const std::string& report : expected) {
        EXPECT_NE(run.output.find(report), std::string::npos) << report << "\n" << run.output;
    }
    EXPECT_NE(run.output.find("error: picture cannot be decoded: pics\\grid.png"),
              std::string::npos)
        << run.output;
}

}  // namespace
}  // namespace corvale
