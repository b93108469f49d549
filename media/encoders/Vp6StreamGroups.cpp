#include "media/encoders/Vp6StreamGroups.h"

#include <algorithm>

namespace ryxds {

namespace {

bool Before(const Vp6Group& a, const Vp6Group& b) { return a.width > b.width && a.height > b.height; }

// A stable merge sort: "before" is not a strict weak order (sizes where neither is larger in both
// dimensions are unordered), so the result is that of this merge, which keeps such runs in order.
void MergeSort(std::vector<Vp6Group>& groups) {
  if (groups.size() < 2) return;
  const auto middle = groups.begin() + static_cast<std::ptrdiff_t>(groups.size() / 2);
  std::vector<Vp6Group> left(groups.begin(), middle), right(middle, groups.end());
  MergeSort(left);
  MergeSort(right);
  std::size_t l = 0, r = 0, out = 0;
  while (l < left.size() && r < right.size()) groups[out++] = Before(right[r], left[l]) ? right[r++] : left[l++];
  while (l < left.size()) groups[out++] = left[l++];
  while (r < right.size()) groups[out++] = right[r++];
}

}  // namespace

std::vector<Vp6Group> GroupStreams(int count, const Vp6StreamSize* sizes, const LONG* bitRates) {
  std::vector<Vp6Group> records;
  for (int i = 0; i < count; ++i) records.push_back({sizes[i].width, sizes[i].height, {{bitRates[i], i}}});
  MergeSort(records);
  std::vector<Vp6Group> groups;
  for (Vp6Group& record : records) {
    if (!groups.empty() && groups.back().width == record.width && groups.back().height == record.height)
      groups.back().entries.push_back(record.entries.front());
    else
      groups.push_back(std::move(record));
  }
  for (Vp6Group& group : groups)
    std::stable_sort(group.entries.begin(), group.entries.end(),
                     [](const Vp6GroupEntry& a, const Vp6GroupEntry& b) { return a.bitRate > b.bitRate; });
  return groups;
}

}  // namespace ryxds
