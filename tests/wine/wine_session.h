// The Windows build run under Wine: one private Xvfb and one Wine prefix made for the whole
// test run (wineboot with the Mono and Gecko installers off, a persistent wineserver), in
// the Japanese locale, with the captions' face "ＭＳ　Ｐゴシック" replaced by the face the
// Linux build chooses for it, and Mesa's anisotropic filtering extensions hidden.
// Everything is skipped, with a message, only where Wine or Xvfb is not installed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace wine {

// A file of the Windows build: $PAKRO_WIN_BUILD, else build-win/ in the source tree.
std::string win_build_path(const std::string& relative);

// The path as the Windows program sees it ("Z:\..." for a Unix path).
std::string windows_path(const std::string& unix_path);

// Runs a Windows program (a Unix path) with its arguments under Wine, from cwd.
test::ProcessResult run(const std::vector<std::string>& argv, const std::string& cwd,
                        int timeout_ms = 120000);
// Runs a Linux tool (xdotool, xwininfo) on the session's display.
test::ProcessResult run_tool(const std::vector<std::string>& argv);

// The same in the background.
std::unique_ptr<test::ChildProcess> start(const std::vector<std::string>& argv,
                                          const std::string& cwd);

// Shots of the given loop frames (ascending) from a run of the Windows program with the
// limiter off for the last frame's count. A shot that was not written comes back empty and
// fails the test.
std::vector<test::Image> shots(const std::string& exe, const std::vector<int>& frames,
                               const std::string& cwd);

// A folder under root with a copy of the program file exe, as exe_name, and KESTOR.TXT;
// no data folder. Returns the copy's path.
std::string program_copy(const std::string& root, const std::string& exe, const std::string& exe_name);

}  // namespace wine
