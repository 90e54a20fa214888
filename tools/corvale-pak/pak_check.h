// The check of a packed archive: each script read from the archive alone, as
// the player's --check reads it, and the members no script names.
#pragma once

#include <string>
#include <vector>

#include "app/script_check.h"

namespace corvale {

struct PakScriptCheck {
    std::string script;  // its name below data/
    ScriptFileCheck check;
};

struct PakCheck {
    std::vector<PakScriptCheck> scripts;
    // Members (with `/` separators) that are neither a script nor a file a
    // script names, in archive order.
    std::vector<std::string> unnamed;
    bool HasErrors() const;
};

// Checks the archive at `archivePath` with no loose files beside it. The
// scripts are `scripts` (names below data/), or when that is empty every
// `.txt` member directly below data/.
PakCheck CheckPakArchive(const std::string& archivePath, const std::vector<std::string>& scripts);

}  // namespace corvale
