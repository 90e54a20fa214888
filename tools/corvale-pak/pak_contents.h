// What an archive made from a demo directory holds: the files the player
// would read from that directory, under the names it looks them up by.
//
// The files below DIR/data/ come first (as loose files win in the player);
// the members below data/ of DIR's own archives fill in what the loose files
// do not have, in the order the player searches those archives. Anything the
// player could not read from an archive is refused, the file named: a name
// holding `\` or `:` or longer than the player's paths, names that differ only
// in letter case, a file larger than any kind of asset the player reads,
// something that is not a regular file, a symbolic link out of data/.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "files/file_system.h"
#include "files/zip_archive.h"

namespace corvale {

// The largest file of any kind the player reads (music, 512 MiB).
extern const uint32_t kLargestAssetFile;

struct PakMember {
    std::string name;      // "data/..." with `/` separators
    std::string diskPath;  // a loose file; empty for a member of an archive
    int archive = -1;      // else the archive (PakContents' index) and its entry
    int entry = -1;
};

class PakContents {
public:
    // Gathers the members from `demoDirectory`, leaving out the archive at
    // `excludedPath` (the one being written, when it exists). False when
    // anything cannot be packed; `problems` then says what, file by file.
    // `notes` tells what was left out and why (archive members the player
    // never reads, archives it cannot read).
    bool Gather(const std::string& demoDirectory, const std::string& excludedPath,
                std::vector<std::string>& problems, std::vector<std::string>& notes);

    // In byte order of their names.
    const std::vector<PakMember>& Members() const { return members_; }

    // The member's bytes. False with `error` set when it cannot be read.
    bool Read(const PakMember& member, FileData& content, std::string& error);

    // Where the member comes from, for messages.
    std::string Origin(const PakMember& member) const;

private:
    struct Walk;

    void GatherArchives(const std::string& demoDirectory, const std::string& excludedPath,
                        std::vector<std::string>& problems, std::vector<std::string>& notes);

    std::vector<std::unique_ptr<ZipArchive>> archives_;
    std::vector<std::string> archivePaths_;
    std::vector<PakMember> members_;
};

// Why the player could not read a file under the member name `name` (with `/`
// separators); empty when it can.
std::string MemberNameProblem(const std::string& name);

}  // namespace corvale
