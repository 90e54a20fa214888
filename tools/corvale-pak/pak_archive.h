// Writing a demo's members into one archive and reading it back.
#pragma once

#include <cstdint>
#include <string>

#include "corvale-pak/pak_contents.h"

namespace corvale {

struct PakTotals {
    size_t members = 0;
    uint64_t packedBytes = 0;  // the archive's size
    uint64_t contentBytes = 0;
};

// Writes every member of `contents`, in its order, into `stream` (at its
// start). False with `error` naming the member that failed and why.
bool WritePakArchive(PakContents& contents, std::FILE* stream, PakTotals& totals,
                     std::string& error);

// Reads the archive at `path` with the player's reader: every member of
// `contents` must be there in order under its name, and unpack to its size
// with the CRC it was written with. False with `error` saying what differs.
bool VerifyPakArchive(const PakContents& contents, const std::string& path, std::string& error);

}  // namespace corvale
