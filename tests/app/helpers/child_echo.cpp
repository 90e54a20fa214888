// A stand-in for a program the player starts: writes the arguments it got and
// the bytes fed to it into the file named by its first argument, then exits
// with the status its second argument names. Its third argument says where
// the feed comes from (ChildProcess::FeedName()), or "-" for no feed.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

int Run(const std::vector<std::string>& arguments) {
    if (arguments.size() < 4) return 99;
    std::string fed;
    if (arguments[3] != "-") {
#if defined(_WIN32)
        const int fd = 0;
        _setmode(fd, _O_BINARY);
#else
        const int fd = arguments[3] == "pipe:3" ? 3 : 0;
#endif
        char chunk[4096];
        for (int got; (got = static_cast<int>(read(fd, chunk, sizeof chunk))) > 0;)
            fed.append(chunk, static_cast<size_t>(got));
    }
    std::FILE* out = std::fopen(arguments[1].c_str(), "wb");
    if (out == nullptr) return 98;
    // Each argument after the program's name ends in a zero byte; "fed:" and
    // the fed bytes follow.
    for (size_t i = 1; i < arguments.size(); ++i) {
        std::fwrite(arguments[i].data(), 1, arguments[i].size(), out);
        std::fputc('\0', out);
    }
    std::fputs("fed:", out);
    std::fwrite(fed.data(), 1, fed.size(), out);
    std::fclose(out);
    return std::atoi(arguments[2].c_str());
}

}  // namespace

#if defined(_WIN32)
// The C runtime's own split of the command line, without the losses of the
// narrow code page (built with -municode).
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
        std::string text(size > 0 ? static_cast<size_t>(size - 1) : 0, '\0');
        WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, text.data(), size, nullptr, nullptr);
        arguments.push_back(text);
    }
    return Run(arguments);
}
#else
int main(int argc, char** argv) {
    return Run(std::vector<std::string>(argv, argv + argc));
}
#endif
