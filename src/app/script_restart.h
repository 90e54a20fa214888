// Restarting the script where the music is: --start, --watch, the --dev
// music steps and --loop all load the script afresh and catch it up.
#pragma once

#include <cstdint>
#include <string>

#include "app/demo.h"
#include "app/options.h"
#include "files/disk.h"

namespace corvale {

// How often --watch looks at the script's file, and how long a changed file
// must stay the same before it is read: an editor that truncates the file and
// then writes it is read once, whole.
constexpr uint32_t kWatchPollMs = 50;
constexpr uint32_t kWatchSettleMs = 200;

// Plays on from music position (major, minor) ((order, row) of a module,
// (seconds, tenths) of a stream, (bar, row) of a stream with a beat grid):
// every event before it happens at once, then the music is put exactly there.
void PlayFrom(Demo& demo, int32_t major, int32_t minor = 0);

// --start and --loop-range: plays on from --start's position, else from the
// loop's start, after checking the positions given against the music the
// script loads before that (and its beat grid). False, with `why` (which names the option), for
// a position past the end of the music or written in the other kind's form,
// or a loop the demo ends before; the demo is then not to be run.
bool StartFrom(Demo& demo, const Options& options, std::string& why);

// Loads the script afresh and plays it from music position (major, minor).
// A script that does not load, or has no events, leaves the running one
// playing and says why.
bool Restart(Demo& demo, const Options& options, int32_t major, int32_t minor);

// The script's file as a loose file, for --watch; empty when it is not one
// (it may live in an archive).
std::string LooseScriptPath(const Options& options);

// Notices changes of one file by polling its modification time and size.
class FileWatch {
public:
    explicit FileWatch(std::string path) : path_(std::move(path)) { Changed(0); }
    bool Active() const { return !path_.empty(); }
    // True once per change, when the file has stayed the same for
    // kWatchSettleMs since it last changed (`now` in milliseconds). A file
    // that comes back after it was gone counts as changed.
    bool Settled(uint32_t now);
    // True once when the file has been gone (deleted or moved away) for
    // kWatchSettleMs, so that an editor replacing it in one step is not
    // taken for a deletion. Looks at the file as Settled does.
    bool Vanished(uint32_t now);

private:
    // True when the file differs from the last look.
    bool Changed(uint32_t now);

    std::string path_;
    bool pending_ = false;
    uint32_t changedAt_ = 0;
    bool missing_ = false;
    bool vanishTold_ = false;
    uint32_t missingAt_ = 0;
    FileStamp stamp_;
};

}  // namespace corvale
