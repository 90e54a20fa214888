// A Windows program gets its arguments as one command line, which its C
// runtime splits again (spaces and tabs separate; `"` groups; backslashes
// count only before a `"`). Plain code, so it is tested on every platform.
#pragma once

#include <string>
#include <vector>

namespace corvale {

// `argument` quoted so that the runtime's split gives it back unchanged.
std::string QuoteWindowsArgument(const std::string& argument);
// The command line of `program` (its path) with `arguments`.
std::string WindowsCommandLine(const std::string& program,
                               const std::vector<std::string>& arguments);

}  // namespace corvale
