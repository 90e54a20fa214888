// Writing generated files: parent directories are made as needed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvale {

// Writes `bytes` to `path`, making its directory first. False (with a message
// on stderr) when the file cannot be written.
bool WriteOutputFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Text variant of WriteOutputFile.
bool WriteOutputFile(const std::string& path, const std::string& text);

}  // namespace corvale
