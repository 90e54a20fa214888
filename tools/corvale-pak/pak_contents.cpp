// Gathering a demo directory's files: the data/ tree walked by hand (links
// followed only inside it), then the members of its archives.
#include "corvale-pak/pak_contents.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "fonts/font_file.h"
#include "music/music_player.h"
#include "scene/scene.h"
#include "script/script_parser.h"
#include "textures/image_decoder.h"
#include "tokens/tokens.h"

namespace corvale {

namespace fs = std::filesystem;

// The walk does not look at what kind a file is, so it can refuse only what exceeds the largest of
// the five limits. A file over its own kind's smaller limit is still packed.
const uint32_t kLargestAssetFile =
    std::max({kMaxScriptFileSize, kMaxPictureFileSize, kMaxFontFileSize, kMaxMusicFileSize,
              kMaxSceneFileSize});

namespace {

// The player joins "data" and a script's path with `\` into a path of fewer
// than 1000 bytes.
constexpr size_t kLongestMemberName = 999;

std::string TooLarge(uintmax_t size) {
    return "too large (" + std::to_string(size) + " bytes): the player reads no file over " +
           std::to_string(kLargestAssetFile) + " bytes";
}

// Whether `path` is `root` or lies below it (both canonical).
bool Inside(const fs::path& path, const fs::path& root) {
    // Compares whole path components, not characters: `/demo/data2` is not inside `/demo/data`,
    // though the string begins the same. The path is inside when all of the root's components were
    // matched, which includes the root itself.
    auto [rootEnd, pathAt] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return rootEnd == root.end();
}

// Compares device and inode, so different spellings of a path and links to the file count as the
// same. False when either is missing, as when the output does not exist yet.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat first, second;
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace

// Returns an empty string when the name is fine. Expects `/` separators: names from an archive
// must be converted first, or their `\` would be refused.
std::string MemberNameProblem(const std::string& name) {
    if (name.find('\\') != std::string::npos)
        return "its name holds a \\, which the player takes for a directory separator";
    if (name.find(':') != std::string::npos)
        return "its name holds a ':', which makes the player's path absolute";
    // The size includes `data/`, so 994 bytes are left for the path below it.
    if (name.size() > kLongestMemberName) {
        return "its name is " + std::to_string(name.size()) +
               " bytes long; the player reads names of at most " +
               std::to_string(kLongestMemberName) + " bytes, data/ included";
    }
    return "";
}

// The walk of the data/ tree: every regular file, through links that stay
// inside it.
struct PakContents::Walk {
    fs::path root;  // canonical data/
    std::vector<PakMember>& members;
    std::vector<std::string>& problems;
    std::vector<fs::path> open;  // canonical directories being walked: a link to one loops

    // Records the problem and lets the walk go on, so one run reports all the files it refuses.
    void Refuse(const std::string& name, const std::string& why) {
        problems.push_back(name + ": " + why);
    }

    void AddFile(const std::string& name, const fs::path& path) {
        if (std::string why = MemberNameProblem(name); !why.empty()) return Refuse(name, why);
        std::error_code error;
        // Follows a link to the file's own size. The error is tested before the size, because a
        // failed call returns the largest possible value, which would read as too large.
        const uintmax_t size = fs::file_size(path, error);
        if (error) return Refuse(name, "cannot be read: " + error.message());
        if (size > kLargestAssetFile) return Refuse(name, TooLarge(size));
        // The archive index -1 marks a loose file, which Read() takes from the disk path.
        members.push_back({name, path.string(), -1, -1});
    }

    void Directory(const std::string& name, const fs::path& path) {
        std::error_code error;
        const fs::path canonical = fs::canonical(path, error);
        if (error) return Refuse(name, "cannot be read: " + error.message());
        // Pushed before the entries and popped after them, so `open` holds just the chain from
        // data/ down to this directory. A return between the two would leave a stale entry that
        // makes later links look like loops.
        open.push_back(canonical);
        fs::directory_iterator entries(path, error);
        // Entry() calls back here for subdirectories. A failed increment ends the loop, and the
        // error it set is reported below, so a listing cut short fails the gathering.
        for (; !error && entries != fs::directory_iterator(); entries.increment(error))
            Entry(name + "/" + entries->path().filename().string(), entries->path());
        if (error) Refuse(name, "cannot be read: " + error.message());
        open.pop_back();
    }

