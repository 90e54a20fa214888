// The packer: the same files give the same bytes whatever their times and
// the order they were made in; what the player could not read is refused with
// the file named; the player's own file system finds every member (case
// ignored, archives of the directory filled in); --check reads the scripts
// from the archive alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/demo.h"
#include "corvale-pak/pak_archive.h"
#include "corvale-pak/pak_check.h"
#include "corvale-pak/pak_command.h"
#include "corvale-pak/pak_contents.h"
#include "files/file_system.h"
#include "files/scratch_dir.h"
#include "files/zip_writer.h"
#include "music/music_fixtures.h"
#include "textures/image_fixtures.h"

namespace corvale {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Bytes deflate cannot shrink.
Bytes Noise(size_t size) {
    Bytes noise(size);
    uint32_t state = 7;
    for (uint8_t& b : noise) {
        state = state * 1103515245 + 12345;
        b = static_cast<uint8_t>(state >> 23);
    }
    return noise;
}

Bytes ReadAll(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

const char* const kScript =
    "0 0 - NEW LoadMusic music\\tune.wav\n"
    "0 0 pic NEW ImagePanel pics\\Logo.tga -1\n";

// A small demo: a script, its music and picture, text that deflates and
// noise that does not.
void MakeDemo(const std::string& dir) {
    WriteTestFile(dir + "/data/Show.txt", Text(kScript));
    WriteTestFile(dir + "/data/music/tune.wav", test::MakeWav(22050, 1, 2205));
    WriteTestFile(dir + "/data/pics/logo.tga",
                  imagefixture::Tga(4, 4, imagefixture::Gradient(4, 4), 32));
    WriteTestFile(dir + "/data/notes/long.txt", Text(std::string(5000, 'a')));
    WriteTestFile(dir + "/data/noise.bin", Noise(3000));
}

// Runs the command; true when it exits with `status`.
bool Pak(std::vector<std::string> arguments, int status = 0) {
    return RunPak(arguments) == status;
}

struct CentralRecord {
    std::string name;
    uint16_t method;
    uint32_t compressedSize;
    uint32_t size;
};

// The central directory of a well-formed archive, parsed here independently
// of the player's reader.
std::vector<CentralRecord> CentralDirectory(const Bytes& zip) {
    auto at16 = [&](size_t p) { return static_cast<uint16_t>(zip[p] | zip[p + 1] << 8); };
    auto at32 = [&](size_t p) { return uint32_t{at16(p)} | uint32_t{at16(p + 2)} << 16; };
    const size_t end = zip.size() - 22;
    std::vector<CentralRecord> records;
    for (size_t p = at32(end + 16); p < end && at32(p) == 0x02014B50;) {
        const size_t nameLength = at16(p + 28);
        records.push_back({std::string(zip.begin() + static_cast<long>(p) + 46,
                                       zip.begin() + static_cast<long>(p + 46 + nameLength)),
                           at16(p + 10), at32(p + 20), at32(p + 24)});
        p += 46 + nameLength + at16(p + 30) + at16(p + 32);
    }
    return records;
}

TEST(CorvalePak, SameFilesGiveTheSameBytesSortedDeflatedOrStored) {
    ScratchDir first, second;
    MakeDemo(first.Path());
    // The second copy is made in another order, with other times.
    WriteTestFile(second / "data/noise.bin", Noise(3000));
    WriteTestFile(second / "data/pics/logo.tga",
                  imagefixture::Tga(4, 4, imagefixture::Gradient(4, 4), 32));
    WriteTestFile(second / "data/notes/long.txt", Text(std::string(5000, 'a')));
    WriteTestFile(second / "data/music/tune.wav", test::MakeWav(22050, 1, 2205));
    WriteTestFile(second / "data/Show.txt", Text(kScript));
    fs::last_write_time(second / "data/Show.txt",
                        fs::file_time_type::clock::now() - std::chrono::hours(900));

    ASSERT_TRUE(Pak({first.Path(), first / "demo.pak"}));
    ASSERT_TRUE(Pak({second.Path(), second / "out.pak"}));
    const Bytes packed = ReadAll(first / "demo.pak");
    EXPECT_EQ(packed, ReadAll(second / "out.pak"));
    // Packing again over the old archive, which sits in the directory, changes nothing.
    ASSERT_TRUE(Pak({first.Path(), first / "demo.pak"}));
    EXPECT_EQ(packed, ReadAll(first / "demo.pak"));

    const std::vector<CentralRecord> records = CentralDirectory(packed);
    std::vector<std::string> names;
    for (const CentralRecord& r : records) names.push_back(r.name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"data/Show.txt", "data/music/tune.wav", "data/noise.bin",
                                        "data/notes/long.txt", "data/pics/logo.tga"}));
    for (const CentralRecord& r : records) {
        SCOPED_TRACE(r.name);
        if (r.name == "data/noise.bin") {
            EXPECT_EQ(r.method, 0);
            EXPECT_EQ(r.compressedSize, r.size);
        } else if (r.name == "data/notes/long.txt") {
            EXPECT_EQ(r.method, 8);
            EXPECT_LT(r.compressedSize, r.size / 20);
        }
    }
}

