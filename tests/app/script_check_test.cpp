// --check on small scripts over a scratch data directory: assets that exist
// but cannot be used, commands a layer's class does not know, and render
// targets over the pixel budget, each reported at its script line.
#include "app/script_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "effects/font_file.h"
#include "effects/font_fixture.h"
#include "music/music_fixtures.h"
#include "resources/file_system.h"
#include "resources/image_decoder.h"
#include "resources/image_fixtures.h"
#include "resources/scratch_dir.h"
#include "script/demo_script.h"

namespace corvale {

// Findings print as their texts when a comparison fails.
void PrintTo(CheckCode code, std::ostream* os) {
    *os << CheckCodeText(code);
}

namespace {

using Bytes = std::vector<uint8_t>;

// (code, error, line) of one finding: what the tests compare.
using Seen = std::tuple<CheckCode, bool, int>;

Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Bytes that are no picture, font or music: the same generator as the
// player's random numbers, so they are the same in every run.
Bytes Noise(size_t size) {
    Bytes noise(size);
    uint32_t state = 1;
    for (uint8_t& b : noise) {
        state = state * 214013 + 2531011;
        b = static_cast<uint8_t>(state >> 16);
    }
    return noise;
}

struct Case {
    const char* what;
    std::string script;
    std::vector<Seen> expected;
    std::vector<std::string> details;  // each must appear in some finding's detail
};

class ScriptCheckTest : public ::testing::Test {
protected:
    ScriptCheckTest() {
        const Bytes font = EncodeFontFile(BlockFont());
        const Bytes wav = test::MakeWav(22050, 1, 2205);
        Write("good.tga", imagefixture::Tga(2, 2, imagefixture::Gradient(2, 2), 32));
        Write("good.png", imagefixture::Png(2, 2, imagefixture::Gradient(2, 2), 6));
        Write("FirePart.tga", imagefixture::Tga(2, 2, imagefixture::Gradient(2, 2), 32));
        Write("bad.png", Text("this is not a PNG file, only its name says so"));
        Write("empty.png", Bytes{});
        Write("huge.tga", imagefixture::TgaHeaderOnly(kMaxImageDimension + 1, 4));
        Write("good.fnt", font);
        Write("short.fnt", Bytes(font.begin(), font.begin() + font.size() / 2));
        Write("png.fnt", imagefixture::Png(2, 2, imagefixture::Gradient(2, 2), 6));
        Write("good.mod", test::MakeJumpingMod());
        Write("good.wav", wav);
        Write("bad.mod", Noise(4000));
        Write("cut.wav", Bytes(wav.begin(), wav.begin() + 20));
        FileSystem::ResetFileSystem(dir.Path().c_str());
    }
    ~ScriptCheckTest() override {
        script.UnloadScript();
        FileSystem::ShutdownFileSystem();
    }

    void Write(const std::string& name, const Bytes& bytes) {
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    std::vector<CheckFinding> Check(const std::string& text) {
        script.UnloadScript();
        Write("script.txt", Text(text));
        EXPECT_EQ(
            script.LoadScript(nullptr, nullptr, "script.txt", kLayerRegistry, kLayerRegistryCount),
            0);
        return CheckScript(script);
    }

    static std::vector<Seen> Codes(const std::vector<CheckFinding>& findings) {
        std::vector<Seen> seen;
        for (const CheckFinding& f : findings) seen.emplace_back(f.code, f.error, f.line);
        return seen;
    }

    // Checks each case's script: the findings' codes, kinds and lines, and
    // the words each detail must hold.
    void CheckCases(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const std::vector<CheckFinding> findings = Check(c.script);
            EXPECT_EQ(Codes(findings), c.expected);
            for (const std::string& detail : c.details) {
                const bool found = std::any_of(
                    findings.begin(), findings.end(),
                    [&](const auto& f) { return f.detail.find(detail) != std::string::npos; });
                EXPECT_TRUE(found) << detail;
            }
        }
    }

