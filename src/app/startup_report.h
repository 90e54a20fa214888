// What stderr says after a fatal start-up alert: which file failed, where it
// was looked for, and why. The alert's own text never changes.
#pragma once

#include <string>

#include "app/options.h"
#include "script/demo_script.h"

namespace corvale {

// Why `script` (which failed to load) could not be loaded: for a missing file,
// the places looked in (the data directory of `workDirectory`, the archives
// there); otherwise the line and what is wrong with it.
std::string ScriptFailureReason(const Options& options, const DemoScript& script,
                                const std::string& workDirectory);

// Why no display mode could be set: the size asked for and the window
// system's own reason.
std::string DisplayFailureReason(const Options& options, bool haveWindow,
                                 const std::string& systemReason);

}  // namespace corvale
