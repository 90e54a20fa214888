// --check on small scripts over a scratch data directory: assets that exist
// but cannot be used, commands a layer's class does not know, and render
// targets over the pixel budget, each reported at its script line.
#include "app/script_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "app/layer_registry.h"
#include "files/file_system.h"
#include "files/scratch_dir.h"
#include "fonts/font_file.h"
#include "fonts/font_fixture.h"
#include "music/music_fixtures.h"
#include "script/demo_script.h"
#include "textures/image_decoder.h"
#include "textures/image_fixtures.h"

namespace corvale {

// Findings print as their texts when a comparison fails.
void PrintTo(CheckCode code, std::ostream* os) {
    *os << CheckCodeText(code);
}

namespace {

using Bytes = std::vector<uint8_t>;

// (code, error, line) of one finding: what the tests compare.
using Seen = std::tuple<CheckCode, bool, int>;

// The bytes are copied without a terminating zero, so a file written from them holds just the
// characters of the string.
Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Bytes that are no picture, font or music: the same generator as the
// player's random numbers, so they are the same in every run.
Bytes Noise(size_t size) {
    // Every byte depends on the state left by the one before it, so a shorter run is a prefix of a
    // longer one: Noise(300) equals the first 300 bytes of Noise(4000).
    Bytes noise(size);
    uint32_t state = 1;
    for (uint8_t& b : noise) {
        // The unsigned 32-bit state wraps on overflow, which is defined behaviour and part of the
        // sequence. From state 1 the first step gives 214013 + 2531011 = 2745024.
        state = state * 214013 + 2531011;
        // Bits 16 to 23 of the state become the byte and the cast drops the rest. For the first
        // state, 2745024 >> 16 is 41, so the noise begins with 41.
        b = static_cast<uint8_t>(state >> 16);
    }
    return noise;
}

// One script and what checking it must give. CheckCases compares the expected list as a whole, so
// order, count and duplicates matter: two findings of one code on one script line need two
// entries.
struct Case {
    const char* what;
    std::string script;
    std::vector<Seen> expected;
    // A detail is not tied to one entry of the expected list; it is a part of the text, looked for
    // across the findings of the same script.
    std::vector<std::string> details;  // each must appear in some finding's detail
};

// GoogleTest builds a new fixture for each test, so a test may overwrite or remove these files
// without changing what another test sees. Within one test the directory and the files in it are
// shared by its successive Check calls.
class ScriptCheckTest : public ::testing::Test {
protected:
    ScriptCheckTest() {
        const Bytes font = EncodeFontFile(BlockFont());
        const Bytes wav = test::MakeWav(22050, 1, 2205);
        // The good files exist so that a finding on a line naming one comes from the line itself
        // and not from the asset.
        Write("good.tga", imagefixture::Tga(2, 2, imagefixture::Gradient(2, 2), 32));
        Write("good.png", imagefixture::Png(2, 2, imagefixture::Gradient(2, 2), 6));
        // Fire3D lines name no picture in the script; the layer takes this file by a fixed name.
        // Without it here, the scripts that make a Fire3D would gain a picture finding.
        Write("FirePart.tga", imagefixture::Tga(2, 2, imagefixture::Gradient(2, 2), 32));
        Write("bad.png", Text("this is not a PNG file, only its name says so"));
        Write("empty.png", Bytes{});
        // One pixel wider than the limit and without pixel data, so the refusal must come from the
        // size in the header. The tests expect "over the size" here and not a message about
        // missing pixels.
        Write("huge.tga", imagefixture::TgaHeaderOnly(kMaxImageDimension + 1, 4));
        Write("good.fnt", font);
        // The first half keeps the start of a real font, so the reader gets past the signature and
        // fails with Truncated. The PNG under a font's name fails earlier, with BadSignature, and
        // the two together tell these reasons apart.
        Write("short.fnt", Bytes(font.begin(), font.begin() + font.size() / 2));
        Write("png.fnt", imagefixture::Png(2, 2, imagefixture::Gradient(2, 2), 6));
        Write("good.mod", test::MakeJumpingMod());
        Write("good.wav", wav);
        Write("bad.mod", Noise(4000));
        // Twenty bytes are less than the 44 of a plain WAV header, so the file starts like a sound
        // file but has no samples to play.
        Write("cut.wav", Bytes(wav.begin(), wav.begin() + 20));
        // Files written after this point are found too: Check writes script.txt later, and several
        // tests add or replace assets before checking.
        FileSystem::ResetFileSystem(dir.Path().c_str());
    }
    // The destructor's body runs before the members are destroyed, so the script is unloaded while
    // the file system is still up, and the file system is shut down while the scratch directory
    // still exists.
    ~ScriptCheckTest() override {
        script.UnloadScript();
        FileSystem::ShutdownFileSystem();
    }

