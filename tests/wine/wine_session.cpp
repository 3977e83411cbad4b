// The Wine session of the run and the program runs on it.
#include "tests/wine/wine_session.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tests/support/x_server.h"
#include "tests/wine/image_compare.h"

namespace wine {

namespace {

const char* WINE = "/usr/bin/wine";
const char* WINESERVER = "/usr/bin/wineserver";
// The family of the face file the Linux build chooses for the captions, or empty.
std::string caption_face_chosen() {
    // A null face becomes the empty string, which SetUp turns into a failure of the whole session.
    FontFace* face = font_face_open(compare::CAPTION_FONT);
    if (face == nullptr) return "";
    const std::string family = font_face_family(face);
    font_face_close(face);
    return family;
}

// Holds what all Wine runs share: the X server, the prefix folder and the environment that points
// programs at both. SetUp builds them in order of dependence, since DISPLAY needs the server and
// WINEPREFIX the folder, and each failed ASSERT returns from it at once.
class Session : public ::testing::Environment {
public:
    void SetUp() override {
        if (access(WINE, X_OK) != 0 || access(WINESERVER, X_OK) != 0 || access(test::XVFB, X_OK) != 0)
            GTEST_SKIP() << "Wine or Xvfb is not installed: the Windows build is not run";
        // Missing Wine or Xvfb skips the tests, but a missing build fails them. Read access is
        // enough here, because the program is handed to wine as an argument.
        ASSERT_EQ(access(win_build_path("pakro.exe").c_str(), R_OK), 0)
            << "no Windows build at " << win_build_path("") << ": run make windows first";
        server_ = std::make_unique<test::XServer>();
        ASSERT_FALSE(server_->display().empty()) << "Xvfb did not report a display";
        const std::string face = caption_face_chosen();
        ASSERT_FALSE(face.empty()) << "no Japanese face is installed for the captions";
        prefix_ = std::make_unique<test::TempDir>();
        // Mesa's llvmpipe blurs anisotropic filtering even at a 1:1 footprint, and D3DX's
        // sprite asks for it: with the extensions hidden, Wine's text is point sampled.
        env_ = {{"MESA_EXTENSION_OVERRIDE",
                 "-GL_EXT_texture_filter_anisotropic -GL_ARB_texture_filter_anisotropic"},
                {"WINEPREFIX", prefix_->path() + "/prefix"},
                {"WINEDEBUG", "-all"},
                {"WINEDLLOVERRIDES", "mscoree,mshtml="},  // no Mono or Gecko installer
                {"DISPLAY", server_->display()},
                {"LANG", "ja_JP.UTF-8"},
                {"LC_ALL", "ja_JP.UTF-8"},
                {"XDG_CACHE_HOME", prefix_->path() + "/cache"}};
        // The first start fills a new prefix, hence three minutes. The same options serve the
        // wineserver and reg calls below, so all of them act on this prefix.
        test::ProcessOptions options = base_options(prefix_->path(), 180000);
        const test::ProcessResult boot = test::run_process({WINE, "wineboot", "-i"}, options);
        ASSERT_EQ(boot.exit_code, 0) << "wineboot: " << boot.err;
        // One server for every run keeps each start short; it lingers 30 s after the last
        // program, so a run that dies leaves none behind for long.
        test::run_process({WINESERVER, "-p30"}, options);
        // The value's name is the family the program asks for and its data the installed face. The
        // key lives in the prefix, so wineboot must have finished; /f keeps reg from prompting.
        const test::ProcessResult reg = test::run_process(
            {WINE, "reg", "add", "HKCU\\Software\\Wine\\Fonts\\Replacements", "/v", compare::CAPTION_FONT.family,
             "/t", "REG_SZ", "/d", face, "/f"},
            options);
        ASSERT_EQ(reg.exit_code, 0) << "reg add: " << reg.err;
        // Reached only when every ASSERT above has passed.
        ready_ = true;
    }
    void TearDown() override {
        // A null prefix_ means SetUp stopped before env_ was filled. Without WINEPREFIX, -k would
        // go to the user's default prefix instead of this one.
        if (prefix_ != nullptr) test::run_process({WINESERVER, "-k"}, base_options(prefix_->path(), 30000));
        // The folder goes only after its wineserver was told to stop, and the display last, as
        // Wine's programs draw on it.
        prefix_.reset();
        server_.reset();
    }
    test::ProcessOptions base_options(const std::string& cwd, int timeout_ms) const {
        test::ProcessOptions options;
        options.cwd = cwd;
        options.env = env_;
        options.timeout_ms = timeout_ms;
        return options;
    }
    bool ready() const { return ready_; }

private:
    std::unique_ptr<test::XServer> server_;
    std::unique_ptr<test::TempDir> prefix_;
    std::map<std::string, std::string> env_;
    bool ready_ = false;
};

// Registered during static initialisation, before the tests run. GoogleTest owns the object and
// deletes it, so this pointer must not be deleted here.
Session* const session =
    static_cast<Session*>(::testing::AddGlobalTestEnvironment(new Session));

std::vector<std::string> under_wine(const std::vector<std::string>& argv) {
    std::vector<std::string> line = {WINE};
    line.insert(line.end(), argv.begin(), argv.end());
    return line;
}

}  // namespace

std::string win_build_path(const std::string& relative) {
    // A variable that is set but empty counts as unset.
    const char* dir = std::getenv("PAKRO_WIN_BUILD");
    return (dir != nullptr && *dir != '\0' ? std::string(dir) : test::source_path("build-win")) + "/" +
           relative;
}

std::string windows_path(const std::string& unix_path) {
    // Wine maps drive Z: to the Unix root, so the path must be absolute: /tmp/a/b becomes
    // Z:\tmp\a\b.
    std::string path = "Z:" + unix_path;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

test::ProcessResult run(const std::vector<std::string>& argv, const std::string& cwd, int timeout_ms) {
    return test::run_process(under_wine(argv), session->base_options(cwd, timeout_ms));
}

test::ProcessResult run_tool(const std::vector<std::string>& argv) {
    return test::run_process(argv, session->base_options("", 10000));
}

std::unique_ptr<test::ChildProcess> start(const std::vector<std::string>& argv,
                                          const std::string& cwd) {
    // Passes 0 where run() passes its time limit; the caller owns the child.
    return std::make_unique<test::ChildProcess>(under_wine(argv), session->base_options(cwd, 0));
}

std::vector<test::Image> shots(const std::string& exe, const std::vector<int>& frames,
                               const std::string& cwd) {
    // Deleted on return, so the images are read into memory before that.
    test::TempDir out;
    std::string list;
    for (int frame : frames) {
        if (!list.empty()) list += ',';
        list += std::to_string(frame);
    }
    // The last entry sets the run's length, so frames must be ascending and not empty.
    const test::ProcessResult result =
        run({exe, "--frames", std::to_string(frames.back()), "--screenshot-at", list,
             "--screenshot-dir", windows_path(out.path()), "--no-frame-limit"},
            cwd);
    EXPECT_EQ(result.exit_code, 0) << exe << ": " << result.err;
    std::vector<test::Image> images;
    for (size_t i = 0; i < frames.size(); ++i) {
        char name[32];
        // Files are numbered by position in the list, not by frame: for frames 1, 10, 100 the shot
        // of frame 100 is vv000002.bmp.
        std::snprintf(name, sizeof name, "vv%06zu.bmp", i);
        test::Image image;
        EXPECT_TRUE(test::bmp_read(out.file(name), &image)) << exe << ": no shot of frame " << frames[i];
        // Pushed even when the read failed, so that images[i] still belongs to frames[i]; callers
        // test for width 0.
        images.push_back(image);
    }
    return images;
}

std::string program_copy(const std::string& root, const std::string& exe, const std::string& exe_name) {
    namespace fs = std::filesystem;
    const std::string copy = root + "/" + exe_name;
    // copy_file throws if the target exists, so each root takes one copy only.
    fs::copy_file(exe, copy);
    fs::permissions(copy, fs::perms::owner_exec, fs::perm_options::add);
    fs::copy_file(test::source_path("KESTOR.TXT"), root + "/KESTOR.TXT");
    return copy;
}

}  // namespace wine
