// Restarting the script where the music is: --start, --watch, the --dev
// music steps and --loop all load the script afresh and catch it up.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>

#include "app/demo.h"
#include "app/options.h"

namespace corvale {

// How often --watch looks at the script's file.
constexpr uint32_t kWatchPollMs = 250;

// Plays on from music position `position` (an order of a module, whole
// seconds of a stream): every event before it happens at once, then the music
// is put there.
void PlayFrom(Demo& demo, int32_t position);

// Loads the script afresh and plays it from `position`. A script that does
// not load leaves the running one playing and says why.
bool Restart(Demo& demo, const Options& options, int32_t position);

// The script's file as a loose file, for --watch; empty when it is not one
// (it may live in an archive).
std::string LooseScriptPath(const Options& options);

// Notices changes of one file by polling its modification time and size.
class FileWatch {
public:
    explicit FileWatch(std::string path) : path_(std::move(path)) { Changed(); }
    bool Active() const { return !path_.empty(); }
    // True once per change seen since the last call.
    bool Changed();

private:
    std::string path_;
    time_t seconds_ = 0;
    long nanoseconds_ = 0;
    off_t size_ = -1;
};

}  // namespace corvale