struct Refusal {
    const char* what;
    void (*make)(const ScratchDir& dir);
    const char* names;  // the refusal must name this file
    const char* why;    // ... and say this
};

TEST(CorvalePak, RefusesWhatThePlayerCannotReadNamingTheFile) {
    const Refusal refusals[] = {
        {"a backslash in a name",
         [](const ScratchDir& d) { WriteTestFile(d / "data/a\\b.tga", Text("x")); },
         "data/a\\b.tga", "directory separator"},
        {"a colon in a name",
         [](const ScratchDir& d) { WriteTestFile(d / "data/c:d.tga", Text("x")); }, "data/c:d.tga",
         "absolute"},
        {"a name over the player's path length",
         [](const ScratchDir& d) {
             const std::string part(240, 'n');
             std::string name = "data";
             for (int i = 0; i < 5; ++i) name += "/" + part;
             WriteTestFile(d / (name + "/x.png"), Text("x"));
         },
         "/x.png", "at most 999 bytes"},
        {"a symbolic link out of data/",
         [](const ScratchDir& d) {
             WriteTestFile(d / "outside.txt", Text("secret"));
             fs::create_directories(d / "data");
             fs::create_symlink(d / "outside.txt", d / "data/leak.txt");
         },
         "data/leak.txt", "out of the demo's data/"},
        {"a symbolic link to a directory that holds it",
         [](const ScratchDir& d) {
             WriteTestFile(d / "data/sub/x.txt", Text("x"));
             fs::create_directory_symlink(d / "data", d / "data/sub/up");
         },
         "data/sub/up", "loop"},
        {"a symbolic link to nothing",
         [](const ScratchDir& d) {
             fs::create_directories(d / "data");
             fs::create_symlink(d / "data/gone.png", d / "data/dangling.png");
         },
         "data/dangling.png", "to nothing"},
        {"a FIFO",
         [](const ScratchDir& d) {
             fs::create_directories(d / "data");
             mkfifo((d / "data/pipe").c_str(), 0600);
         },
         "data/pipe", "not a regular file"},
        {"names differing only in case",
         [](const ScratchDir& d) {
             WriteTestFile(d / "data/Logo.png", Text("a"));
             WriteTestFile(d / "data/logo.png", Text("b"));
         },
         "data/Logo.png and data/logo.png", "letter case"},
        {"a file larger than any asset (sparse)",
         [](const ScratchDir& d) {
             fs::create_directories(d / "data");
             const int fd = open((d / "data/huge.wav").c_str(), O_CREAT | O_WRONLY, 0600);
             ASSERT_EQ(ftruncate(fd, off_t{kLargestAssetFile} + 1), 0);
             close(fd);
         },
         "data/huge.wav", "too large"},
        {"an archive member that claims more than any asset",
         [](const ScratchDir& d) {
             WriteTestFile(d / "data/ok.txt", Text("fine"));
             WriteTestFile(d / "old.pak",
                           zipfixture::Build({zipfixture::Member::Precompressed(
                                                 "data/big.mod", std::string(600000, '\0'),
                                                 kLargestAssetFile + 1, 0)})
                               .bytes);
         },
         "data/big.mod", "too large"},
        {"a directory with nothing to pack",
         [](const ScratchDir& d) { fs::create_directories(d / "data/empty"); }, "no files",
         "no archive"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        ScratchDir dir;
        r.make(dir);
        PakContents contents;
        std::vector<std::string> problems, notes;
        EXPECT_FALSE(contents.Gather(dir.Path(), "", problems, notes));
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_NE(problems[0].find(r.names), std::string::npos) << problems[0];
        EXPECT_NE(problems[0].find(r.why), std::string::npos) << problems[0];
        // The command writes nothing.
        EXPECT_TRUE(Pak({dir.Path(), dir / "out.pak"}, 1));
        EXPECT_FALSE(fs::exists(dir / "out.pak"));
    }
}

TEST(CorvalePak, ThePlayerFindsEveryMemberAndTheDirectorysArchivesFillIn) {
    ScratchDir dir, shipped;
    MakeDemo(dir.Path());
    // A link inside data/ packs the file under both names.
    fs::create_symlink(dir / "data/pics/logo.tga", dir / "data/pics/alias.tga");
    // An archive beside data/: the loose file wins, its other member fills
    // in, and what is not below data/ stays out.
    WriteTestFile(dir / "data/notes/both.txt", Text("loose"));
    WriteTestFile(dir / "extra.zip", zipfixture::Build({{"data/notes/both.txt", "from the archive"},
                                                        {"DATA\\Notes\\only.txt", "only here"},
                                                        {"readme.txt", "not the player's"}})
                                         .bytes);
    ASSERT_TRUE(Pak({dir.Path(), shipped / "demo.pak"}));

    WorkingDirectory inside(shipped.Path());
    ASSERT_TRUE(inside.Entered());
    PrepareFileSystem();  // as the player starts: the archives here, no data/
    const struct {
        const char* lookup;
        Bytes content;
    } expected[] = {
        {"Show.txt", Text(kScript)},
        {"pics\\LOGO.TGA", ReadAll(dir / "data/pics/logo.tga")},
        {"pics\\alias.tga", ReadAll(dir / "data/pics/logo.tga")},
        {"music\\tune.wav", ReadAll(dir / "data/music/tune.wav")},
        {"notes\\both.txt", Text("loose")},
        {"notes\\only.txt", Text("only here")},
        {"noise.bin", Noise(3000)},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.lookup);
        const std::optional<FileData> data = FileSystem::LoadFile(e.lookup, "rb");
        ASSERT_TRUE(data.has_value());
        EXPECT_EQ(*data, e.content);
    }
    EXPECT_FALSE(FileSystem::LoadFile("..\\readme.txt", "rb").has_value());
    FileSystem::ShutdownFileSystem();
}

