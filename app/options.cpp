// Automation options. Arguments are split as the Windows run-time does: white space
// separates them, double quotes group, 2n backslashes before a quote give n backslashes
// and the quote delimits, 2n+1 give n backslashes and a literal quote. Numbers are
// decimal, at least 1 and at most 2^31 - 1; anything else is refused with a message.
#include "app/options.h"

#include <cstring>
#include <vector>

static std::vector<std::string> split_arguments(const char* line) {
    std::vector<std::string> args;
    const char* p = line;
    for (;;) {
        while (*p == ' ' || *p == '\t') ++p;
        if (*p == '\0') return args;
        std::string arg;
        bool quoted = false;
        while (*p != '\0' && (quoted || (*p != ' ' && *p != '\t'))) {
            size_t backslashes = 0;
            while (*p == '\\') {
                ++backslashes;
                ++p;
            }
            if (*p == '"') {
                arg.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1) {
                    arg += '"';
                } else {
                    quoted = !quoted;
                }
                ++p;
            } else {
                arg.append(backslashes, '\\');
                if (*p != '\0' && (quoted || (*p != ' ' && *p != '\t'))) arg += *p++;
            }
        }
        args.push_back(arg);
    }
}

static bool parse_count(const std::string& text, uint32_t* out) {
    if (text.empty() || text.size() > 10) return false;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value < 1 || value > 0x7FFFFFFF) return false;
    *out = static_cast<uint32_t>(value);
    return true;
}

static bool parse_frame_list(const std::string& text, AppOptions* options, std::string* error) {
    options->screenshot_count = 0;
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        uint32_t frame;
        if (!parse_count(item, &frame)) {
            *error = "--screenshot-at takes frame numbers of 1 or more separated by commas, not '" + text + "'";
            return false;
        }
        if (options->screenshot_count >= OPTIONS_SCREENSHOT_MAX) {
            *error = "--screenshot-at takes at most " + std::to_string(OPTIONS_SCREENSHOT_MAX) + " frames";
            return false;
        }
        options->screenshot_frames[options->screenshot_count++] = frame;
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

int options_parse(const char* command_line, AppOptions* options, std::string* error) {
    *options = AppOptions{};
    std::vector<std::string> args = split_arguments(command_line != nullptr ? command_line : "");
    bool have_frames_list = false;
    bool have_dir = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        bool takes_value = name == "--frames" || name == "--screenshot-at" || name == "--screenshot-dir";
        if (!takes_value && name != "--no-frame-limit") {
            *error = "unknown option '" + name + "'";
            return 0;
        }
        if (takes_value && i + 1 >= args.size()) {
            *error = name + " needs a value";
            return 0;
        }
        if (name == "--no-frame-limit") {
            options->no_frame_limit = 1;
        } else if (name == "--frames") {
            if (!parse_count(args[++i], &options->frames)) {
                *error = "--frames takes a number of frames of 1 or more, not '" + args[i] + "'";
                return 0;
            }
        } else if (name == "--screenshot-at") {
            if (!parse_frame_list(args[++i], options, error)) return 0;
            have_frames_list = true;
        } else {
            const std::string& dir = args[++i];
            if (dir.empty() || dir.size() >= OPTIONS_DIR_SIZE) {
                *error = "--screenshot-dir takes a folder path of 1 to " + std::to_string(OPTIONS_DIR_SIZE - 1) +
                         " characters";
                return 0;
            }
            std::memcpy(options->screenshot_dir, dir.c_str(), dir.size() + 1);
            have_dir = true;
        }
    }
    if (have_frames_list != have_dir) {
        *error = "--screenshot-at and --screenshot-dir go together";
        return 0;
    }
    if (options->frames != 0) {
        for (int32_t i = 0; i < options->screenshot_count; ++i) {
            if (options->screenshot_frames[i] > options->frames) {
                *error = "--screenshot-at frame " + std::to_string(options->screenshot_frames[i]) +
                         " is after the last frame (--frames " + std::to_string(options->frames) + ")";
                return 0;
            }
        }
    }
    return 1;
}

int options_screenshot_due(const AppOptions& options, uint32_t frame) {
    for (int32_t i = 0; i < options.screenshot_count; ++i) {
        if (options.screenshot_frames[i] == frame) return 1;
    }
    return 0;
}