    // An existing file is truncated, so writing a name again replaces its content. The temporary
    // stream is closed at the end of the statement, which puts the bytes on disk before the next
    // check reads them. Binary mode keeps newline bytes from being translated on Windows. Folders
    // are not created here; a name with a folder needs it made first.
    void Write(const std::string& name, const Bytes& bytes) {
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    // The findings of `text`; layers never played only when asked for, as
    // most scripts here make layers to look at their lines alone.
    std::vector<CheckFinding> Check(const std::string& text, bool withNeverPlayed = false) {
        // The same DemoScript serves all Check calls of a test, so what the previous call loaded
        // is dropped before the next script is read.
        script.UnloadScript();
        Write("script.txt", Text(text));
        // Loading must succeed even for scripts full of mistakes, since the findings come from
        // CheckScript afterwards and not from the loader. This is an EXPECT because ASSERT returns
        // without a value and does not compile in a function that returns one.
        EXPECT_EQ(
            script.LoadScript(nullptr, nullptr, "script.txt", kLayerRegistry, kLayerRegistryCount),
            0);
        std::vector<CheckFinding> findings = CheckScript(script);
        if (!withNeverPlayed) {
            // The findings that remain keep their order, which the comparisons rely on.
            std::erase_if(findings,
                          [](const CheckFinding& f) { return f.code == CheckCode::NeverPlayed; });
        }
        return findings;
    }

    // The detail text is left out, so tests compare short tuples and look at wording separately.
    // The order of the findings is kept.
    static std::vector<Seen> Codes(const std::vector<CheckFinding>& findings) {
        std::vector<Seen> seen;
        for (const CheckFinding& f : findings) seen.emplace_back(f.code, f.error, f.line);
        return seen;
    }

    // Checks each case's script: the findings' codes, kinds and lines, and
    // the words each detail must hold.
    void CheckCases(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            // The case's name is printed with a failure, as the cases of a table share the same
            // comparison lines.
            SCOPED_TRACE(c.what);
            const std::vector<CheckFinding> findings = Check(c.script);
            EXPECT_EQ(Codes(findings), c.expected);
            for (const std::string& detail : c.details) {
                // Any finding may hold the text, so this alone does not show which line it belongs
                // to; the comparison of codes and lines covers that.
                const bool found = std::any_of(
                    findings.begin(), findings.end(),
                    [&](const auto& f) { return f.detail.find(detail) != std::string::npos; });
                EXPECT_TRUE(found) << detail;
            }
        }
    }