    ScratchDir dir;
    DemoScript script;
};

constexpr bool kError = true;
constexpr bool kWarning = false;

TEST_F(ScriptCheckTest, AssetsAreDecodedAsThePlayerWould) {
    const std::vector<Case> cases = {
        {"usable assets are clean",
         "0 0 a NEW ImagePanel good.tga -1\n"
         "0 0 b NEW ImagePanel GOOD.PNG -1\n"
         "0 0 c NEW GridPlasm 1 2 3 4 5 6 good.png\n"
         "0 0 d NEW TextPanel good.fnt \"hello there\" -1 0\n"
         "0 0 - NEW LoadMusic good.mod\n"
         "0 0 - NEW LoadMusic good.wav\n",
         {},
         {}},
        {"pictures the decoder refuses, each line that names one",
         "0 0 a NEW ImagePanel bad.png -1\n"
         "0 0 b NEW GridPlasm 0 0 0 0 0 0 bad.png\n"
         "0 0 c NEW ImagePanel empty.png -1\n"
         "0 0 d NEW ImagePanel huge.tga -1\n",
         {{CheckCode::PictureUndecodable, kError, 1},
          {CheckCode::PictureUndecodable, kError, 2},
          {CheckCode::PictureUndecodable, kError, 3},
          {CheckCode::PictureUndecodable, kError, 4}},
         {"bad.png: not an image", "empty.png: the file is empty", "huge.tga: over the size"}},
        {"missing stays missing, a render target's name is no file",
         "0 0 a NEW ImagePanel gone.png -1\n"
         "0 0 b NEW ImagePanel ECHO_1 -1\n"
         "0 0 e NEW RenderTarget ECHO 64 64 32 2\n",
         {{CheckCode::MissingPicture, kError, 1}},
         {"gone.png"}},
        {"fonts the font reader refuses",
         "0 0 a NEW TextPanel short.fnt hi\n"
         "0 0 b NEW TextPanel png.fnt hi\n"
         "0 0 c NEW TextPanel none.fnt hi\n",
         {{CheckCode::FontUnreadable, kError, 1},
          {CheckCode::FontUnreadable, kError, 2},
          {CheckCode::MissingFont, kError, 3}},
         {std::string("short.fnt: ") + FontFileErrorText(FontFileError::Truncated),
          std::string("png.fnt: ") + FontFileErrorText(FontFileError::BadSignature)}},
        {"music neither loader takes",
         "0 0 - NEW LoadMusic bad.mod\n"
         "0 0 - NEW LoadMusic cut.wav\n"
         "0 0 - NEW LoadMusic good.mod\n",
         {{CheckCode::MusicUnplayable, kError, 1}, {CheckCode::MusicUnplayable, kError, 2}},
         {"bad.mod: neither a module nor a sound file"}},
    };
    CheckCases(cases);
}

TEST_F(ScriptCheckTest, FireParticlesPictureIsDecodedToo) {
    EXPECT_EQ(Codes(Check("0 0 f NEW Fire3D\n")), (std::vector<Seen>{}));
    Write("FirePart.tga", Noise(300));
    EXPECT_EQ(Codes(Check("0 0 x NEW Fire3D\n0 0 f NEW Fire3D\n")),
              (std::vector<Seen>{{CheckCode::PictureUndecodable, kError, 1},
                                 {CheckCode::PictureUndecodable, kError, 2}}));
    std::remove((dir / "FirePart.tga").c_str());
    EXPECT_EQ(Codes(Check("0 0 f NEW Fire3D\n")),
              (std::vector<Seen>{{CheckCode::MissingPicture, kError, 1}}));
}

TEST_F(ScriptCheckTest, SceneTexturesAreDecodedToo) {
    Write("set.txt", Text("General { FrameRate = 30 }\n"
                          "Textures { Texture = \"bad.png\" Texture = \"good.tga\" "
                          "Texture = \"gone.png\" }\n"
                          "Nodes { Node { } }\n"));
    EXPECT_EQ(Codes(Check("0 0 s NEW PlayScene set.txt\n")),
              (std::vector<Seen>{{CheckCode::SceneTextureUndecodable, kError, 1},
                                 {CheckCode::SceneTextureMissing, kError, 1}}));
}

TEST_F(ScriptCheckTest, CommandsTheLayersClassDoesNotKnow) {
    const std::vector<Case> cases = {
        {"each class's own commands, any letter case, and the timeline verbs",
         "0 0 p NEW ImagePanel good.tga -1\n"
         "0 0 p SETRGB 0 1 2 3 4\n"
         "0 0 p setscale 0 2 2\n"
         "0 0 t NEW TextPanel good.fnt hi\n"
         "0 0 t OFFMASK 3\n"
         "0 0 g NEW GridPlasm 0 0 0 0 0 0 good.tga\n"
         "0 0 g MODE Frost\n"
         "0 0 g BLEND 1 0\n"
         "0 0 r NEW RenderTarget R 64 64\n"
         "0 0 r SetFillColor 0 0 0 0\n"
         "0 0 r MOVEINSIDE p t\n"
         "0 0 f NEW Fire3D\n"
         "0 0 f PLAY\n"
         "0 0 f TOFRONT\n"
         "0 0 f PAUSE\n"
         "0 0 - MOVEOUTSIDE p\n"
         "0 0 f DELETE\n",
         {},
         {}},
        {"typos and commands of other classes",
         "0 0 p NEW ImagePanel good.tga -1\n"
         "0 0 p SETRBG 0 1 2 3 4\n"
         "0 0 g NEW GridPlasm 0 0 0 0 0 0 good.tga\n"
         "0 0 g BLNED 1 0\n"
         "0 0 g SETRGB 0 1 2 3 4\n"
         "0 0 r NEW RenderTarget R 64 64\n"
         "0 0 r BLEND 1 0\n"
         "0 0 f NEW Fire3D\n"
         "0 0 f SETALL 0 0 0 0\n"
         "0 0 s NEW PlayScene nothing.txt\n"
         "0 0 s ANG 1\n",
         {{CheckCode::UnknownCommand, kWarning, 2},
          {CheckCode::UnknownCommand, kWarning, 4},
          {CheckCode::UnknownCommand, kWarning, 5},
          {CheckCode::UnknownCommand, kWarning, 7},
          {CheckCode::UnknownCommand, kWarning, 9},
          {CheckCode::SceneUnreadable, kError, 10},
          {CheckCode::UnknownCommand, kWarning, 11}},
         {"SETRBG (ImagePanel takes SETALL, SETPOS,", "BLNED (GridPlasm takes BLEND, ANG",
          "SETALL (Fire3D takes no commands)"}},
        {"a name made again with another class takes that class from then on",
         "0 0 x NEW ImagePanel good.tga -1\n"
         "0 0 x SETRGB 0 1 2 3 4\n"
         "0 0 x BLEND 1 0\n"
         "1 0 x DELETE\n"
         "1 0 x NEW GridPlasm 0 0 0 0 0 0 good.tga\n"
         "1 0 x SETRGB 0 1 2 3 4\n"
         "1 0 x BLEND 1 0\n",
         {{CheckCode::UnknownCommand, kWarning, 3}, {CheckCode::UnknownCommand, kWarning, 6}},
         {}},
        {"a command for a name nothing makes is only the missing layer",
         "0 0 n SETRBG 1\n"
         "0 0 c NEW ImagPanel good.tga\n"
         "0 0 c SETRGB 1\n",
         {{CheckCode::UnknownLayer, kError, 1},
          {CheckCode::UnknownClass, kError, 2},
          {CheckCode::UnknownLayer, kError, 3}},
         {}},
    };
    CheckCases(cases);
}

TEST_F(ScriptCheckTest, RenderTargetsOverThePixelBudget) {
    // 8192 x 8192 is the whole budget: one surface fits, two do not. A count
    // over four is taken as four, as the layer takes it.
    const std::vector<CheckFinding> findings = Check(
        "0 0 a NEW RenderTarget A 8192 8192 32 1\n"
        "0 0 b NEW RenderTarget B 8192 8192 32 2\n"
        "0 0 c NEW RenderTarget C 4096 4096 32 9\n"
        "0 0 d NEW RenderTarget D 4097 4096 32 4\n"
        "0 0 e NEW RenderTarget E 65536 65536\n"
        "0 0 f NEW RenderTarget F -5 100000000 32 4\n");
    EXPECT_EQ(Codes(findings), (std::vector<Seen>{{CheckCode::RenderTargetTooLarge, kError, 2},
                                                  {CheckCode::RenderTargetTooLarge, kError, 4},
                                                  {CheckCode::RenderTargetTooLarge, kError, 5}}));
    ASSERT_FALSE(findings.empty());
    EXPECT_EQ(findings[0].detail, "B: 8192 x 8192 x 2 surfaces = 134217728 pixels, over 67108864");
}

}  // namespace
}  // namespace corvale
