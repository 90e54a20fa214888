// For the Windows test under Wine: waits for the player's start-up alert (a
// message box titled "ALERT!"), prints its text and presses OK. Exits 0 when
// a box came within the seconds its argument names (default 30), 1 when none
// did.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

BOOL CALLBACK LongestText(HWND child, LPARAM found) {
    wchar_t text[2048];
    const int length = GetWindowTextW(child, text, 2048);
    auto* longest = reinterpret_cast<std::wstring*>(found);
    if (length > static_cast<int>(longest->size())) longest->assign(text, length);
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    for (int tenths = 0; tenths < seconds * 10; ++tenths) {
        if (HWND box = FindWindowW(L"#32770", L"ALERT!")) {
            std::wstring text;
            EnumChildWindows(box, LongestText, reinterpret_cast<LPARAM>(&text));
            char utf8[4096];
            const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, utf8, sizeof utf8,
                                                 nullptr, nullptr);
            std::printf("alert: %s\n", size > 0 ? utf8 : "");
            std::fflush(stdout);
            PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
            return 0;
        }
        Sleep(100);
    }
    std::printf("no alert came in %d s\n", seconds);
    return 1;
}
