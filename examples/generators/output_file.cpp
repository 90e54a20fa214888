/*
 * Both overloads pass their data as raw bytes to WriteBytes, which makes the directory, replaces
 * an existing file and reports failure on stderr.
 */
#include "output_file.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace corvale {

namespace {

bool WriteBytes(const std::string& path, const char* data, size_t size) {
    std::error_code error;
    const std::filesystem::path target(path);
    // The error code is not checked here: a directory that could not be made shows up when the
    // file fails to open.
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), error);
    std::ofstream stream(target, std::ios::binary | std::ios::trunc);
    if (stream) stream.write(data, static_cast<std::streamsize>(size));
    if (!stream) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool WriteOutputFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    return WriteBytes(path, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

bool WriteOutputFile(const std::string& path, const std::string& text) {
    return WriteBytes(path, text.data(), text.size());
}

}  // namespace corvale
