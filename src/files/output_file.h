// A file the player writes (captured frames, sound), the same on every
// platform; files/posix/ and files/windows/ implement it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace corvale {

// Created or emptied, written at any offset, cut, closed. Results are 0 or
// an errno value.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile() { Close(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    int Create(const std::string& path);
    bool IsOpen() const { return handle_ != kClosed; }
    // Writes all of `data` at `offset`.
    int WriteAt(const void* data, size_t size, uint64_t offset);
    // Cuts the file to `size` bytes.
    int Truncate(uint64_t size);
    int Close();

private:
    static constexpr intptr_t kClosed = -1;
    intptr_t handle_ = kClosed;  // a descriptor or a handle, as the platform has them
};

}  // namespace corvale
