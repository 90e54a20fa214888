// How long a tracker module's own structure says its file is, so that a file
// cut short can be told apart: the module player reads what is there and
// fills the rest with silence, which plays without a word.
//
// Read from the headers of MOD (31 samples with a format tag), S3M, XM and IT
// files: the end of the last pattern and of the last sample's data. Only what
// the song is sure to hold is counted (MOD patterns up to the highest one the
// song plays), so a whole file never reads as cut short.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace corvale {

// The bytes the module's structure covers, or nothing when the file is none
// of those formats (or its headers are too damaged to say).
std::optional<uint64_t> ModuleExtent(const uint8_t* data, size_t size);

// Empty for a whole module (or a file of no format above); otherwise how much
// of the module the file lacks, as --check and --music-info say it.
std::string ModuleCutShortText(const uint8_t* data, size_t size);

}  // namespace corvale