    // Declared before the script, so it is destroyed after it.
    ScratchDir dir;
    DemoScript script;
};

// The error flag of a Seen entry under a readable name. The flag is compared too, so a finding
// that turns from warning to error fails the test even if its code and line stay the same.
constexpr bool kError = true;
constexpr bool kWarning = false;

// An asset is reported once for each script line that names it: bad.png appears in an ImagePanel
// and a GridPlasm and gives two findings. File names match in any letter case, as GOOD.PNG finds
// good.png.
TEST_F(ScriptCheckTest, AssetsAreDecodedAsThePlayerWould) {
    // In the render target case ECHO_1 is used one script line before the RenderTarget named ECHO
    // is made, yet gives no finding, so the names of targets must be known before pictures are
    // looked up. In the font case a file that is absent has its own code, MissingFont, apart from
    // FontUnreadable for a file that is there.
    const std::vector<Case> cases = {
        {"usable assets are clean",
         "0 0 a NEW ImagePanel good.tga -1\n"
         "0 0 b NEW ImagePanel GOOD.PNG -1\n"
         "0 0 c NEW GridPlasm 1 2 3 4 5 6 good.png\n"
         "0 0 d NEW TextPanel good.fnt \"AB BAZ\" -1 0\n"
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

// Files that load but end early: the player shows them without a word, so
// --check warns (a module plays silence for what is missing, a TGA draws it
// black).
TEST_F(ScriptCheckTest, FilesCutShortAreWarnedAbout) {
    // 64 pixels of 3 bytes are 192 bytes, far more than the 18 of a TGA header, so half of the
    // file still has its whole header and loses only what follows.
    const Bytes tga = imagefixture::Tga(8, 8, imagefixture::Gradient(8, 8), 24);
    Write("half.tga", Bytes(tga.begin(), tga.begin() + static_cast<ptrdiff_t>(tga.size() / 2)));
    // Run-length coded: four packets of 16 pixels where 64 are needed.
    Bytes rle = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 8, 0, 24, 0x20};
    // In 0x8F the high bit marks a run and the low seven bits, 15, mean 15 + 1 = 16 pixels of the
    // one colour that follows. Three packets give 48 of the 64 pixels.
    for (int i = 0; i < 3; ++i) rle.insert(rle.end(), {0x8F, 10, 20, 30});
    Write("rle.tga", rle);
    // The fourth packet brings 48 pixels to 64. It is added after rle.tga was written, so the two
    // files differ in this packet alone and show that it decides the warning.
    rle.insert(rle.end(), {0x8F, 10, 20, 30});
    Write("whole-rle.tga", rle);
    const Bytes mod = test::MakeJumpingMod();
    // The integer division matters to the expected text: 5212 * 6 / 10 is 3127, the number in the
    // detail below. A change to the size of the module fixture changes both numbers there.
    Write("cut.mod", Bytes(mod.begin(), mod.begin() + static_cast<ptrdiff_t>(mod.size() * 6 / 10)));
    const std::vector<Case> cases = {
        {"cut short",
         "0 0 a NEW ImagePanel half.tga -1\n"
         "0 0 b NEW ImagePanel rle.tga -1\n"
         "0 0 - NEW LoadMusic cut.mod\n",
         {{CheckCode::PictureCutShort, kWarning, 1},
          {CheckCode::PictureCutShort, kWarning, 2},
          {CheckCode::MusicCutShort, kWarning, 3}},
         {"half.tga: the TGA file ends before its pixels do",
          "cut.mod: the file ends after 3127 of the 5212 bytes the module needs"}},
        {"whole files are not",
         "0 0 a NEW ImagePanel good.tga -1\n"
         "0 0 b NEW ImagePanel whole-rle.tga -1\n"
         "0 0 - NEW LoadMusic good.mod\n",
         {},
         {}},
    };
    CheckCases(cases);
}

// Fonts beyond what a font can use are refused with the reason.
TEST_F(ScriptCheckTest, FontsBeyondUseAreRefusedWithTheReason) {
    FontData wide = BlockFont();
    // The buffer holds 65536 x 1 bytes, so it agrees with the page's stated size and just the
    // width breaks the limit of 16384.
    wide.pages[0] = FontPage{65536, 1, Bytes(65536, 0xFF)};
    Write("wide.fnt", EncodeFontFile(wide));
    FontData many = BlockFont();
    // One page over the limit of 256. The added pages are copies of a usable one, so the count is
    // the only reason left to refuse the font.
    many.pages.resize(257, many.pages[0]);
    Write("many.fnt", EncodeFontFile(many));
    CheckCases({{"limits",
                 "0 0 a NEW TextPanel wide.fnt AB\n"
                 "0 0 b NEW TextPanel many.fnt AB\n",
                 {{CheckCode::FontUnreadable, kError, 1}, {CheckCode::FontUnreadable, kError, 2}},
                 {"wide.fnt: a page over 16384 pixels a side", "many.fnt: more than 256 pages"}}});
}

// The same Fire3D line gives three results as its picture goes from usable to noise to absent, so
// each Check has to look at the file again.
TEST_F(ScriptCheckTest, FireParticlesPictureIsDecodedToo) {
    EXPECT_EQ(Codes(Check("0 0 f NEW Fire3D\n")), (std::vector<Seen>{}));
    // Replaces the usable picture written by the constructor. Two layers share it in the next
    // script, and both of their lines are reported.
    Write("FirePart.tga", Noise(300));
    EXPECT_EQ(Codes(Check("0 0 x NEW Fire3D\n0 0 f NEW Fire3D\n")),
              (std::vector<Seen>{{CheckCode::PictureUndecodable, kError, 1},
                                 {CheckCode::PictureUndecodable, kError, 2}}));
    // With the file gone the code changes from PictureUndecodable to MissingPicture.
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

// A command is judged by the class its layer has at that point of the script. While x is an
// ImagePanel, SETRGB passes and BLEND is reported; after the DELETE and a NEW as GridPlasm it is
// the other way round. PLAY, PAUSE, TOFRONT and DELETE pass even on Fire3D, which takes no
// commands of its own.
TEST_F(ScriptCheckTest, CommandsTheLayersClassDoesNotKnow) {
    // A scene that cannot be read still gives its layer a class, so ANG on it is reported besides
    // the unreadable file. SETEASE without a word counts as too few arguments, not as an unknown
    // word, and ALIGN on an ImagePanel is an unknown command whatever word follows.
    const std::vector<Case> cases = {
        {"each class's own commands, any letter case, and the timeline verbs",
         "0 0 p NEW ImagePanel good.tga -1\n"
         "0 0 p SETRGB 0 1 2 3 4\n"
         "0 0 p setscale 0 2 2\n"
         "0 0 t NEW TextPanel good.fnt AB\n"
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
        {"ease shapes and alignments in any letter case; a word that is none is named",
         "0 0 p NEW ImagePanel good.tga -1\n"
         "0 0 p SETEASE InOut\n"
         "0 0 p SETEASE bounce\n"
         "0 0 p SETEASE easeOutBack\n"
         "0 0 p SETEASE\n"
         "0 0 t NEW TextPanel good.fnt AB\n"
         "0 0 t ALIGN Center\n"
         "0 0 t ALIGN centre\n"
         "0 0 t ALIGN middle\n"
         "0 0 p ALIGN right\n",
         {{CheckCode::UnknownWord, kWarning, 4},
          {CheckCode::TooFewArguments, kWarning, 5},
          {CheckCode::UnknownWord, kWarning, 9},
          {CheckCode::UnknownCommand, kWarning, 10}},
         {"SETEASE easeOutBack (it takes linear, in, out, inout, smooth, back, elastic, bounce, "
          "step)",
          "ALIGN middle (it takes left, center, right)"}},
        {"a command for a name nothing makes is only the missing layer",
         "0 0 n SETRBG 1\n"
         "0 0 c NEW ImagPanel good.tga\n"
         "0 0 c SETRGB 1\n",
         {{CheckCode::UnknownLayer, kError, 1},
          {CheckCode::UnknownClass, kError, 2},
          {CheckCode::UnknownLayer, kError, 3}},
         {}},
    };
    // In the last case the class ImagPanel is unknown and makes no layer, so the later line for c
    // is an unknown layer. Without a class there is no list of commands to compare with, which is
    // why the misspelt SETRBG adds no finding.
    CheckCases(cases);
}

// Lines that load but cannot be meant: each gives a warning, never an error,
// at its line, with the command in the detail.
TEST_F(ScriptCheckTest, ArgumentsThatCannotBeMeant) {
    // One slip can give several findings. With phase, the fourth GridPlasm value, left for the
    // picture's name, the name reads as 0 and the last three of seven arguments are missing. In "5
    // b SETPOS 1 2" the b is taken as the time's second number, so SETPOS becomes the target,
    // which no line makes. Octal reading turns 010 into 8 and 0100 into 64, while 08 stops at the
    // 8 and gives 0.
    const std::vector<Case> cases = {
        {"every count and kind right is clean",
         "0 0 - NEW SetFillColor 0 0 0 255\n"
         "0 0 b NEW ImagePanel good.tga -1 0 0 10 20 255 255 255 255\n"
         "0 0 b SETPOS 100 -1.5 .5\n"
         "0 0 b SETRGB 0 1 2 3 4\n"
         "0 0 b OFFMASK 0x10\n"
         "0 0 g NEW GridPlasm 1 2 3 4 5 6 good.png\n"
         "0 0 g MODE Frost\n"
         "10 0 b PLAY\n",
         {},
         {}},
        {"more than the command reads",
         "0 0 b NEW ImagePanel good.tga -1\n"
         "0 0 b SETPOS 1 2 3 4 5 6 7 8 9\n"
         "0 0 b PLAY now\n"
         "0 0 - NEW DemoEnd please\n",
         {{CheckCode::TooManyArguments, kWarning, 2},
          {CheckCode::TooManyArguments, kWarning, 3},
          {CheckCode::TooManyArguments, kWarning, 4}},
         {"SETPOS reads 3, ignored: 4 5 6 7 8 9", "PLAY reads 0, ignored: now"}},
        {"fewer than needed where the default is not meant",
         "0 0 g NEW GridPlasm 1 2 3 pics\\bricks.png\n"
         "0 0 b NEW ImagePanel good.tga -1\n"
         "0 0 b SETRGB 500 255 255 255\n"
         "0 0 - NEW SetFillColor 255 0 0\n"
         "0 0 - NEW SetMusicVol\n",
         {{CheckCode::WordForNumber, kWarning, 1},
          {CheckCode::TooFewArguments, kWarning, 1},
          {CheckCode::TooFewArguments, kWarning, 3},
          {CheckCode::TooFewArguments, kWarning, 4},
          {CheckCode::TooFewArguments, kWarning, 5}},
         {"GridPlasm phase \"pics\\bricks.png\" reads as 0",
          "GridPlasm needs 7, missing texScale, twist, picture", "SETRGB needs 5, missing alpha",
          "SetFillColor needs 4, missing alpha", "SetMusicVol needs 1, missing volume"}},
        {"a word where a number is read",
         "0 0 - NEW SetViewport a 0 c 0\n",
         {{CheckCode::WordForNumber, kWarning, 1}, {CheckCode::WordForNumber, kWarning, 1}},
         {"SetViewport x \"a\" reads as 0", "SetViewport width \"c\" reads as 0"}},
        {"a time with one number",
         "0 0 b NEW ImagePanel good.tga -1\n"
         "5 b SETPOS 1 2\n",
         {{CheckCode::OneNumberTime, kWarning, 2}, {CheckCode::UnknownLayer, kError, 2}},
         {"read as time 5 0, target SETPOS, command 1"}},
        {"a leading 0 makes times and integers octal, decimals are not",
         "0 0 b NEW ImagePanel good.tga -1\n"
         "1 08 b PLAY\n"
         "010 0 b SETPOS 0100 05 07\n",
         {{CheckCode::OctalNumber, kWarning, 2},
          {CheckCode::OctalNumber, kWarning, 3},
          {CheckCode::OctalNumber, kWarning, 3}},
         {"time 1 08: 08 reads as 0", "time 010 0: 010 reads as 8",
          "SETPOS duration 0100 reads as 64"}},
        {"durations in rows and beats need a module or a beat grid; other suffixes are named",
         "0 0 b NEW ImagePanel good.tga -1 0 2b\n"
         "0 0 - NEW LoadMusic good.mod\n"
         "0 0 b SETPOS 16r 1 2\n"
         "0 0 b SETRGB 2s 1 2 3 4\n"
         "0 0 b SETSCALE 0x1b 1 1\n"
         "0 0 - NEW LoadMusic good.wav\n"
         "0 0 b SETALL 0 0.5B 1 2 3 4 5 6\n"
         "0 0 - NEW SetBeatGrid 120\n"
         "0 0 b SETPOS 16r 1 2\n",
         {{CheckCode::DurationWithoutTempo, kWarning, 1},
          {CheckCode::UnknownDurationSuffix, kWarning, 4},
          {CheckCode::DurationWithoutTempo, kWarning, 7}},
         {"ImagePanel duration 2b (no LoadMusic before it)",
          "SETRGB duration 2s reads as 2 ms: \"s\" is neither r (rows) nor b (beats)",
          "SETALL duration 0.5B (good.wav is a stream without a SetBeatGrid)"}},
        {"lines for a layer after its DELETE; a second layer of the name keeps it",
         "0 0 a NEW ImagePanel good.tga -1\n"
         "0 0 a NEW ImagePanel good.tga -1\n"
         "0 1 a DELETE\n"
         "0 2 a PLAY\n"
         "0 3 a DELETE\n"
         "0 4 a SETPOS 0 1 2\n",
         {{CheckCode::DeletedLayer, kWarning, 6}},
         {"A (deleted on line 5)"}},
        {"text as UTF-8, and characters the font has no glyph for",
         "0 0 t NEW TextPanel good.fnt \"AB\xC3\xA9\"\n"
         "0 0 u NEW TextPanel good.fnt \"ZAB\\nBA\"\n"
         "0 0 v NEW TextPanel good.fnt \"A\xE9\"\n",
         {{CheckCode::Utf8Text, kWarning, 1},
          {CheckCode::MissingGlyph, kWarning, 1},
          {CheckCode::MissingGlyph, kWarning, 3}},
         {"good.fnt has none for U+00A9 U+00C3", "good.fnt has none for U+00E9"}},
        {"global lines without a command, and a layer made on one",
         "0 0 -\n"
         "0 0 - ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGH\n"
         "0 0 - NEW ImagePanel good.tga -1\n",
         {{CheckCode::DroppedGlobalLine, kWarning, 1},
          {CheckCode::DroppedGlobalLine, kWarning, 2},
          {CheckCode::UnnamedLayer, kWarning, 3}},
         {"it has no command", "its command has 32 characters or more", "ImagePanel"}},
    };
    // The suffix case relies on script order: 16r passes after the module, 0.5B fails once
    // good.wav replaces it, and 16r passes again after SetBeatGrid. 0x1b is a hexadecimal number,
    // not one with a beat suffix. In the text case the two bytes of a UTF-8 character are looked
    // up as two characters, hence U+00A9 and U+00C3; a lone E9 byte is not UTF-8 and gives only
    // the missing glyph.
    CheckCases(cases);
}

// A file named with `/` is found (loose or archived), with a warning that
// players looking archive members up by `\` alone would miss it; a path only
// a disk resolves is found as a loose file and would be missed once packed.
TEST_F(ScriptCheckTest, PathsWrittenWithSlashes) {
    // Opening a file for writing does not create its folder, so this must come before the Write.
    std::filesystem::create_directories(dir / "pics");
    Write("pics/good.tga", imagefixture::Tga(2, 2, imagefixture::Gradient(2, 2), 32));
    // The doubled backslashes are C++ escapes: the fifth line's path holds two backslashes in a
    // row and the second line's just one. The second is the form that gives no finding. A slash
    // path whose file is absent is reported as missing alone, without the slash warning.
    const std::vector<CheckFinding> findings = Check(
        "0 0 a NEW ImagePanel pics/good.tga -1\n"
        "0 0 b NEW ImagePanel pics\\good.tga -1\n"
        "0 0 c NEW ImagePanel pics/none.tga -1\n"
        "0 0 - NEW LoadMusic .\\good.mod\n"
        "0 0 d NEW ImagePanel pics\\\\good.tga -1\n"
        "0 0 e NEW ImagePanel pics\\..\\good.png -1\n");
    EXPECT_EQ(Codes(findings), (std::vector<Seen>{{CheckCode::SlashInPath, kWarning, 1},
                                                  {CheckCode::MissingPicture, kError, 3},
                                                  {CheckCode::LooseOnlyPath, kWarning, 4},
                                                  {CheckCode::LooseOnlyPath, kWarning, 5},
                                                  {CheckCode::LooseOnlyPath, kWarning, 6}}));
    // Stops the test before the first element of an empty list is read; the comparison above would
    // only record its failure and go on.
    ASSERT_FALSE(findings.empty());
    EXPECT_EQ(findings[0].detail, "pics/good.tga (write pics\\good.tga)");
}

// A layer that no PLAY reaches is reported at its NEW line; a PLAY of a name
// reaches every layer of that name made so far, a DELETE takes the oldest.
TEST_F(ScriptCheckTest, LayersThatAreNeverPlayed) {
    // NeverPlayed points at the NEW line even when the layer ends at a DELETE. In the second case
    // c is made twice: the PLAY covers the first, and the second, made on the last script line, is
    // reported. TOFRONT does not count as a PLAY.
    const struct {
        const char* what;
        const char* script;
        std::vector<Seen> expected;
    } cases[] = {
        {"played, also as a child of a render target, or after a pause",
         "0 0 a NEW ImagePanel good.tga -1\n"
         "0 0 r NEW RenderTarget R 64 64\n"
         "0 0 r MOVEINSIDE a\n"
         "0 0 a PLAY\n"
         "0 0 a PAUSE\n"
         "1 0 r PLAY\n",
         {}},
        {"never played: at the end and when deleted; a name made again needs its own PLAY",
         "0 0 a NEW ImagePanel good.tga -1\n"
         "0 0 b NEW Fire3D\n"
         "0 0 b TOFRONT\n"
         "0 0 c NEW ImagePanel good.tga -1\n"
         "0 0 c PLAY\n"
         "1 0 a DELETE\n"
         "1 0 c DELETE\n"
         "1 0 c NEW ImagePanel good.tga -1\n",
         {{CheckCode::NeverPlayed, kWarning, 1},
          {CheckCode::NeverPlayed, kWarning, 2},
          {CheckCode::NeverPlayed, kWarning, 8}}},
        {"a PLAY before the NEW does not count; global lines make no named layer",
         "0 0 a PLAY\n"
         "0 1 a NEW ImagePanel good.tga -1\n"
         "0 1 - NEW ImagePanel good.tga -1\n",
         {{CheckCode::UnknownLayer, kError, 1},
          {CheckCode::NeverPlayed, kWarning, 2},
          {CheckCode::UnnamedLayer, kWarning, 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Passing true keeps the NeverPlayed findings that Check otherwise removes.
        EXPECT_EQ(Codes(Check(c.script, true)), c.expected);
    }
    const std::vector<CheckFinding> findings = Check("0 0 f NEW Fire3D\n", true);
    ASSERT_EQ(findings.size(), 1u);
    // The script writes the name as f, and the finding gives it in capitals, followed by the
    // class.
    EXPECT_EQ(findings[0].detail, "F (Fire3D)");
}

// The limits are tested from both sides. C is 4096 x 4096 x 4 = 67108864, exactly the budget, and
// passes; with its count of 9 taken as written it would be over. D, one pixel wider, comes to
// 67125248 and is reported. E is 65536 x 65536 = 2^32, which would wrap to 0 in 32 bits, so its
// finding shows that the product is not cut to that size. F has a negative width and gives no
// finding despite its great height.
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
    // B heads the list because A gives no finding. The detail shows the product, 8192 x 8192 x 2 =
    // 134217728, beside the budget of 67108864, so its wording depends on both numbers.
    EXPECT_EQ(findings[0].detail, "B: 8192 x 8192 x 2 surfaces = 134217728 pixels, over 67108864");
}

}  // namespace
}  // namespace corvale
