#include "app/windows_command_line.h"

namespace corvale {

std::string QuoteWindowsArgument(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos)
        return argument;
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    // ... and before the closing quote, doubled.
    quoted.append(2 * backslashes, '\\');
    return quoted + '"';
}

std::string WindowsCommandLine(const std::string& program,
                               const std::vector<std::string>& arguments) {
    // The program's own name is split by other rules (no escapes): it is
    // always quoted, and a path holds no quote.
    std::string line = "\"" + program + "\"";
    for (const std::string& argument : arguments) line += " " + QuoteWindowsArgument(argument);
    return line;
}

}  // namespace corvale
