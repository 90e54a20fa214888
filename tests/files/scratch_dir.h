// A fresh directory below /tmp for one test, removed with everything in it.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace corvale {

class ScratchDir {
public:
    ScratchDir() {
        char pattern[] = "/tmp/corvale-test-XXXXXX";
        if (mkdtemp(pattern) != nullptr) path_ = pattern;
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
        if (getcwd(saved_, sizeof saved_) == nullptr) saved_[0] = '\0';
        entered_ = chdir(directory.c_str()) == 0;
    }
    ~WorkingDirectory() {
        if (saved_[0] != '\0' && chdir(saved_) != 0) std::abort();
    }
    bool Entered() const { return entered_; }

private:
    char saved_[4096];
    bool entered_ = false;
};

}  // namespace corvale
