// Starting a program without a shell: arguments arrive exactly as given,
// whatever they hold, the feed arrives whole, and the exit status is told.
// On Windows (under Wine) this checks the command line's quoting against the
// C runtime's own split.
#include "app/child_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/windows_command_line.h"
#include "files/scratch_dir.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace corvale {
namespace {

// The directory of this test program, where child_echo is built too.
std::string ProgramDirectory() {
#if defined(_WIN32)
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::filesystem::path(std::wstring(path, length)).parent_path().string();
#else
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
#endif
}

// PATH holds only child_echo's directory while the guard lives.
class EchoOnPath {
public:
    EchoOnPath() {
        const char* path = std::getenv("PATH");
        if (path != nullptr) saved_ = path;
        Set(ProgramDirectory());
    }
    ~EchoOnPath() { Set(saved_); }

private:
    static void Set(const std::string& value) {
#if defined(_WIN32)
        _putenv_s("PATH", value.c_str());
#else
        setenv("PATH", value.c_str(), 1);
#endif
    }
    std::string saved_;
};

struct Echo {
    std::vector<std::string> arguments;
    std::string fed;
};

Echo ReadEcho(const std::string& path) {
    Echo echo;
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (stream == nullptr) return echo;
    std::string bytes;
    char chunk[4096];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, stream)) > 0;)
        bytes.append(chunk, got);
    std::fclose(stream);
    const size_t fed = bytes.rfind("fed:");
    if (fed == std::string::npos) return echo;
    echo.fed = bytes.substr(fed + 4);
    for (size_t start = 0; start < fed;) {
        const size_t end = bytes.find('\0', start);
        echo.arguments.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return echo;
}

TEST(ChildProcessTest, ArgumentsArriveExactlyAsGiven) {
    ScratchDir dir;
    EchoOnPath path;
    ASSERT_TRUE(FindOnPath("child_echo"));
    EXPECT_FALSE(FindOnPath("no_such_program_here"));
    const std::string out = dir / "echo";
    // What file names typed by a user may hold.
    const std::vector<std::string> tricky = {
        "",
        "plain",
        "two words",
        "tab\there",
        "quote\"inside",
        "\"quoted\"",
        "back\\slash",
        "trailing\\",
        "trailing space\\",
        "C:\\Videos\\My Demo\\",
        "\\\\server\\share\\a \"b\" c\\\\\"",
        "& | < > ^ % ! ; $HOME `x` $(x)",
        "-y",
        "Gr\xC3\xBC\xC3\x9F"
        "e \xE2\x82\xAC.mp4",
    };
    std::vector<std::string> arguments = {out, "0", "-"};
    arguments.insert(arguments.end(), tricky.begin(), tricky.end());
    ChildProcess child;
    ASSERT_EQ(child.Start("child_echo", arguments, false), 0);
    EXPECT_TRUE(child.Running());
    EXPECT_TRUE(child.Wait());
    EXPECT_FALSE(child.Running());
    const Echo echo = ReadEcho(out);
    EXPECT_EQ(echo.arguments, arguments);
    EXPECT_EQ(echo.fed, "");
}

TEST(ChildProcessTest, TheFeedArrivesWholeAndTheStatusIsTold) {
    ScratchDir dir;
    EchoOnPath path;
    std::string bytes;
    for (int i = 0; i < 3 << 20; ++i) bytes += static_cast<char>((i * 7 + i / 256) & 0xFF);
    for (const char* status : {"0", "3"}) {
        SCOPED_TRACE(status);
        ChildProcess child;
        ASSERT_EQ(child.Start("child_echo", {dir / "echo", status, ChildProcess::FeedName()}, true),
                  0);
        ASSERT_EQ(child.Feed(bytes.data(), bytes.size()), 0);
        EXPECT_EQ(child.Wait(), std::string(status) == "0");
        EXPECT_EQ(ReadEcho(dir / "echo").fed, bytes);
    }
    // A program that stopped reading shows as a failed feed, not as a crash.
    ChildProcess quitter;
    ASSERT_EQ(quitter.Start("child_echo", {dir / "echo", "0", "-"}, true), 0);
    int error = 0;
    for (int i = 0; i < 64 && error == 0; ++i) error = quitter.Feed(bytes.data(), bytes.size());
    EXPECT_NE(error, 0);
    EXPECT_TRUE(quitter.Wait());
}

TEST(ChildProcessTest, AMissingProgramIsAnErrorNotACrash) {
    EchoOnPath path;
    ChildProcess child;
    EXPECT_NE(child.Start("no_such_program_here", {}, true), 0);
    EXPECT_FALSE(child.Running());
    EXPECT_NE(child.Feed("x", 1), 0);
    EXPECT_FALSE(child.Wait());
}

// The quoting itself, checked on every platform against the runtime's rules.
TEST(WindowsCommandLineTest, QuotesOnlyWhatNeedsIt) {
    struct Case {
        const char* argument;
        const char* quoted;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"", "\"\""},
        {"two words", "\"two words\""},
        {"a\\b", "a\\b"},
        {"a\\\\b c", "\"a\\\\b c\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"end\\", "end\\"},
        {"end space\\", "\"end space\\\\\""},
        {"q\\\"", "\"q\\\\\\\"\""},
    };
    for (const Case& c : cases) EXPECT_EQ(QuoteWindowsArgument(c.argument), c.quoted) << c.argument;
    EXPECT_EQ(WindowsCommandLine("C:\\Program Files\\ffmpeg.exe", {"-i", "a b"}),
              "\"C:\\Program Files\\ffmpeg.exe\" -i \"a b\"");
}

}  // namespace
}  // namespace corvale