    void Entry(const std::string& name, const fs::path& path) {
        std::error_code error;
        // Looks at the link itself, not at what it points to, so that links can be told apart and
        // tested before they are followed.
        const fs::file_status own = fs::symlink_status(path, error);
        if (error) return Refuse(name, "cannot be read: " + error.message());
        fs::file_status status = own;
        if (fs::is_symlink(own)) {
            const fs::path target = fs::canonical(path, error);
            if (error) return Refuse(name, "a symbolic link to nothing");
            if (!Inside(target, root)) {
                return Refuse(
                    name, "a symbolic link out of the demo's data/ (to " + target.string() + ")");
            }
            // Suppose `data/a/up` links to `data`: while `data/a` is walked both directories are
            // open, so the link is refused instead of recursing without end. A link to a directory
            // that is not open is followed, and its files are packed under the link's name too.
            if (std::find(open.begin(), open.end(), target) != open.end())
                return Refuse(name, "a symbolic link to a directory that holds it (a loop)");
            status = fs::status(target, error);
            if (error) return Refuse(name, "cannot be read: " + error.message());
        }
        // Goes on with the link's own name and path, not its target's, because scripts name the
        // file by where the link stands.
        if (fs::is_directory(status)) return Directory(name, path);
        if (fs::is_regular_file(status)) return AddFile(name, path);
        Refuse(name, "not a regular file (a FIFO, device or socket)");
    }
};

bool PakContents::Gather(const std::string& demoDirectory, const std::string& excludedPath,
                         std::vector<std::string>& problems, std::vector<std::string>& notes) {
    members_.clear();
    archives_.clear();
    archivePaths_.clear();
    // `problems` may already hold entries of the caller's, so success means that none were added
    // here.
    const size_t problemsBefore = problems.size();
    const fs::path data = fs::path(demoDirectory) / "data";
    std::error_code error;
    // Looks at `data` without following it: a link to nothing still exists and is refused below,
    // whereas a missing data/ is accepted, since the archives may supply the files.
    if (fs::exists(fs::symlink_status(data, error))) {
        const fs::path root = fs::canonical(data, error);
        if (error || !fs::is_directory(root)) {
            problems.push_back(data.string() + ": not a directory");
        } else {
            // The root is canonical because Inside() compares it with canonical link targets,
            // while the walk starts from `data` as given.
            Walk walk{root, members_, problems, {}};
            walk.Directory("data", data);
        }
    }

    // The player finds archive members ignoring case: loose files that
    // differ only in case would be one name in the archive.
    std::map<std::string, const PakMember*> byKey;
    // The map points into `members_`, so nothing may be added to that vector until this loop is
    // done; GatherArchives() adds to it afterwards.
    for (const PakMember& member : members_) {
        auto [at, added] = byKey.emplace(UpperAscii(member.name), &member);
        if (!added) {
            // Puts the two names in order, so the message is the same whichever one the directory
            // listing gave first.
            const auto& [first, second] = std::minmax(at->second->name, member.name);
            problems.push_back(first + " and " + second +
                               ": names that differ only in letter case, which the player does "
                               "not tell apart in an archive");
        }
    }
    GatherArchives(demoDirectory, excludedPath, problems, notes);
    // Reported only when nothing else was, since an earlier problem may be the reason that no
    // member is left.
    if (members_.empty() && problems.size() == problemsBefore)
        problems.push_back(demoDirectory + ": no files below data/ and no archive with any");
    // Directory listings come in no fixed order; sorting by name gives the same archive for the
    // same files. Members refer to archives by index, so moving them about breaks nothing.
    std::sort(members_.begin(), members_.end(),
              [](const PakMember& a, const PakMember& b) { return a.name < b.name; });
    return problems.size() == problemsBefore;
}

void PakContents::GatherArchives(const std::string& demoDirectory, const std::string& excludedPath,
                                 std::vector<std::string>& problems,
                                 std::vector<std::string>& notes) {
    // Starts with the loose files, which therefore win over archive members of the same name. The
    // keys are in upper case with `/`, as are those tested below.
    std::set<std::string> taken;
    for (const PakMember& member : members_) taken.insert(UpperAscii(member.name));
    for (const std::string& path : ArchivesInSearchOrder(demoDirectory)) {
        if (!excludedPath.empty() && SameFile(path, excludedPath)) continue;
        auto archive = std::make_unique<ZipArchive>();
        if (archive->ReadDirectory(StreamPtr(std::fopen(path.c_str(), "rb")), nullptr) != 0) {
            notes.push_back(path + ": not an archive the player reads; left out");
            continue;
        }
        // The place this archive takes in `archives_` when it is added after the loop.
        const int index = static_cast<int>(archives_.size());
        for (int entry = 0; entry < archive->EntryCount(); ++entry) {
            std::string name(archive->EntryName(entry));
            if (name.empty() || name.back() == '\\') continue;  // a directory
            // Compares in upper case, so `Data\` is accepted as well; the size is tested first
            // because shorter names cannot hold the prefix.
            if (name.size() < 5 || UpperAscii(name.substr(0, 5)) != "DATA\\") {
                notes.push_back(path + ": " + name + " is not below data\\, where the player " +
                                "looks; left out");
                continue;
            }
            // Brings names to the form of the loose files: `DATA\Gfx\a.png` becomes
            // `data/Gfx/a.png`, with the letter case kept below the first directory.
            std::replace(name.begin(), name.end(), '\\', '/');
            name.replace(0, 4, "data");
            // An earlier place that has the name wins, as in the player.
            if (!taken.insert(UpperAscii(name)).second) continue;
            const std::string origin = path + ": " + name;
            // Comes after the test for taken names, so an entry hidden by an earlier file is
            // dropped without complaint even if its own name or size would be refused.
            if (std::string why = MemberNameProblem(name); !why.empty()) {
                problems.push_back(origin + ": " + why);
            } else if (const int64_t size = archive->EntrySize(entry); size > kLargestAssetFile) {
                problems.push_back(origin + ": " + TooLarge(static_cast<uintmax_t>(size)));
            } else {
                members_.push_back({name, "", index, entry});
            }
        }
        // Both lists grow together, since a member's index is used on each. The archive stays open
        // here because Read() unpacks from it later.
        archives_.push_back(std::move(archive));
        archivePaths_.push_back(path);
    }
}

// `member` must come from the latest Gather(), which discards the archives that older indexes
// refer to.
bool PakContents::Read(const PakMember& member, FileData& content, std::string& error) {
    content.clear();
    if (member.archive >= 0) {
        ZipArchive& archive = *archives_[static_cast<size_t>(member.archive)];
        if (archive.ExtractEntry(member.entry, content) == 0) return true;
        error = FileErrorText(archive.ExtractError());
        return false;
    }
    std::ifstream stream(member.diskPath, std::ios::binary | std::ios::ate);
    // The stream was opened at its end, so the position is the file's size; -1 stands for a file
    // that did not open.
    const std::streamoff size = stream ? static_cast<std::streamoff>(stream.tellg()) : -1;
    // Tested again because the file may have grown since Gather() measured it.
    if (size > static_cast<std::streamoff>(kLargestAssetFile)) {
        error = TooLarge(static_cast<uintmax_t>(size));
        return false;
    }
    if (size >= 0 && stream.seekg(0)) {
        content.resize(static_cast<size_t>(size));
        stream.read(reinterpret_cast<char*>(content.data()), size);
        // A file that became shorter while being read gives fewer bytes and fails here. An empty
        // file passes, with 0 bytes read of 0.
        if (stream.gcount() == size) return true;
    }
    error = "cannot be read";
    content = FileData();
    return false;
}

// For messages: the disk path of a loose file, or the archive's path and the member's name, such
// as `demo/a.pak: data/x.txt`.
std::string PakContents::Origin(const PakMember& member) const {
    if (member.archive < 0) return member.diskPath;
    return archivePaths_[static_cast<size_t>(member.archive)] + ": " + member.name;
}

}  // namespace corvale
