// A program the player starts (ffmpeg for --video): found on PATH, started
// without a shell with its arguments passed through unchanged, in a process
// group of its own so a Ctrl+C reaches only the player (which stops at a
// frame boundary), optionally fed through a pipe. app/posix/ and
// app/windows/ implement it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace corvale {

// True when `program` (a bare name, e.g. "ffmpeg") is found on PATH.
bool FindOnPath(const std::string& program);
// "`program`, which is not on PATH" and what to do about it.
std::string NotOnPathText(const std::string& program);

class ChildProcess {
public:
    ChildProcess() = default;
    // Closes the feed and waits for the program.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // What the program reads the feed as, among its arguments (an ffmpeg
    // input URL).
    static const char* FeedName();

    // Starts `program` with `arguments` (after its name), its standard input
    // empty; with `feed`, a pipe that Feed writes into, which the program
    // reads as FeedName(). Its output and errors go where the player's go.
    // 0, or the errno of the failure.
    int Start(const std::string& program, const std::vector<std::string>& arguments, bool feed);
    bool Running() const;
    // Writes all of `data` into the feed; 0, or the errno of the failure
    // (EPIPE when the program stopped reading).
    int Feed(const void* data, size_t size);
    // Closes the feed, so the program sees its end.
    void CloseFeed();
    // Closes the feed and waits for the program; true when it exited with
    // status 0.
    bool Wait();

private:
    intptr_t process_ = -1;  // a pid or a process handle
    intptr_t feed_ = -1;     // a descriptor or a pipe handle
};

}  // namespace corvale
