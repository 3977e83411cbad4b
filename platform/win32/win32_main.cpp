// The process entry of the platform: builds the command line after the program name and
// hands it to WinMain, as the Windows run-time does.
#include <string>

#include "platform/win32/win32.h"

int main(int argc, char** argv) {
    std::string command_line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) command_line += ' ';
        command_line += argv[i];
    }
    return WinMain(nullptr, nullptr, command_line.data(), SW_SHOWDEFAULT);
}
