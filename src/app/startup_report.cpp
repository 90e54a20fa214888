// Start-up failure reasons.
#include "app/startup_report.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "files/file_system.h"
#include "tokens/tokens.h"

namespace corvale {

namespace {

// The archives the player registers in `directory`, by name.
std::vector<std::string> ArchivesIn(const std::string& directory) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        const std::string extension = UpperAscii(entry.path().extension().string());
        if (extension == ".ZIP" || extension == ".DAT" || extension == ".PAK")
            names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string NotFoundReason(const Options& options, const std::string& workDirectory) {
    const std::string data = workDirectory + "/" + FileSystem::SearchDirectory();
    std::error_code error;
    std::string text =
        "the script " + options.scriptName + " was not found: looked in " + data + "/";
    if (!std::filesystem::is_directory(data, error)) text += " (there is no such directory)";
    const std::vector<std::string> archives = ArchivesIn(workDirectory);
    if (archives.empty()) {
        text += " and found no archive (.pak, .dat, .zip) in " + workDirectory;
    } else {
        text += " and in the archives";
        for (const std::string& name : archives) text += " " + name;
    }
    if (options.workDirectory.empty())
        text += "; run the player where data/ is, or name that directory with -C DIR";
    return text;
}

}  // namespace

std::string ScriptFailureReason(const Options& options, const DemoScript& script,
                                const std::string& workDirectory) {
    if (script.LoadError() == ScriptLoadError::FileNotFound) {
        // A script that exists but cannot be used says why; a missing one
        // says where it was looked for.
        const FileProblem& failure = FileSystem::LastFailure();
        if (failure.error != FileError::NotFound && failure.error != FileError::None)
            return "the script " + DescribeFileFailure(failure);
        return NotFoundReason(options, workDirectory);
    }
    return options.scriptName + ":" + std::to_string(script.LoadErrorLine()) + ": " +
           script.LoadErrorText();
}

std::string DisplayFailureReason(const Options& options, bool haveWindow,
                                 const std::string& systemReason) {
    std::string text = haveWindow
                           ? "no display mode of " + std::to_string(options.width) + " x " +
                                 std::to_string(options.height) + " (32 or 16 bits) could be set"
                           : "no window could be made";
    if (!systemReason.empty()) text += ": " + systemReason;
    return text;
}

}  // namespace corvale
