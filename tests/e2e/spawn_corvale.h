// Runs the corvale program in the background, for tests that signal it while
// it runs.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace corvale::test {

class SpawnedCorvale {
public:
    // Starts `corvale -C directory arguments...`, its stdout and stderr going
    // to `directory`/output.txt.
    SpawnedCorvale(const std::string& directory, const std::vector<std::string>& arguments)
        : outputPath_(directory + "/output.txt") {
        std::vector<std::string> words = {CORVALE_BINARY, "-C", directory};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Run from the directory, so relative paths mean the same there and from -C.
        posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
        posix_spawn_file_actions_addopen(&actions, 1, outputPath_.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~SpawnedCorvale() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            Wait();
        }
    }
    SpawnedCorvale(const SpawnedCorvale&) = delete;
    SpawnedCorvale& operator=(const SpawnedCorvale&) = delete;

    bool Started() const { return pid_ > 0; }
    void Signal(int signal) const {
        if (pid_ > 0) kill(pid_, signal);
    }
    // True while the program has not exited. An exit seen here is kept for Wait.
    bool Running() {
        if (pid_ <= 0) return false;
        if (waitpid(pid_, &raw_, WNOHANG) == 0) return true;
        pid_ = -1;
        return false;
    }
    // Waits for the exit: its status, or -1 when a signal ended it.
    int Wait() {
        if (pid_ > 0) {
            while (waitpid(pid_, &raw_, 0) < 0 && errno == EINTR) {
            }
            pid_ = -1;
        }
        return WIFEXITED(raw_) ? WEXITSTATUS(raw_) : -1;
    }
    std::string Output() const {
        std::ifstream file(outputPath_, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(file)), {});
    }

private:
    std::string outputPath_;
    pid_t pid_ = -1;
    int raw_ = 0;
};

}  // namespace corvale::test
