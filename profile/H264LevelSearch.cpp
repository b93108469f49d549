/*
 * Counts a frame's macroblocks and finds a level by walking the tables of OptionTables in row
 * order, so "lowest" means the earliest row.
 */
#include "profile/H264LevelSearch.h"

#include <algorithm>
#include <climits>

#include "profile/OptionTables.h"

int GetMacroblockCount(int width, int height) {
  const long long count = ((static_cast<long long>(width) + 15) / 16) * ((static_cast<long long>(height) + 15) / 16);
  return int(std::clamp<long long>(count, INT_MIN, INT_MAX));
}

float FindNearestH264Level(int profileKey, int frameMacroblocks, int macroblocksPerSecond, int bitrate) {
  const H264BitrateTable* bitrates = FindH264BitrateTable(profileKey);
  if (!bitrates || bitrate <= 0) return 0;
  int first = 0;
  while (first < kH264LevelCount && (H264LevelLimitsTable[std::size_t(first)].maxFrameSize < frameMacroblocks ||
                                     H264LevelLimitsTable[std::size_t(first)].maxMacroblocksPerSecond <
                                         macroblocksPerSecond))
    ++first;
  // The limits never fall from row to row, so only the bit rate is tested here: 3600 macroblocks
  // at 108000 per second stop at 3.1, and 16000 kbit/s then moves on to 3.2.
  for (int i = first; i < kH264LevelCount; ++i)
    if ((*bitrates)[std::size_t(i)].maxBitrate >= bitrate) return (*bitrates)[std::size_t(i)].level;
  return 0;
}
