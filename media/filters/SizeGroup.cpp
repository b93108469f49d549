#include "media/filters/SizeGroup.h"

#include <algorithm>

namespace ryxds {

namespace {

bool ComesBefore(const SizeGroup& a, const SizeGroup& b) { return a.width > b.width && a.height > b.height; }

// The relation is not a strict weak order (sizes larger in one dimension only are unordered),
// so the order is the one this merge gives, not what a library sort may choose.
void MergeSort(std::vector<SizeGroup>& groups, std::size_t first, std::size_t last, std::vector<SizeGroup>& scratch) {
  if (last - first < 2) return;
  const std::size_t middle = first + (last - first) / 2;
  MergeSort(groups, first, middle, scratch);
  MergeSort(groups, middle, last, scratch);
  scratch.clear();
  std::size_t left = first, right = middle;
  while (left < middle && right < last)
    scratch.push_back(ComesBefore(groups[right], groups[left]) ? groups[right++] : groups[left++]);
  while (left < middle) scratch.push_back(groups[left++]);
  while (right < last) scratch.push_back(groups[right++]);
  std::copy(scratch.begin(), scratch.end(), groups.begin() + std::ptrdiff_t(first));
}

}  // namespace

std::vector<SizeGroup> BuildSizeGroups(const SIZE* sizes, int count) {
  std::vector<SizeGroup> groups;
  for (int i = 0; i < count; ++i) groups.push_back({sizes[i].cx, sizes[i].cy, {i}});
  std::vector<SizeGroup> scratch;
  MergeSort(groups, 0, groups.size(), scratch);
  std::vector<SizeGroup> merged;
  for (SizeGroup& group : groups) {
    if (!merged.empty() && merged.back().width == group.width && merged.back().height == group.height)
      merged.back().streams.insert(merged.back().streams.end(), group.streams.begin(), group.streams.end());
    else
      merged.push_back(std::move(group));
  }
  for (SizeGroup& group : merged) std::sort(group.streams.begin(), group.streams.end());
  return merged;
}

}  // namespace ryxds
