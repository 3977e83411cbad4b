// Files, folders and paths: Windows-style paths on a real temporary folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/win32.h"
#include "tests/support/support.h"

namespace {

// Takes its argument by value, so the caller keeps the slash form. That lets a test hand
// "\tmp\x\a.txt" to the emulated call and "/tmp/x/a.txt" to the POSIX check on the same file.
std::string backslashed(std::string path) {
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

// Writes through the backslash path and reads back through the slash path. On POSIX a backslash is
// an ordinary character in a name, so without conversion the file would land elsewhere under a
// literal "\..." name.
TEST(Win32Files, FopenAndRemoveTakeBackslashesAndTextMode) {
    test::TempDir dir;
    std::string path = backslashed(dir.file("a.txt"));
    FILE* f = crt::fopen(path.c_str(), "wt");
    ASSERT_NE(f, nullptr);
    std::fputs("WIDTH 640\n", f);
    std::fclose(f);
    // Text mode leaves the written LF alone: no CR is put before it, unlike the Windows run-time.
    EXPECT_EQ(test::read_file(dir.file("a.txt")), "WIDTH 640\n");
    f = crt::fopen(path.c_str(), "rt");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(crt::remove(path.c_str()), 0);
    EXPECT_FALSE(test::file_exists(dir.file("a.txt")));
    EXPECT_EQ(crt::fopen(path.c_str(), "r"), nullptr);
}

// Each row gets its own destination, named after its label, so what one row leaves behind cannot
// stand in the way of the next.
TEST(Win32Files, MoveReplacesFilesButNeverFoldersOrFifos) {
    test::TempDir dir;
    const std::string from = dir.file("new");
    struct Case {
        const char* label;
        const char* target;  // what stands at the destination: "file", "folder", "fifo" or none
        DWORD flags;
        BOOL moved;
        // Looked at only in rows where the move must fail; rows with TRUE carry 0 as filler.
        DWORD error;
    } cases[] = {
        {"onto nothing", nullptr, 0, TRUE, 0},
        {"over a file", "file", MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, TRUE, 0},
        {"over a file without the flag", "file", 0, FALSE, ERROR_ALREADY_EXISTS},
        {"over a folder", "folder", MOVEFILE_REPLACE_EXISTING, FALSE, ERROR_ACCESS_DENIED},
        {"over a fifo", "fifo", MOVEFILE_REPLACE_EXISTING, FALSE, ERROR_ACCESS_DENIED},
        {"over a folder without the flag", "folder", 0, FALSE, ERROR_ALREADY_EXISTS},
        {"over a fifo without the flag", "fifo", 0, FALSE, ERROR_ALREADY_EXISTS},
        {"over a dangling link without the flag", "dangling", 0, FALSE, ERROR_ALREADY_EXISTS},
    };
    for (const Case& c : cases) {
        const std::string to = dir.file(c.label);
        // The null test must come first, since strcmp may not be given a null pointer and the
        // first row has no target.
        if (c.target != nullptr && std::strcmp(c.target, "file") == 0) test::write_file(to, "old");
        if (c.target != nullptr && std::strcmp(c.target, "folder") == 0) mkdir(to.c_str(), 0700);
        if (c.target != nullptr && std::strcmp(c.target, "fifo") == 0) mkfifo(to.c_str(), 0600);
        // "nowhere" is never created, so the name is taken while its target is missing. A check
        // that follows links would wrongly see the destination as free.
        if (c.target != nullptr && std::strcmp(c.target, "dangling") == 0) symlink(dir.file("nowhere").c_str(), to.c_str());
        // Written again for each row, because a successful move takes the source away.
        test::write_file(from, "fresh");
        // Cleared first, so that an error read after a failed move cannot be a leftover from the
        // row before.
        SetLastError(0);
        EXPECT_EQ(MoveFileExA(backslashed(from).c_str(), backslashed(to).c_str(), c.flags), c.moved) << c.label;
        if (c.moved) {
            EXPECT_EQ(test::read_file(to), "fresh") << c.label;
            EXPECT_FALSE(test::file_exists(from)) << c.label;
        } else {
            EXPECT_EQ(GetLastError(), c.error) << c.label;
            // A refused move must leave the source whole, not half moved or deleted.
            EXPECT_EQ(test::read_file(from), "fresh") << c.label;
        }
    }
    // The replace flag does not hide a missing source. These paths keep their forward slashes, so
    // both separators get exercised.
    EXPECT_FALSE(MoveFileExA(dir.file("absent").c_str(), dir.file("x").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // Had the move onto the dangling link gone through it, this file would now exist.
    EXPECT_FALSE(test::file_exists(dir.file("nowhere")));
}

// "wbx" makes a new file or nothing: a name taken by anything fails, and what stands
// there, or what a link leads to, is left as it was.
TEST(Win32Files, ExclusiveCreateTakesOnlyAFreeName) {
    test::TempDir dir;
    test::write_file(dir.file("plain"), "abc");
    // Setup steps are asserted because a missing entry would leave its name free, and the "wbx"
    // open in the loop would then rightly succeed.
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0700), 0);
    ASSERT_EQ(symlink(dir.file("plain").c_str(), dir.file("link_to_plain").c_str()), 0);
    ASSERT_EQ(symlink(dir.file("fifo").c_str(), dir.file("link_to_fifo").c_str()), 0);
    ASSERT_EQ(symlink(dir.file("nowhere").c_str(), dir.file("dangling").c_str()), 0);
    for (const char* name : {"plain", "fifo", "folder", "link_to_plain", "link_to_fifo", "dangling"}) {
        // A plain write-only open of a FIFO with no reader waits for one, so the refusal here also
        // has to come without blocking.
        FILE* f = crt::fopen(backslashed(dir.file(name)).c_str(), "wbx");
        EXPECT_EQ(f, nullptr) << name;
        if (f != nullptr) std::fclose(f);
    }
    // Reached both by its own name and through link_to_plain in the loop; still holding "abc"
    // shows that neither open truncated it.
    EXPECT_EQ(test::read_file(dir.file("plain")), "abc");
    EXPECT_FALSE(test::file_exists(dir.file("nowhere")));
    struct stat st {};
    // lstat looks at the name itself, so a link put in place of the FIFO would not pass.
    ASSERT_EQ(lstat(dir.file("fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    FILE* f = crt::fopen(backslashed(dir.file("fresh")).c_str(), "wbx");
    ASSERT_NE(f, nullptr);
    std::fputs("new\r\n", f);
    std::fclose(f);
    // With "b" in the mode the CR LF pair is stored byte for byte.
    EXPECT_EQ(test::read_file(dir.file("fresh")), "new\r\n");
}

// The whole of a file read through crt::fopen in the given mode, byte by byte.
std::string read_through(const std::string& path, const char* mode) {
    FILE* f = crt::fopen(path.c_str(), mode);
    if (f == nullptr) return "<not opened>";
    std::string out;
    // The int keeps a 0xFF byte apart from EOF; stored in a char the two could look the same.
    for (int c; (c = std::fgetc(f)) != EOF;) out.push_back(static_cast<char>(c));
    std::fclose(f);
    return out;
}

TEST(Win32Files, TextModeReadsAsTheWindowsRunTime) {
    struct Case {
        const char* label;
        std::string bytes;
        // Only a CR directly before an LF is dropped: "a\r\r\nb" reads as "a\r\nb". Byte 0x1a ends
        // the text, and neither it nor anything after it is returned.
        std::string text;  // what "r" and "rt" read
    };
    // The CR sits at offset 4095 and its LF at 4096, so the reader cannot decide about the CR
    // until the next block arrives. The 4098 bytes written must read back as 4097.
    const std::string across(4095, 'x');  // CR as the last byte of a 4096-byte read
    const Case cases[] = {
        {"CR LF becomes LF", "a\r\nb\r\n", "a\nb\n"},
        {"lone CR stays", "a\rb\r", "a\rb\r"},
        {"CR CR LF keeps the first CR", "a\r\r\nb", "a\r\nb"},
        {"LF CR stays", "a\n\rb", "a\n\rb"},
        {"Ctrl-Z ends the file", "FULLSCREEN 0\x1a\r\nWIDTH 9", "FULLSCREEN 0"},
        {"CR before Ctrl-Z stays", "a\r\x1a", "a\r"},
        {"CR LF split between reads", across + "\r\nz", across + "\nz"},
        {"empty file", "", ""},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        test::write_file(dir.file("t.txt"), c.bytes);
        EXPECT_EQ(read_through(dir.file("t.txt"), "r"), c.text) << c.label;
        EXPECT_EQ(read_through(dir.file("t.txt"), "rt"), c.text) << c.label;
        // Binary mode must return the same file untouched, including CRs, Ctrl-Z and what follows
        // it.
        EXPECT_EQ(read_through(dir.file("t.txt"), "rb"), c.bytes) << c.label;
    }
}

// A folder, a device or a FIFO (with nobody at its other end) where a file is expected is
// refused in every mode without blocking, and nothing is created or truncated.
TEST(Win32Files, OnlyRegularFilesOpen) {
    test::TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0700), 0);
    ASSERT_EQ(symlink(dir.file("fifo").c_str(), dir.file("link_to_fifo").c_str()), 0);
    test::write_file(dir.file("plain"), "abc");
    ASSERT_EQ(symlink(dir.file("plain").c_str(), dir.file("link_to_plain").c_str()), 0);
    for (const char* mode : {"r", "rt", "rb", "r+", "w", "wb", "a", "ab+"}) {
        // A plain fopen would open the devices, and on Linux a folder too in "r", so the refusal
        // has to come from a check of the file type.
        for (const std::string& path : {dir.file("fifo"), dir.file("folder"), dir.file("link_to_fifo"),
                                        std::string("/dev/null"), std::string("/dev/zero")}) {
            FILE* f = crt::fopen(backslashed(path).c_str(), mode);
            EXPECT_EQ(f, nullptr) << path << " " << mode;
            if (f != nullptr) std::fclose(f);
        }
    }
    struct stat st {};
    ASSERT_EQ(lstat(dir.file("fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // Links as such are not refused: what counts is the type of the file they lead to.
    EXPECT_EQ(read_through(dir.file("link_to_plain"), "rb"), "abc");
    EXPECT_EQ(read_through(dir.file("plain"), "r"), "abc");
    FILE* f = crt::fopen(dir.file("plain").c_str(), "ab");
    ASSERT_NE(f, nullptr);
    std::fputs("d", f);
    std::fclose(f);
    // Append mode keeps what was there: "abc" plus "d".
    EXPECT_EQ(test::read_file(dir.file("plain")), "abcd");
}

TEST(Win32Files, SplitpathTakesBothSeparators) {
    struct Case {
        const char* path;
        const char* drive;
        const char* dir;
        const char* fname;
        const char* ext;
    };
    // The folder part runs through the last separator of either kind, and the extension starts at
    // the last dot after it. So "data\sozai/a.b.png" splits into "data\sozai/", "a.b" and ".png",
    // while the dot in "dir.d\file" belongs to the folder.
    const Case cases[] = {
        {"C:\\game\\Debug\\pakro.exe", "C:", "\\game\\Debug\\", "pakro", ".exe"},
        {"\\work\\build\\pakro", "", "\\work\\build\\", "pakro", ""},
        {"/work/build/pakro", "", "/work/build/", "pakro", ""},
        {"data\\sozai/a.b.png", "", "data\\sozai/", "a.b", ".png"},
        {"name.", "", "", "name", "."},
        {"dir.d\\file", "", "dir.d\\", "file", ""},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        // _splitpath is told no buffer sizes, so every buffer passed to it must have at least its
        // _MAX_ length.
        char drive[_MAX_DRIVE], dir[_MAX_DIR], fname[_MAX_FNAME], ext[_MAX_EXT];
        _splitpath(c.path, drive, dir, fname, ext);
        EXPECT_STREQ(drive, c.drive) << c.path;
        EXPECT_STREQ(dir, c.dir) << c.path;
        EXPECT_STREQ(fname, c.fname) << c.path;
        EXPECT_STREQ(ext, c.ext) << c.path;
    }
    char dir[_MAX_DIR];
    _splitpath("\\x\\y", nullptr, dir, nullptr, nullptr);  // parts may be left out
    EXPECT_STREQ(dir, "\\x\\");
    // A folder part longer than its buffer is cut, never written past it.
    std::string long_path = "\\" + std::string(400, 'd') + "\\f.png";
    // Eight spare bytes behind the nominal buffer catch an overrun without harming other
    // variables. The folder part here is 402 characters: 400 letters and a separator at each end.
    char guarded[_MAX_DIR + 8];
    std::memset(guarded, 'Z', sizeof guarded);
    _splitpath(long_path.c_str(), nullptr, guarded, nullptr, nullptr);
    // This length puts the terminator in the last byte of the nominal buffer; the next line checks
    // the first byte beyond it.
    EXPECT_EQ(std::strlen(guarded), static_cast<size_t>(_MAX_DIR - 1));
    EXPECT_EQ(guarded[_MAX_DIR], 'Z');
}

TEST(Win32Files, ModulePathAndCurrentFolderAreWrittenWithBackslashes) {
    char path[MAX_PATH + 1];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    ASSERT_GT(n, 0u);
    // The returned count leaves out the terminator.
    EXPECT_EQ(std::strlen(path), n);
    EXPECT_EQ(std::strchr(path, '/'), nullptr);
    char real[4096];
    ssize_t len = readlink("/proc/self/exe", real, sizeof real - 1);
    ASSERT_GT(len, 0);
    // readlink writes no terminator, so the string is built from the length it returned.
    EXPECT_EQ(std::string(path), backslashed(std::string(real, static_cast<size_t>(len))));
    char small[5];
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), 4u);  // cut and terminated
    EXPECT_EQ(std::strlen(small), 4u);

    test::TempDir dir;
    // The current folder belongs to the whole process, so it is saved here and put back at the end
    // for the tests that follow.
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    mkdir(dir.file("sub").c_str(), 0700);
    ASSERT_TRUE(SetCurrentDirectoryA(backslashed(dir.file("sub")).c_str()));
    char cwd[MAX_PATH];
    DWORD got = GetCurrentDirectoryA(sizeof cwd, cwd);
    EXPECT_EQ(std::string(cwd), backslashed(dir.file("sub")));
    EXPECT_EQ(got, std::strlen(cwd));
    char tiny[2] = {'x', 'x'};
    // The result has two meanings: on success the length without the terminator, on a short buffer
    // the size needed with it. A path of 20 characters gives 20, then 21.
    EXPECT_EQ(GetCurrentDirectoryA(sizeof tiny, tiny), got + 1);  // size needed, buffer untouched
    EXPECT_EQ(tiny[0], 'x');
    // Goes from "sub" back up to the temporary folder; the dot parts and the trailing separator
    // must not show in the path read back.
    ASSERT_TRUE(SetCurrentDirectoryA(".\\..\\"));
    got = GetCurrentDirectoryA(sizeof cwd, cwd);
    EXPECT_EQ(got, std::strlen(cwd));
    EXPECT_EQ(std::string(cwd), backslashed(dir.path()));
    EXPECT_FALSE(SetCurrentDirectoryA("no\\such\\folder"));
    ASSERT_EQ(chdir(before), 0);
}

// Holds copies, because find_all reuses one WIN32_FIND_DATAA for every entry.
struct Found {
    std::string name;
    DWORD attributes;
    DWORD size;
};

// FindFirstFileA already delivers the first entry, hence the do loop. A pattern without a match
// and a missing folder both come back as an empty list.
std::vector<Found> find_all(const std::string& pattern) {
    std::vector<Found> out;
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA(pattern.c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) return out;
    do {
        out.push_back(Found{data.cFileName, data.dwFileAttributes, data.nFileSizeLow});
    } while (FindNextFileA(h, &data));
    EXPECT_TRUE(FindClose(h));
    return out;
}

TEST(Win32Files, FindListsSortedAndClassifiesOddEntriesWithoutFollowingThem) {
    test::TempDir dir;
    test::write_file(dir.file("b.png"), "12345");
    test::write_file(dir.file("A.JPG"), "1");
    test::write_file(dir.file("noext"), "");
    test::write_file(dir.file("\xff\xfe.png"), "12");  // not UTF-8
    mkdir(dir.file("sub").c_str(), 0700);
    // Following this link can never succeed, yet the entry must still be listed, and not as a
    // folder.
    ASSERT_EQ(symlink("loop", dir.file("loop").c_str()), 0);  // a link to itself
    ASSERT_EQ(symlink("sub", dir.file("sublink").c_str()), 0);

    // "*.*" also matches names without a dot, such as "noext", as on Windows.
    std::vector<Found> all = find_all(backslashed(dir.path()) + "\\*.*");
    std::vector<std::string> names;
    for (const Found& f : all) names.push_back(f.name);
    // The order is by unsigned byte value: "A.JPG" comes before "b.png", and the name starting
    // with 0xff comes last.
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "A.JPG", "b.png", "loop", "noext", "sub", "sublink",
                                               "\xff\xfe.png"}));
    for (const Found& f : all) {
        bool folder = (f.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // "sublink" counts as a folder because the link leads to one.
        bool expect_folder = f.name == "." || f.name == ".." || f.name == "sub" || f.name == "sublink";
        EXPECT_EQ(folder, expect_folder) << f.name;
        if (f.name == "b.png") {
            EXPECT_EQ(f.size, 5u);
        }
    }

    std::vector<Found> png = find_all(dir.path() + "/*.PNG");  // case does not matter
    // The two matches are "b.png" and the name that is not UTF-8, in that order.
    ASSERT_EQ(png.size(), 2u);
    EXPECT_EQ(png[0].name, "b.png");
    EXPECT_EQ(find_all(dir.path() + "\\?.jpg").size(), 1u);
    EXPECT_TRUE(find_all(dir.path() + "\\*.bmp").empty());
    EXPECT_TRUE(find_all(dir.path() + "\\missing\\*.*").empty());

    WIN32_FIND_DATAA data;
    // A pattern without wildcards finds just the file of that name, so the search is over after
    // the first entry.
    HANDLE h = FindFirstFileA((dir.path() + "\\b.png").c_str(), &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(FindNextFileA(h, &data));
    EXPECT_TRUE(FindClose(h));
    EXPECT_FALSE(FindClose(h));  // closed once only
}

TEST(Win32Files, FindReadsRelativePatternsFromTheCurrentFolder) {
    test::TempDir dir;
    // mkdir makes one level at a time, so the parent has to come first.
    mkdir(dir.file("data").c_str(), 0700);
    mkdir(dir.file("data/sozai").c_str(), 0700);
    test::write_file(dir.file("data/sozai/m.png"), "x");
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    std::vector<Found> found = find_all(".\\data\\sozai\\*.*");
    // Put back before the results are asserted, so a failed check cannot leave later tests in the
    // temporary folder.
    ASSERT_EQ(chdir(before), 0);
    // "." and ".." come first, which puts the file at index 2.
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[2].name, "m.png");
    EXPECT_EQ(found[2].attributes, static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
}

}  // namespace
