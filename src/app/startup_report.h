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

// For a script that was not found: the scripts that were (loose files below
// the data directory of `workDirectory` and archive members, each a text
// with events) and how to play one, starting "; "; or, when there are none
// and no -C was given, how to name the directory that holds data/.
std::string MissingScriptHint(const Options& options, const std::string& workDirectory);

// Why no display mode could be set: the size asked for and the window
// system's own reason.
std::string DisplayFailureReason(const Options& options, bool haveWindow,
                                 const std::string& systemReason);

}  // namespace corvale
