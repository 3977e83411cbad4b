// The real program run end to end: headless on SDL's dummy driver with a private runtime
// folder, the automation option taking screenshots at chosen loop frames, and private
// copies of the program with their own data folders.
#pragma once

#include <string>
#include <vector>

#include "tests/support/support.h"

namespace e2e {

struct Shot {
    int frame;
    const char* golden;
};

// Runs exe from cwd for the last shot's frame count with the limiter off, with any further
// arguments, and returns the shots in order; a shot that was not written comes back empty
// (and fails the test). err, when given, receives the program's standard error.
std::vector<test::Image> run_with_shots(const std::string& exe, const std::vector<Shot>& shots,
                                        const std::string& cwd, const std::vector<std::string>& more_args = {},
                                        std::string* err = nullptr);

// What examples/hello must show in an 800 x 600 frame: its texture's four coloured quarters
// at twice their size centred on (400, 250), the text's ink in its line at (324, 400), and
// black everywhere else. tolerance is per channel, for devices that round otherwise.
void expect_hello_frame(const test::Image& image, int tolerance = 1);

// A private copy of the program: the executable at exe_rel under root, and data/ with an
// empty material folder and the sample picture. Returns the executable's path.
std::string program_copy(const std::string& root, const std::string& exe_rel);

}  // namespace e2e
