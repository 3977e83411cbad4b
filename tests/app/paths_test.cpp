// The check that a folder takes new files, in a folder shared with another user who has
// planted things under the names of its probe file.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/paths.h"
#include "tests/support/support.h"

namespace {

// Each planted name is passed over and left as it was, and nothing is written through a
// link; the probe then made on a free name is removed again.
TEST(Paths, TheProbeFilePassesOverNamesTakenByAnything) {
    test::TempDir dir, elsewhere;
    const std::string victim = elsewhere.file("victim");
    const std::string missing = elsewhere.file("missing");
    test::write_file(victim, "victim's");
    ASSERT_EQ(symlink(victim.c_str(), dir.file("pakro-check-00.tmp").c_str()), 0);
    ASSERT_EQ(symlink(missing.c_str(), dir.file("pakro-check-01.tmp").c_str()), 0);
    ASSERT_EQ(mkfifo(dir.file("pakro-check-02.tmp").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(dir.file("pakro-check-03.tmp").c_str(), 0700), 0);
    EXPECT_EQ(folder_takes_files(dir.path().c_str()), 1);
    EXPECT_EQ(test::read_file(victim), "victim's");
    EXPECT_FALSE(test::file_exists(missing));
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"pakro-check-00.tmp", "pakro-check-01.tmp", "pakro-check-02.tmp",
                                               "pakro-check-03.tmp"}));
    EXPECT_EQ(folder_takes_files(dir.file("absent").c_str()), 0);
}

}  // namespace
