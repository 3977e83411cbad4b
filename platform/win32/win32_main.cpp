// The process entry of the platform: installs the signal handlers, builds the command
// line after the program name and hands it to WinMain with the module's instance, as the
// Windows run-time does.
#include <string>

#include "platform/win32/win32.h"
#include "platform/win32/win32_internal.h"

int main(int argc, char** argv) {
    win32_signals_install();
    std::string command_line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) command_line += ' ';
        command_line += argv[i];
    }
    return WinMain(GetModuleHandleA(nullptr), nullptr, command_line.data(), SW_SHOWDEFAULT);
}
