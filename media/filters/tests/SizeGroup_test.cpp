// Grouping of the output streams by size: larger sizes first in a stable order, equal
// neighbours merged with their stream indices ascending.
#include "media/filters/SizeGroup.h"

#include <gtest/gtest.h>

namespace ryxds {
namespace {

struct GroupCase {
  const char* name;
  std::vector<SIZE> sizes;
  std::vector<std::tuple<LONG, LONG, std::vector<int>>> groups;
};

class SizeGroups : public ::testing::TestWithParam<GroupCase> {};

TEST_P(SizeGroups, SortAndMerge) {
  const GroupCase& c = GetParam();
  const std::vector<SizeGroup> groups = BuildSizeGroups(c.sizes.data(), int(c.sizes.size()));
  std::vector<std::tuple<LONG, LONG, std::vector<int>>> actual;
  for (const SizeGroup& g : groups) actual.emplace_back(g.width, g.height, g.streams);
  EXPECT_EQ(actual, c.groups);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SizeGroups,
    ::testing::Values(
        GroupCase{"None", {}, {}},
        GroupCase{"LargestFirst", {{320, 180}, {1280, 720}, {640, 360}}, {{1280, 720, {1}}, {640, 360, {2}}, {320, 180, {0}}}},
        GroupCase{"EqualSizesShareAGroup", {{320, 240}, {640, 480}, {320, 240}}, {{640, 480, {1}}, {320, 240, {0, 2}}}},
        GroupCase{"InputSizeEntries", {{0, 0}, {320, 240}, {0, 0}}, {{320, 240, {1}}, {0, 0, {0, 2}}}},
        // Larger in one dimension only is unordered: the list keeps its order, and equal sizes
        // that do not end up side by side stay apart.
        GroupCase{"UnorderedSizesKeepTheirOrder", {{320, 240}, {640, 200}, {320, 240}},
                  {{320, 240, {0}}, {640, 200, {1}}, {320, 240, {2}}}},
        GroupCase{"TenOfOneSize", std::vector<SIZE>(10, SIZE{176, 144}), {{176, 144, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ryxds
