// Command-line handling of the packer: gather, write beside the output under
// a hidden name, read back, check, then rename into place.
#include "corvale-pak/pak_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "corvale-pak/pak_archive.h"
#include "corvale-pak/pak_check.h"
#include "corvale-pak/pak_contents.h"

namespace corvale {

namespace {

// A hidden file made beside `outputPath` (or below $TMPDIR when there is
// none), removed unless it is kept.
class PartialFile {
public:
    // Makes the file in the output's own directory, so that MoveTo() can rename it, which does not
    // work across file systems. On failure Stream() is null, and the caller must test that before
    // writing.
    explicit PartialFile(const std::string& outputPath) {
        std::string directory;
        std::string base = "corvale-pak";
        if (outputPath.empty()) {
            const char* tmp = std::getenv("TMPDIR");
            directory = tmp != nullptr && *tmp ? tmp : "/tmp";
        } else {
            const std::filesystem::path output(outputPath);
            directory = output.has_parent_path() ? output.parent_path().string() : ".";
            base = output.filename().string();
        }
        // For `out/demo.pak` the pattern is `out/.demo.pak.XXXXXX`, and for a plain `demo.pak` it
        // is `./.demo.pak.XXXXXX`. mkstemp replaces the six X in place, so `path_` then holds the
        // real name.
        path_ = directory + "/." + base + ".XXXXXX";
        const int descriptor = mkstemp(path_.data());
        if (descriptor < 0) {
            // No file was made, so the destructor must find no path to remove.
            path_.clear();
            return;
        }
        // mkstemp makes the file private; the archive gets the usual mode.
        const mode_t mask = umask(0);
        // The mask can only be read by setting it, so it is put back at once. With a mask of 022
        // the archive gets 0666 & ~022 = 0644.
        umask(mask);
        fchmod(descriptor, 0666 & ~mask);
        stream_ = fdopen(descriptor, "wb");
        // The descriptor still belongs to this class when fdopen fails. `path_` stays set, so the
        // destructor removes the empty file.
        if (stream_ == nullptr) close(descriptor);
    }
    // Covers every early return of RunPak: an open stream is closed first, then the file is
    // removed unless MoveTo() has cleared the path.
    ~PartialFile() {
        if (stream_ != nullptr) std::fclose(stream_);
        if (!path_.empty()) std::remove(path_.c_str());
    }
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    std::FILE* Stream() const { return stream_; }
    const std::string& Path() const { return path_; }
    // The result matters, since fclose writes out the last buffered bytes and a full disk may show
    // only here. The stream is gone even when fclose fails, so the pointer is cleared either way
    // and the destructor does not close it twice. Needs an open stream.
    bool Close() {
        const bool closed = std::fclose(stream_) == 0;
        stream_ = nullptr;
        return closed;
    }
    // Replaces an existing file at `destination`. Clearing the path hands the file over; after a
    // failed rename the path stays and the destructor removes the file.
    bool MoveTo(const std::string& destination) {
        if (std::rename(path_.c_str(), destination.c_str()) != 0) return false;
        path_.clear();
        return true;
    }

private:
    std::string path_;
    std::FILE* stream_ = nullptr;
};

// Decimal megabytes: 1234567 bytes give "1.23 MB". The largest 64-bit count takes 20 characters,
// so 32 are enough.
std::string Megabytes(uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

// Prints the check's findings; returns how many errors it had.
int ReportCheck(const PakCheck& check) {
    int errors = 0;
    for (const PakScriptCheck& script : check.scripts) {
        for (const CheckedLine& line : script.check.lines) {
            if (!line.error) continue;  // the script's style is the player's --check business
            std::fprintf(stderr, "corvale-pak: %s\n", line.text.c_str());
            ++errors;
        }
    }
    // With nothing checked the loop above finds no errors, so this counts as one; otherwise
    // --check would pass a demo that has no script.
    if (check.scripts.empty()) {
        std::fprintf(stderr,
                     "corvale-pak: error: no script to check: no .txt directly below data/ "
                     "(name one with --script)\n");
        ++errors;
    }
    // What a script that cannot be read names is not known.
    const bool allRead = std::all_of(check.scripts.begin(), check.scripts.end(),
                                     [](const PakScriptCheck& s) { return s.check.loaded; });
    // One unread script silences all these warnings, since the files it uses would be listed
    // wrongly. They are not added to `errors`, so an unnamed file does not fail --check.
    for (const std::string& member : allRead ? check.unnamed : std::vector<std::string>{})
        std::fprintf(stderr, "corvale-pak: warning: %s: no script names it\n", member.c_str());
    return errors;
}

}  // namespace

const char* PakUsage() {
    return "usage: corvale-pak [options] DIR OUT.pak\n"
           "       corvale-pak --check [options] DIR [OUT.pak]\n"
           "Packs what the player reads in DIR (the files below DIR/data/, and the members\n"
           "below data/ of DIR's archives that those lack) into one archive, the same\n"
           "bytes for the same files, and reads it back. Then checks each script from the\n"
           "archive alone, as the player's --check would: assets that are missing, and\n"
           "files that no script names.\n"
           "  --check        errors in a script fail the run (status 1) and no archive is\n"
           "                 written; without OUT.pak only check\n"
           "  --script NAME  the script to check, below data/ (again for more); default:\n"
           "                 every .txt directly below data/\n"
           "  -h, --help     this text\n"
           "  --version      the program's version\n";
}

// Options and paths may be mixed in any order; the paths are counted once all arguments are read.
bool ParsePakArguments(const std::vector<std::string>& arguments, PakCommand& command,
                       std::string& error) {
    command = PakCommand{};
    std::vector<std::string> paths;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        // Stops at the first such option with the paths unchecked and `demoDirectory` still empty,
        // so that `--help` works alone. The caller must look at `query` before using anything else
        // in `command`.
        if (ReadToolQuery(arg, command.query)) return true;
        if (arg == "--check") {
            command.check = true;
        } else if (arg == "--script") {
            if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
                error = "option --script needs a script name";
                return false;
            }
            // Steps over the name as well, so it is not read again as an option or a path.
            command.scripts.push_back(arguments[++i]);
        } else if (arg.size() > 1 && arg[0] == '-') {
            error = "unknown option " + arg;
            return false;
        } else {
            // A lone `-` lands here as a path, since only longer arguments starting with a dash
            // count as options.
            paths.push_back(arg);
        }
    }
    // One or two paths with --check, exactly two without.
    const size_t least = command.check ? 1 : 2;
    if (paths.size() < least || paths.size() > 2) {
        error = command.check ? "expected a demo directory and at most one archive"
                              : "expected a demo directory and an archive to write";
        return false;
    }
    command.demoDirectory = paths[0];
    if (paths.size() == 2) command.outputPath = paths[1];
    return true;
}

