// The archive's check runs in an empty working directory, so that no loose
// file stands in for a member the archive lacks.
#include "corvale-pak/pak_check.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "files/file_system.h"
#include "files/zip_archive.h"
#include "tokens/tokens.h"

namespace corvale {

namespace {

// An empty directory below $TMPDIR made the working directory for the
// guard's life; the old one is entered again after.
class EmptyWorkingDirectory {
public:
    // Each step depends on the one before, and Entered() is true only when all succeeded. The old
    // directory is opened first, because without a descriptor to return by nothing may be changed.
    EmptyWorkingDirectory() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base != nullptr && *base ? base : "/tmp") + "/corvale-pak-XXXXXX";
        saved_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (saved_ >= 0 && mkdtemp(pattern.data()) != nullptr) {
            // Kept as soon as the directory exists, so that the destructor removes it even when
            // chdir fails.
            path_ = pattern;
            entered_ = chdir(path_.c_str()) == 0;
        }
    }
    // Goes back before removing: with a relative $TMPDIR, `path_` only resolves from the old
    // directory.
    ~EmptyWorkingDirectory() {
        if (saved_ >= 0) {
            if (fchdir(saved_) != 0) std::abort();  // nothing after could trust a path
            close(saved_);
        }
        if (!path_.empty()) rmdir(path_.c_str());
    }
    EmptyWorkingDirectory(const EmptyWorkingDirectory&) = delete;
    EmptyWorkingDirectory& operator=(const EmptyWorkingDirectory&) = delete;
    bool Entered() const { return entered_; }

private:
    int saved_ = -1;
    std::string path_;
    bool entered_ = false;
};

// Matches `data\intro.txt` in any letter case, but not `data\sub\intro.txt`, which has another `\`
// after the first five characters. The size must exceed 5 + 4, so a bare `data\.txt` is no script.
bool IsTopLevelScript(const std::string& member) {
    constexpr std::string_view kData = "DATA\\", kText = ".TXT";
    const std::string upper = UpperAscii(member);
    return upper.size() > kData.size() + kText.size() && upper.starts_with(kData) &&
           upper.ends_with(kText) && upper.find('\\', kData.size()) == std::string::npos;
}

}  // namespace

// False when `scripts` is empty; ReportCheck counts that case as an error by itself.
bool PakCheck::HasErrors() const {
    return std::any_of(scripts.begin(), scripts.end(),
                       [](const PakScriptCheck& s) { return s.check.HasErrors(); });
}

PakCheck CheckPakArchive(const std::string& archivePath, const std::vector<std::string>& scripts) {
    PakCheck result;
    std::error_code error;
    // Resolved before the working directory changes below; a relative path would no longer lead to
    // the archive from there.
    const std::string absolute = std::filesystem::absolute(archivePath, error).string();
    ZipArchive archive;
    std::vector<std::string> members;  // with `\` separators, as the player names them
    if (archive.ReadDirectory(StreamPtr(std::fopen(absolute.c_str(), "rb")), nullptr) == 0) {
        for (int i = 0; i < archive.EntryCount(); ++i) members.emplace_back(archive.EntryName(i));
    }

    std::vector<std::string> chosen = scripts;
    // The default choice cuts the five characters of `data\` off, giving names of the same form as
    // --script takes. An archive that cannot be read leaves this list empty.
    if (chosen.empty()) {
        for (const std::string& member : members)
            if (IsTopLevelScript(member)) chosen.push_back(member.substr(5));
    }

    std::vector<std::string> named;
    {
        // Lives to the end of this block, so the old directory is back on the early return as well
        // as after the checks.
        EmptyWorkingDirectory empty;
        if (!empty.Entered()) {
            // The failure is reported as an error line of a nameless script, so it reaches the
            // caller's error count the same way as a script's own errors.
            ScriptFileCheck failed;
            failed.lines.push_back({true, "cannot make an empty directory to check in"});
            result.scripts.push_back({"", failed});
            return result;
        }
        FileSystem::ResetFileSystem("");
        FileSystem::AddArchive(absolute.c_str(), nullptr);
        FileSystem::SetSearchDirectory("data");
        for (const std::string& script : chosen) {
            result.scripts.push_back({script, CheckScriptFile(script, &named)});
            // A script counts as named too, or it would be listed among the members nothing names.
            named.push_back(script);
        }
        FileSystem::ShutdownFileSystem();
    }

    // Names as the player joins them to data\, either separator being one.
    std::set<std::string> keys;
    for (const std::string& name : named) {
        // Both sides are compared in upper case with `\`: a script's `gfx/logo.png` becomes
        // `DATA\GFX\LOGO.PNG` and matches the member `data\gfx\logo.png`.
        std::string key = UpperAscii("data\\" + name);
        std::replace(key.begin(), key.end(), '/', '\\');
        keys.insert(key);
    }
    // Taken by value because the separators are turned to `/` for the report, while `members`
    // keeps the reader's form.
    for (std::string member : members) {
        if (keys.count(UpperAscii(member)) != 0) continue;
        std::replace(member.begin(), member.end(), '\\', '/');
        result.unnamed.push_back(member);
    }
    return result;
}

}  // namespace corvale