TEST(CorvalePak, CheckReadsTheScriptsFromTheArchiveAlone) {
    ScratchDir dir;
    MakeDemo(dir.Path());
    // Well-formed: the script's assets are there; the notes and the noise are unnamed.
    ASSERT_TRUE(Pak({"--check", dir.Path(), dir / "good.pak"}));
    PakCheck check = CheckPakArchive(dir / "good.pak", {});
    ASSERT_EQ(check.scripts.size(), 1u);
    EXPECT_EQ(check.scripts[0].script, "Show.txt");
    EXPECT_FALSE(check.HasErrors());
    EXPECT_EQ(check.unnamed, (std::vector<std::string>{"data/noise.bin", "data/notes/long.txt"}));

    // A path that only the disk resolves finds the loose file but no member,
    // and one that is not there at all is missing either way; `/` is a
    // separator in an archive too.
    WriteTestFile(dir / "data/Show.txt",
                  Text(std::string(kScript) + "0 0 b NEW ImagePanel pics\\..\\pics\\logo.tga -1\n"
                                              "0 0 c NEW ImagePanel pics\\gone.tga -1\n"
                                              "0 0 d NEW ImagePanel pics/logo.tga -1\n"));
    EXPECT_TRUE(Pak({"--check", dir.Path(), dir / "bad.pak"}, 1));
    EXPECT_FALSE(fs::exists(dir / "bad.pak"));
    // Without --check the archive is written; the findings are warnings.
    ASSERT_TRUE(Pak({dir.Path(), dir / "bad.pak"}));
    check = CheckPakArchive(dir / "bad.pak", {"Show.txt"});
    ASSERT_EQ(check.scripts.size(), 1u);
    std::vector<std::string> errors;
    for (const CheckedLine& line : check.scripts[0].check.lines)
        if (line.error) errors.push_back(line.text);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("Show.txt:3: error: picture not found: pics\\..\\pics\\logo.tga"),
              std::string::npos)
        << errors[0];
    EXPECT_NE(errors[1].find("Show.txt:4: error: picture not found: pics\\gone.tga"),
              std::string::npos)
        << errors[1];
    // pics/logo.tga names the member data/pics/logo.tga.
    EXPECT_EQ(check.unnamed, (std::vector<std::string>{"data/noise.bin", "data/notes/long.txt"}));

    // A script that is not in the archive is an error of its own.
    check = CheckPakArchive(dir / "bad.pak", {"Other.txt"});
    EXPECT_TRUE(check.HasErrors());
}

}  // namespace
}  // namespace corvale
