// For the Windows test under Wine: an ffmpeg.exe that encodes nothing. Into
// the file its last argument names it writes the arguments it got, one a
// line; then, for an input "pipe:0", the number of bytes it read, and for
// each input file (`-i FILE`), that file's text, so the player's last call
// shows what its earlier ones got (text inputs only).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string Utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(size > 0 ? static_cast<size_t>(size - 1) : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), size, nullptr, nullptr);
    return narrow;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    std::string record;
    for (int i = 1; i < argc; ++i) record += Utf8(argv[i]) + "\n";
    for (int i = 1; i + 2 < argc; ++i) {
        if (std::wstring(argv[i]) != L"-i") continue;
        const std::wstring input = argv[i + 1];
        if (input == L"pipe:0") {
            _setmode(0, _O_BINARY);
            unsigned long long fed = 0;
            char chunk[65536];
            for (int got; (got = _read(0, chunk, sizeof chunk)) > 0;)
                fed += static_cast<unsigned>(got);
            record += "fed " + std::to_string(fed) + "\n";
        } else if (std::FILE* file = _wfopen(input.c_str(), L"rb")) {
            char chunk[4096];
            const size_t got = std::fread(chunk, 1, sizeof chunk, file);
            std::fclose(file);
            // Text only: the sound's WAV file is left out.
            if (std::memchr(chunk, 0, got) == nullptr) {
                record += "input " + Utf8(input.c_str()) + ":\n";
                record.append(chunk, got);
            }
        }
    }
    std::FILE* out = _wfopen(argv[argc - 1], L"wb");
    if (out == nullptr) return 3;
    std::fwrite(record.data(), 1, record.size(), out);
    std::fclose(out);
    return 0;
}
