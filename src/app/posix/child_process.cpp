// Child processes on POSIX systems: posix_spawnp, the feed as descriptor 3.
#include "app/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace corvale {

bool FindOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string directories = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    // The `<=` lets a trailing empty entry count: in "/usr/bin:", of size 9, the second round
    // starts at 9 and tries the working directory.
    while (start <= directories.size()) {
        size_t end = directories.find(':', start);
        if (end == std::string::npos) end = directories.size();
        // An empty entry is the working directory.
        std::string candidate = end > start ? directories.substr(start, end - start) : ".";
        candidate += '/';
        candidate += program;
        struct stat info {};
        // Directories can pass the X_OK test too, so the regular file check is needed.
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            access(candidate.c_str(), X_OK) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

std::string NotOnPathText(const std::string& program) {
    return program + ", which is not on PATH (scripts/setup installs it)";
}

ChildProcess::~ChildProcess() {
    Wait();
}

const char* ChildProcess::FeedName() {
    return "pipe:3";
}

int ChildProcess::Start(const std::string& program, const std::vector<std::string>& arguments,
                        bool feed) {
    // A closed feed shows as a failed write, not as a signal.
    signal(SIGPIPE, SIG_IGN);
    int ends[2] = {-1, -1};
    // O_CLOEXEC keeps the write end out of the child; a copy there would hold the pipe open, and
    // the child would never see the end of its input.
    if (feed && pipe2(ends, O_CLOEXEC) != 0) return errno;

    std::vector<std::string> words = {program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers lead into `words`, which must not change until the spawn is done.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (feed) posix_spawn_file_actions_adddup2(&actions, ends[0], 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    // Ignored signals stay ignored in a started program, so the SIG_IGN set above would otherwise
    // pass to the child.
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Group 0 gives the child a process group of its own, so Ctrl-C at the terminal does not reach
    // it along with the player.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
#if defined(__EMSCRIPTEN__)
    const int error = ENOSYS;  // a web page starts no programs
#else
    const int error =
        posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
#endif
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // With the read end still open here, writing after the child's death would never give EPIPE.
    if (feed) close(ends[0]);
    if (error != 0) {
        if (feed) close(ends[1]);
        return error;
    }
    process_ = pid;
    // Without a feed this is -1, which makes Feed return EPIPE and CloseFeed do nothing.
    feed_ = ends[1];
    return 0;
}

// Holds from a successful Start until Wait, even if the program has ended by itself in between.
bool ChildProcess::Running() const {
    return process_ >= 0;
}

int ChildProcess::Feed(const void* data, size_t size) {
    if (feed_ < 0) return EPIPE;
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        // A write may take only part: after 4096 of 10000 bytes, the loop goes on with the
        // remaining 5904.
        const ssize_t sent = write(static_cast<int>(feed_), bytes, size);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return sent < 0 ? errno : EPIPE;
        bytes += sent;
        size -= static_cast<size_t>(sent);
    }
    return 0;
}

void ChildProcess::CloseFeed() {
    if (feed_ < 0) return;
    close(static_cast<int>(feed_));
    feed_ = -1;
}

bool ChildProcess::Wait() {
    // Closed before waiting, because a child that reads to the end of its input would otherwise
    // never exit.
    CloseFeed();
    if (process_ < 0) return false;
    const auto pid = static_cast<pid_t>(process_);
    // Cleared first, so that a second call, such as the destructor's, returns false instead of
    // waiting for a process already collected.
    process_ = -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace corvale
