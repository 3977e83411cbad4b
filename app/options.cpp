// Command-line options. Arguments are split as the Windows run-time does: white space
// separates them, double quotes group, 2n backslashes before a quote give n backslashes
// and the quote delimits, 2n+1 give n backslashes and a literal quote. An option's value
// follows it as the next argument or in the same one after '=' (--frames=3). Numbers are
// decimal, at least 1 and at most 2^31 - 1; anything else is refused with a message (a
// number beyond that is said to be too large), as is an option given twice. --help
// anywhere on the line asks for the usage alone, --version for the version. Arguments
// that are not the framework's options go to the program as they are.
#include "app/options.h"

#include <cstring>

#include "app/input.h"
#include "app/paths.h"
#include "app/program.h"
#include "platform/win32/win32.h"

// Room that a screenshot's name takes after its folder: "/vv", six digits, ".bmp", NUL.
#define SHOT_NAME_ROOM 14

// Empty result for an empty line. Outside quotes, a run of blanks counts as one separator, so
// leading and trailing blanks make no arguments.
static std::vector<std::string> split_arguments(const char* line) {
    std::vector<std::string> args;
    const char* p = line;
    for (;;) {
        while (*p == ' ' || *p == '\t') ++p;
        if (*p == '\0') return args;
        std::string arg;
        bool quoted = false;
        // Blanks end the argument only outside quotes. A quote that is never closed therefore runs
        // to the end of the line and takes the blanks with it.
        while (*p != '\0' && (quoted || (*p != ' ' && *p != '\t'))) {
            // Backslashes are counted before they are written, because what they mean depends on
            // whether a quote comes next. Three before a quote give one backslash and a literal
            // quote; two give one backslash, and the quote opens or closes a group.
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
                // The test is repeated because the backslashes may have been the last characters
                // of the argument: p can now stand on a blank or on the terminating NUL, and
                // neither may be copied or passed over here.
                if (*p != '\0' && (quoted || (*p != ' ' && *p != '\t'))) arg += *p++;
            }
        }
        // Stored even when empty, so a pair of quotes with nothing between them still counts as an
        // argument.
        args.push_back(arg);
    }
}

// Too large is kept apart from bad so that callers can name the limit instead of saying that the
// text is no number.
enum CountParse { COUNT_OK, COUNT_BAD, COUNT_TOO_LARGE };

#define COUNT_MAX 0x7FFFFFFFu

// Writes out only on COUNT_OK, so a caller's default survives a refusal. Zero, signs, blanks and
// empty text are COUNT_BAD; leading zeros are accepted, so 007 is 7.
static CountParse parse_count(const std::string& text, uint32_t* out) {
    if (text.empty()) return COUNT_BAD;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return COUNT_BAD;
        // Adding digits stops once the value has passed COUNT_MAX, so it stays below 2147483647 *
        // 10 + 10 and cannot wrap in 64 bits, however long the text is. The loop still looks at
        // the remaining characters, which makes 99999999999x bad rather than too large.
        if (value <= COUNT_MAX) value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > COUNT_MAX) return COUNT_TOO_LARGE;
    if (value < 1) return COUNT_BAD;
    *out = static_cast<uint32_t>(value);
    return COUNT_OK;
}

static std::string too_large(const std::string& what, const std::string& text) {
    return what + " " + text + " is too large: at most " + std::to_string(COUNT_MAX);
}

