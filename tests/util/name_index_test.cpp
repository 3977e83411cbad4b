// The name index against a plain map: many names through growth, removals in scattered
// order (which shift runs of slots back), and the first record of a name kept.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "util/name_index.h"

TEST(NameIndex, FindsWhatAMapFindsThroughGrowthAndRemovals) {
    NameIndex index{};
    std::vector<std::string> names;
    for (int i = 0; i < 5000; ++i) names.push_back(std::to_string(i * 7919 % 5003) + "n");
    std::vector<int> records(names.size());
    std::map<std::string, const void*> expected;
    for (size_t i = 0; i < names.size(); ++i) {
        ASSERT_EQ(name_index_add(&index, names[i].c_str(), &records[i]), 1);
        expected[names[i]] = &records[i];
    }
    // A second record under a taken name leaves the first in place.
    int later = 0;
    ASSERT_EQ(name_index_add(&index, names[10].c_str(), &later), 1);
    EXPECT_EQ(name_index_find(index, names[10].c_str()), &records[10]);
    // Removing with a record that is not the mapped one changes nothing.
    name_index_remove(&index, names[10].c_str(), &later);
    EXPECT_EQ(name_index_find(index, names[10].c_str()), &records[10]);

    for (size_t i = 0; i < names.size(); i += 3) {
        const size_t k = (i * 2654435761u) % names.size();
        name_index_remove(&index, names[k].c_str(), &records[k]);
        expected.erase(names[k]);
    }
    for (size_t i = 0; i < names.size(); ++i) {
        auto e = expected.find(names[i]);
        const void* want = e == expected.end() ? nullptr : e->second;
        ASSERT_EQ(name_index_find(index, names[i].c_str()), want) << names[i];
    }
    EXPECT_EQ(index.count, expected.size());
    EXPECT_EQ(name_index_find(index, "absent"), nullptr);
    name_index_clear(&index);
    EXPECT_EQ(name_index_find(index, names[1].c_str()), nullptr);
}
