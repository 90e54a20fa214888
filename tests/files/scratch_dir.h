// A fresh directory below the temporary directory for one test, removed with
// everything in it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace corvale {

// Gives tests a private place for files and puts the process back afterwards. Two guards act in
// their constructors and undo it in their destructors: one makes a randomly named directory, the
// other changes the working directory. Filesystem errors are not thrown but show as an empty
// Path() or a false Entered().
class ScratchDir {
public:
    ScratchDir() {
        std::error_code error;
        const std::filesystem::path base = std::filesystem::temp_directory_path(error);
        if (error) return;
        std::random_device seed;
        std::mt19937 random(seed());
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const std::filesystem::path candidate =
                base / ("corvale-test-" + std::to_string(random() % 1000000000u));
            // A name already taken makes create_directory return false, so an existing directory
            // is not adopted and the loop draws another name; after 100 misses path_ stays empty.
            if (std::filesystem::create_directory(candidate, error)) path_ = candidate.string();
        }
    }
    ~ScratchDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Makes `directory` the working directory until the guard goes away.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::string& directory) {
        std::error_code error;
        saved_ = std::filesystem::current_path(error);
        std::filesystem::current_path(directory, error);
        entered_ = !error;
    }
    ~WorkingDirectory() {
        std::error_code error;
        if (!saved_.empty()) std::filesystem::current_path(saved_, error);
        // The working directory belongs to the whole process, so carrying on in the wrong one
        // would redirect the relative paths of later tests.
        if (error) std::abort();
    }
    bool Entered() const { return entered_; }

private:
    std::filesystem::path saved_;
    bool entered_ = false;
};

// Writes `bytes` to the file at `path`, making the folders above it; false
// when the file was not written whole.
inline bool WriteTestFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code error;
    if (!folder.empty()) std::filesystem::create_directories(folder, error);
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so late write errors count too. A folder that could not be made
    // shows here as well, because the file then failed to open.
    file.close();
    return !file.fail();
}

inline bool WriteTestFile(const std::string& path, const std::string& text) {
    return WriteTestFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

}  // namespace corvale