// Fills screenshot_frames in the order given, neither sorted nor cleared of duplicates;
// options_screenshot_due relies on neither. On failure the items before the bad one stay in
// options, so the caller must give up on the whole result.
static bool parse_frame_list(const std::string& text, AppOptions* options, std::string* error) {
    options->screenshot_count = 0;
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        // After a trailing comma, start equals the length of the text, which substr allows. The
        // item is then empty and is refused, so "3," is an error.
        std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        uint32_t frame;
        const CountParse parsed = parse_count(item, &frame);
        if (parsed == COUNT_TOO_LARGE) {
            *error = too_large("--screenshot-at frame", item);
            return false;
        }
        if (parsed != COUNT_OK) {
            *error = "--screenshot-at takes frame numbers of 1 or more separated by commas, not '" + text + "'";
            return false;
        }
        // Tested before the store, so the array cannot be overrun; exactly OPTIONS_SCREENSHOT_MAX
        // frames are still accepted.
        if (options->screenshot_count >= OPTIONS_SCREENSHOT_MAX) {
            *error = "--screenshot-at takes at most " + std::to_string(OPTIONS_SCREENSHOT_MAX) + " frames";
            return false;
        }
        options->screenshot_frames[options->screenshot_count++] = frame;
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

// Key names for --press: the keys scenes read from the keyboard snapshot. F5 and F12 act
// on key messages, which a press in the snapshot does not make.
static int key_by_name(const std::string& name) {
    static const struct {
        const char* name;
        int key;
    } NAMED[] = {{"up", VK_UP},         {"down", VK_DOWN},   {"left", VK_LEFT},     {"right", VK_RIGHT},
                 {"space", VK_SPACE},   {"enter", VK_RETURN}, {"escape", VK_ESCAPE}, {"tab", VK_TAB},
                 {"backspace", VK_BACK}};
    // Virtual-key codes of letters and digits equal their upper-case ASCII codes, so a and A both
    // give 0x41 and 7 gives 0x37. Any other single character gives 0, which stands for no key.
    if (name.size() == 1) {
        const char c = name[0];
        if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return c;
        return 0;
    }
    // Longer names are compared in lower case, so Up, UP and up are the same key; entries in NAMED
    // must therefore be written in lower case.
    std::string lower = name;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    for (const auto& named : NAMED) {
        if (lower == named.name) return named.key;
    }
    return 0;
}

// One item of --press: FRAME:KEY or FIRST-LAST:KEY. A frame beyond the largest is named
// in too_large_frame.
static bool parse_press(const std::string& item, KeyPress* press, std::string* too_large_frame) {
    const size_t colon = item.find(':');
    if (colon == std::string::npos) return false;
    const std::string frames = item.substr(0, colon);
    const size_t dash = frames.find('-');
    const std::string first = frames.substr(0, dash);
    // Without a dash both ends are the same frame: 10:Down gives first 10 and last 10, and
    // 10-20:Down gives 10 and 20. With no dash, substr above takes the whole text, since dash is
    // npos.
    const std::string last = dash != std::string::npos ? frames.substr(dash + 1) : first;
    // The first frame is read before the last, and the first failure ends the item. In
    // x-99999999999 the bad first frame decides, so too_large_frame stays empty and the general
    // message is used.
    for (const auto& [text, out] : {std::pair{&first, &press->first}, {&last, &press->last}}) {
        const CountParse parsed = parse_count(*text, out);
        if (parsed == COUNT_TOO_LARGE) *too_large_frame = *text;
        if (parsed != COUNT_OK) return false;
    }
    press->key = key_by_name(item.substr(colon + 1));
    // A reversed range such as 20-10 is refused here, which lets options_press_keys test a range
    // with two plain comparisons.
    return press->key != 0 && press->first <= press->last;
}

// Works through the list as parse_frame_list does, with the same refusal of empty items and the
// same partly filled result on failure.
static bool parse_press_list(const std::string& text, AppOptions* options, std::string* error) {
    options->press_count = 0;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        KeyPress press;
        std::string too_large_frame;
        if (!parse_press(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start), &press,
                         &too_large_frame)) {
            *error = "--press takes FRAME:KEY or FIRST-LAST:KEY items separated by commas (KEY a letter, a digit, "
                     "Up, Down, Left, Right, Space, Enter, Escape, Tab or Backspace), not '" + text + "'";
            // Replaces the general message when a number was well formed but beyond the limit.
            if (!too_large_frame.empty()) *error = too_large("--press frame", too_large_frame);
            return false;
        }
        if (options->press_count >= OPTIONS_PRESS_MAX) {
            *error = "--press takes at most " + std::to_string(OPTIONS_PRESS_MAX) + " items";
            return false;
        }
        options->presses[options->press_count++] = press;
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

// Copies a path option's value; false with a message when it is empty or too long.
static bool take_path(const std::string& name, const std::string& value, char* out, std::string* error) {
    if (value.empty() || value.size() >= OPTIONS_PATH_SIZE) {
        *error = name + " takes a path of 1 to " + std::to_string(OPTIONS_PATH_SIZE - 1) + " characters";
        return false;
    }
    // The copy takes the NUL along, so out must have room for OPTIONS_PATH_SIZE bytes; the size
    // test above keeps the longest value one short of that.
    std::memcpy(out, value.c_str(), value.size() + 1);
    return true;
}

std::string options_unknown(const std::string& arg) {
    return "unknown option '" + arg + "' (--help lists the options)";
}

// Gives the part before '=' of an argument that starts with two dashes, so --frames=3 becomes
// --frames. Anything else comes back whole, including a plain argument such as a=b.
std::string options_name(const char* arg) {
    const char* equals = std::strchr(arg, '=');
    if (std::strncmp(arg, "--", 2) != 0 || equals == nullptr) return arg;
    return std::string(arg, static_cast<size_t>(equals - arg));
}

// Needs name as options_name gave it for args[*at], since the two lengths are compared.
int options_value(int32_t count, const char* const* args, int32_t* at, const std::string& name, std::string* value,
                  std::string* error) {
    const char* arg = args[*at];
    // A name shorter than its argument means that an '=' follows it. For --frames=3 the name has 8
    // characters, so the value starts at index 9. --frames= gives an empty value, left for the
    // option's own parser to refuse.
    if (name.size() < std::strlen(arg)) {
        *value = arg + name.size() + 1;
        return 1;
    }
    if (*at + 1 >= count) {
        *error = name + " needs a value";
        return 0;
    }
    *value = args[++*at];
    return 1;
}

// The list holds bare names, so --frames=3 followed by --frames 4 counts as given twice. The
// caller keeps one list for the whole command line.
int options_once(std::vector<std::string>* seen, const std::string& name, std::string* error) {
    for (const std::string& given : *seen) {
        if (given == name) {
            *error = name + " is given twice";
            return 0;
        }
    }
    seen->push_back(name);
    return 1;
}

int options_parse(const char* command_line, AppOptions* options, std::string* error) {
    *options = AppOptions{};
    const std::vector<std::string> words = split_arguments(command_line != nullptr ? command_line : "");
    // These pointers lead into the strings of words, which must stay alive and unchanged while
    // args is in use.
    std::vector<const char*> args;
    for (const std::string& word : words) args.push_back(word.c_str());
    const int32_t count = static_cast<int32_t>(args.size());
    for (const std::string& word : words) options->help |= word == "--help" || word == "-h";
    for (const std::string& word : words) options->version |= word == "--version";
    // Nothing else on the line is checked or kept here, so a faulty option beside --help or
    // --version raises no error. With --version the empty program_args and screenshot_dir then
    // pass through app_run's further checks without effect.
    if (options->help || options->version) return 1;
    std::vector<std::string> seen;
    bool have_frames_list = false;
    bool have_dir = false;
    for (int32_t i = 0; i < count; ++i) {
        const std::string name = options_name(args[i]);
        const bool takes_value = name == "--frames" || name == "--screenshot-at" || name == "--screenshot-dir" ||
                                 name == "--press";
        const bool flag = name == "--no-frame-limit" || name == "--frame-report";
        if (!takes_value && !flag) {
            // Passed on whole, with any '=' part. The value of a program's option, written as the
            // next argument, comes through here too unless it is spelled like one of the names
            // above.
            options->program_args.push_back(args[i]);
            continue;
        }
        if (!options_once(&seen, name, error)) return 0;
        // The two differ only when the argument carries an '=', as in --frame-report=1.
        if (flag && name != args[i]) {
            *error = name + " takes no value";
            return 0;
        }
        std::string value;
        if (takes_value && !options_value(count, args.data(), &i, name, &value, error)) return 0;
        if (name == "--no-frame-limit") {
            options->no_frame_limit = 1;
        } else if (name == "--frame-report") {
            options->frame_report = 1;
        } else if (name == "--frames") {
            const CountParse parsed = parse_count(value, &options->frames);
            if (parsed != COUNT_OK) {
                *error = parsed == COUNT_TOO_LARGE ? too_large("--frames", value)
                                                   : "--frames takes a number of frames of 1 or more, not '" + value + "'";
                return 0;
            }
        } else if (name == "--press") {
            if (!parse_press_list(value, options, error)) return 0;
        } else if (name == "--screenshot-at") {
            if (!parse_frame_list(value, options, error)) return 0;
            have_frames_list = true;
        } else {
            // The remaining name is --screenshot-dir. A new option that takes a value needs its
            // own branch before this one, or its value would be stored as the folder.
            if (!take_path(name, value, options->screenshot_dir, error)) return 0;
            have_dir = true;
        }
    }
    // Checked after the loop, because the two options may come in either order.
    if (have_frames_list != have_dir) {
        *error = "--screenshot-at and --screenshot-dir go together";
        return 0;
    }
    // 0 means that --frames was not given and the run has no set end. A shot of the last frame
    // itself is allowed, since run_frame takes the shot before it compares the frame number with
    // the limit.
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

// Makes one path option absolute in place; false with a message when it does not fit.
static bool absolute_in_place(const char* name, char* path, size_t room, std::string* error) {
    // An empty path means that the option was not given; it stays empty, so that options_prepare
    // can still tell.
    if (path[0] == '\0') return true;
    // The result is built apart from path, which is being read meanwhile. The caller's room must
    // not exceed this buffer or the one behind path.
    char full[OPTIONS_PATH_SIZE];
    if (!path_absolute(path, full, room)) {
        *error = std::string(name) + " '" + crt::native_path(path) + "': the path from the current folder is too long";
        return false;
    }
    std::memcpy(path, full, std::strlen(full) + 1);
    return true;
}

int options_take_path(const std::string& name, const std::string& value, char* out, std::string* error) {
    // The length check comes first because the second step reads the path from out. The full
    // buffer size is allowed here, whereas options_prepare keeps room back for a file name.
    return take_path(name, value, out, error) && absolute_in_place(name.c_str(), out, OPTIONS_PATH_SIZE, error);
}

// Must run before app_startup, which changes the current folder: a relative folder would otherwise
// be resolved beside the executable. app_run calls it after the program's parser, so refused
// program arguments leave no new folder behind.
int options_prepare(AppOptions* options, std::string* error) {
    if (!absolute_in_place("--screenshot-dir", options->screenshot_dir, OPTIONS_PATH_SIZE - SHOT_NAME_ROOM, error)) {
        return 0;
    }
    const char* dir = options->screenshot_dir;
    if (dir[0] == '\0') return 1;
    // The folder has to exist before writing into it can be tried. Both tests happen before
    // start-up, so an unusable folder ends the run with a message instead of losing every shot
    // later.
    if (!folder_make(dir)) {
        *error = "--screenshot-dir '" + crt::native_path(dir) + "': the folder cannot be made";
        return 0;
    }
    if (!folder_takes_files(dir)) {
        *error = "--screenshot-dir '" + crt::native_path(dir) + "': the folder cannot be written";
        return 0;
    }
    return 1;
}

std::string options_usage(const ProgramDesc& program) {
    // A program's own usage text replaces the default heading and is joined directly to the list
    // below, so it must bring its own closing line breaks.
    std::string usage = program.usage != nullptr ? program.usage
                                                 : std::string("usage: ") + program.name + " [OPTION]...\n\n";
    return usage +
           "Options of every program:\n"
           "  --frames N            run N frames, then quit as F5 does\n"
           "  --screenshot-at LIST  write a screenshot of each listed frame (frame 1 is the first)\n"
           "  --screenshot-dir DIR  the folder for those screenshots, made when missing\n"
           "  --no-frame-limit      start with the frame limiter off\n"
           "  --frame-report        at the end, print the frame rate and periods on standard output\n"
           "  --press LIST          hold keys as the user would: FRAME:KEY or FIRST-LAST:KEY items,\n"
           "                        comma-separated (Down pressed in frame 10: 10:Down)\n"
           "  --help, -h            print this and quit\n"
           "  --version             print the version and quit\n"
           "\n"
           "An option's value may also follow it after '=' (--frames=90).\n"
           "Relative paths, and KESTOR.TXT (the settings: WIDTH, HEIGHT, FULLSCREEN), are taken\n"
           "from the folder the program is started in: started elsewhere than in its own folder,\n"
           "it reads that folder's KESTOR.TXT, or none.\n"
           "Keys: F5 quits, L switches the frame limiter, F12 saves the frame shown into shots/\n"
           "beside the program.\n";
}

// Call it after keyboard_update, which overwrites the snapshot that the presses are marked in.
// With the real key up, 10-12:Down is held in frames 10 to 12 and triggered in frame 10 alone;
// 10:Down,11:Down is likewise one press, since frame 11 finds the key down in the previous
// snapshot.
void options_press_keys(const AppOptions& options, uint32_t frame) {
    for (int32_t i = 0; i < options.press_count; ++i) {
        const KeyPress& press = options.presses[i];
        if (press.first <= frame && frame <= press.last) keyboard_press(press.key);
    }
}

// app_startup turns off the box for fatal errors when this is 1. The screenshot folder needs no
// test of its own, because options_parse accepts it only together with a frame list.
int options_automated(const AppOptions& options) {
    return options.frames != 0 || options.screenshot_count != 0 || options.no_frame_limit || options.frame_report ||
           options.press_count != 0;
}

// Frames count from 1, as run_frame numbers them after its increment. A frame listed twice still
// gives one shot, as the first match answers.
int options_screenshot_due(const AppOptions& options, uint32_t frame) {
    for (int32_t i = 0; i < options.screenshot_count; ++i) {
        if (options.screenshot_frames[i] == frame) return 1;
    }
    return 0;
}
