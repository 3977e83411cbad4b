// The process entry of the platform: installs the signal handlers, builds the command
// line after the program name and hands it to WinMain with the module's instance, as the
// Windows run-time does. Arguments with white space or quotes are quoted so that the
// run-time's splitting rules give them back unchanged.
#include <string>

#include "platform/win32/win32.h"
#include "platform/win32/win32_internal.h"

static void append_argument(std::string& line, const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) {
        line += arg;
        return;
    }
    line += '"';
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote itself escaped.
        line.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        line += c;
    }
    line.append(2 * backslashes, '\\');  // before the closing quote
    line += '"';
}

int main(int argc, char** argv) {
    win32_signals_install();
    std::string command_line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) command_line += ' ';
        append_argument(command_line, argv[i]);
    }
    return WinMain(GetModuleHandleA(nullptr), nullptr, command_line.data(), SW_SHOWDEFAULT);
}
