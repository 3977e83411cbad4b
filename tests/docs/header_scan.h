// A reader of C++ headers that finds the functions declared or defined at namespace scope
// and tells whether a comment documents each, by the convention the public headers follow:
// a comment on the line directly above a function, or after its code on one of its own
// lines, or directly above the group it belongs to, a run of function declarations with no
// blank line, comment or other declaration between them. Preprocessor lines are passed
// over; so are the bodies of types, aliases, static assertions and variables.
#pragma once

#include <string>
#include <vector>

namespace docs {

struct HeaderFunction {
    std::string name;
    int line = 0;  // the first line of its declaration, from 1
    bool commented = false;
};

std::vector<HeaderFunction> header_functions(const std::string& text);

// Whether the first text that is not blank is a comment.
bool header_opens_with_comment(const std::string& text);

}  // namespace docs