// Runs the stages in a fixed order, each needing the one before: gather, write, close, read back,
// check, rename. A return before the rename leaves whatever stood at the output path as it was,
// and `partial` removes its file.
int RunPak(const std::vector<std::string>& arguments) {
    PakCommand command;
    std::string error;
    if (!ParsePakArguments(arguments, command, error))
        return RefuseToolArguments("corvale-pak", error, PakUsage());
    if (command.query.Asked()) return AnswerToolQuery("corvale-pak", command.query, PakUsage());

    PakContents contents;
    std::vector<std::string> problems, notes;
    // The output path is handed over so that an archive from an earlier run, lying in the demo
    // directory, is not packed into the new one.
    const bool gathered =
        contents.Gather(command.demoDirectory, command.outputPath, problems, notes);
    // Notes tell what was left out and do not fail the run, so they are printed whether or not the
    // gathering succeeded.
    for (const std::string& note : notes)
        std::fprintf(stderr, "corvale-pak: note: %s\n", note.c_str());
    if (!gathered) {
        for (const std::string& problem : problems)
            std::fprintf(stderr, "corvale-pak: refused: %s\n", problem.c_str());
        std::fprintf(stderr, "corvale-pak: nothing written: the player could not read %zu %s\n",
                     problems.size(), problems.size() == 1 ? "file" : "files");
        return 1;
    }

    PartialFile partial(command.outputPath);
    if (partial.Stream() == nullptr) {
        std::fprintf(stderr, "corvale-pak: cannot write beside %s\n",
                     command.outputPath.empty() ? "$TMPDIR" : command.outputPath.c_str());
        return 1;
    }
    PakTotals totals;
    // Close() must come before the read-back, which opens the file by name. When only the closing
    // fails, `error` is still empty and the general message is used.
    if (!WritePakArchive(contents, partial.Stream(), totals, error) || !partial.Close()) {
        std::fprintf(stderr, "corvale-pak: %s\n",
                     error.empty() ? "cannot write the archive" : error.c_str());
        return 1;
    }
    if (!VerifyPakArchive(contents, partial.Path(), error)) {
        std::fprintf(stderr, "corvale-pak: the archive written does not read back: %s\n",
                     error.c_str());
        return 1;
    }

    // The scripts are checked without --check too; their errors are then printed but do not stop
    // the archive from being written.
    const int errors = ReportCheck(CheckPakArchive(partial.Path(), command.scripts));
    if (command.check && errors > 0) {
        std::fprintf(stderr, "corvale-pak: %d %s%s\n", errors, errors == 1 ? "error" : "errors",
                     command.outputPath.empty() ? "" : "; no archive written");
        return 1;
    }
    const std::string summary = std::to_string(totals.members) + " files, " +
                                Megabytes(totals.packedBytes) + " (" +
                                Megabytes(totals.contentBytes) + " unpacked)";
    // A check-only run ends here, and the archive it made for the check is removed with `partial`.
    if (command.outputPath.empty()) {
        std::fprintf(stderr, "corvale-pak: %s: %s, no errors\n", command.demoDirectory.c_str(),
                     summary.c_str());
        return 0;
    }
    // Comes last, so the output path gets the archive only once it is complete and has been read
    // back.
    if (!partial.MoveTo(command.outputPath)) {
        std::fprintf(stderr, "corvale-pak: cannot write %s\n", command.outputPath.c_str());
        return 1;
    }
    std::fprintf(stderr, "corvale-pak: wrote %s: %s%s\n", command.outputPath.c_str(),
                 summary.c_str(), errors > 0 ? "; its scripts have errors (see above)" : "");
    return 0;
}

}  // namespace corvale
