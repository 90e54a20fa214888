// Child processes on Windows: CreateProcessW with a quoted command line (no
// shell), the feed as the program's standard input.
#include "app/child_process.h"

#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>

#include "app/windows_command_line.h"
#include "files/disk.h"
#include "files/windows/utf16.h"

namespace corvale {

namespace {

// The class stores its handles as integers, where -1 means there is none.
HANDLE HandleOf(intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// `program`.exe in the first directory of PATH that has it; empty when none
// does. The working directory is not searched: a file put there by someone
// else is never started.
std::string ProgramOnPath(const std::string& program) {
    // This first call only asks for the length, terminator included; 0 means PATH is unset or
    // unreadable. The resize below drops the terminator, which would otherwise become part of the
    // last directory.
    const DWORD length = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    std::wstring path(length, L'\0');
    if (length == 0 || GetEnvironmentVariableW(L"PATH", path.data(), length) == 0) return {};
    path.resize(wcslen(path.c_str()));
    const std::string directories = Utf8(path);
    size_t start = 0;
    // "C:\a;D:\b" has 9 characters: the first entry ends at 4, the second runs from 5 to 9, and
    // start becomes 10, which ends the loop.
    while (start <= directories.size()) {
        size_t end = directories.find(';', start);
        if (end == std::string::npos) end = directories.size();
        std::string directory = directories.substr(start, end - start);
        start = end + 1;
        // Entries may be quoted ("C:\Program Files\x\bin").
        if (directory.size() >= 2 && directory.front() == '"' && directory.back() == '"')
            directory = directory.substr(1, directory.size() - 2);
        if (directory.empty()) continue;
        if (!IsPathSeparator(directory.back())) directory += '\\';
        const std::string candidate = directory + program + ".exe";
        if (KindOf(candidate) == DiskKind::RegularFile) return candidate;
    }
    return {};
}

// An inheritable copy of `handle`, or null.
HANDLE Inheritable(HANDLE handle) {
    // The caller owns the copy and must close it. INVALID_HANDLE_VALUE has to be refused because
    // the same value is the pseudo handle of the current process, which DuplicateHandle would
    // accept.
    HANDLE copy = nullptr;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
        !DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS))
        return nullptr;
    return copy;
}

// The C runtime still owns this handle, so Start passes on a duplicate and closes only that.
HANDLE StreamHandle(std::FILE* stream) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}

}  // namespace

bool FindOnPath(const std::string& program) {
    return !ProgramOnPath(program).empty();
}

std::string NotOnPathText(const std::string& program) {
    return program + ".exe, which is not on PATH (put the folder that holds it on PATH)";
}

// Blocks until the program has ended, and drops its result.
ChildProcess::~ChildProcess() {
    Wait();
}

// ffmpeg's name for its standard input, where Start connects the pipe.
const char* ChildProcess::FeedName() {
    return "pipe:0";
}

int ChildProcess::Start(const std::string& program, const std::vector<std::string>& arguments,
                        bool feed) {
    const std::string path = ProgramOnPath(program);
    if (path.empty()) return ENOENT;
    // Not const, because CreateProcessW may write into the command line it is given.
    std::wstring commandLine = Utf16(WindowsCommandLine(path, arguments));

    // Only the handles named here are inherited: the feed's writing end must
    // stay with the player, or the program never sees the feed's end.
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE input = nullptr;
    HANDLE writer = nullptr;
    if (feed) {
        if (!CreatePipe(&input, &writer, &inherited, 1 << 20)) return EMFILE;
        // CreatePipe makes both ends inheritable, so the writing end has to lose that again.
        SetHandleInformation(writer, HANDLE_FLAG_INHERIT, 0);
    } else {
        input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                            OPEN_EXISTING, 0, nullptr);
        if (input == INVALID_HANDLE_VALUE) return EMFILE;
    }
    HANDLE output = Inheritable(StreamHandle(stdout));
    HANDLE errors = Inheritable(StreamHandle(stderr));
    HANDLE handles[3];
    DWORD count = 0;
    // A missing output stream gives null, which must stay out of the inheritance list; input is
    // valid here, so count is 1 to 3.
    for (HANDLE handle : {input, output, errors}) {
        if (handle != nullptr) handles[count++] = handle;
    }

    SIZE_T size = 0;
    // This call is expected to fail: it only reports how much space a list with one attribute
    // needs.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> attributeSpace(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeSpace.data());
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input;
    startup.StartupInfo.hStdOutput = output;
    startup.StartupInfo.hStdError = errors;
    bool ready = InitializeProcThreadAttributeList(attributes, 1, 0, &size) &&
                 UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                           handles, count * sizeof(HANDLE), nullptr, nullptr);
    if (ready) startup.lpAttributeList = attributes;

    // A group of its own: the console's Ctrl+C is the player's to handle.
    // Without a console the program gets none (no window pops up).
    DWORD flags = EXTENDED_STARTUPINFO_PRESENT | CREATE_NEW_PROCESS_GROUP;
    if (GetConsoleWindow() == nullptr) flags |= CREATE_NO_WINDOW;
    PROCESS_INFORMATION process{};
    const bool started =
        ready && CreateProcessW(Utf16(path).c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                flags, nullptr, nullptr, &startup.StartupInfo, &process);
    // Read before the clean-up calls below, which could replace the last error.
    const DWORD error = started ? 0 : GetLastError();
    if (ready) DeleteProcThreadAttributeList(attributes);
    // The player's copies are closed even after success. If it kept the pipe's reading end, Feed
    // would block on a full pipe instead of failing once the program has died.
    for (DWORD i = 0; i < count; ++i) CloseHandle(handles[i]);
    if (!started) {
        if (writer != nullptr) CloseHandle(writer);
        return error == ERROR_FILE_NOT_FOUND ? ENOENT : error == ERROR_ACCESS_DENIED ? EACCES : EIO;
    }
    CloseHandle(process.hThread);
    process_ = reinterpret_cast<intptr_t>(process.hProcess);
    feed_ = writer != nullptr ? reinterpret_cast<intptr_t>(writer) : -1;
    return 0;
}

// True from a successful Start until Wait, even if the program has already exited; Feed's failure
// is what reveals that.
bool ChildProcess::Running() const {
    return process_ != -1;
}

int ChildProcess::Feed(const void* data, size_t size) {
    if (feed_ == -1) return EPIPE;
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        // WriteFile counts in 32 bits, so larger data goes in pieces of at most 1 GiB: 2.5 GiB
        // takes at least three writes.
        const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD sent = 0;
        // A write may take only part of the chunk, and the loop sends the rest. Zero bytes sent
        // counts as a failure, or the loop might never end.
        if (!WriteFile(HandleOf(feed_), bytes, chunk, &sent, nullptr) || sent == 0) return EPIPE;
        bytes += sent;
        size -= sent;
    }
    return 0;
}

void ChildProcess::CloseFeed() {
    if (feed_ == -1) return;
    CloseHandle(HandleOf(feed_));
    feed_ = -1;
}

bool ChildProcess::Wait() {
    // The feed must close before the wait: a program that reads to the end of its input would
    // otherwise never exit, and the wait has no timeout.
    CloseFeed();
    if (process_ == -1) return false;
    HANDLE process = HandleOf(process_);
    // Cleared at once, so the handle is closed only once and a second Wait returns false.
    process_ = -1;
    DWORD status = 1;
    const bool waited = WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0 &&
                        GetExitCodeProcess(process, &status);
    CloseHandle(process);
    return waited && status == 0;
}

}  // namespace corvale
