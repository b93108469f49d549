#pragma once
// Walks the boxes of an ISO base media file for tests: every box with its offset, size and
// depth, descending into the containers the F4V writer makes (sample entries and tag items
// included). A size that overruns its parent ends the walk with an error.
#include <cstdint>
#include <array>
#include <string>
#include <vector>

namespace lvtest {

struct IsoBox {
  std::string type;
  uint64_t offset;
  uint64_t size;
  int depth;
};

struct IsoBoxWalk {
  std::vector<IsoBox> boxes;
  std::string error;  // empty when every size fits its parent
};

// One "trun" with the "tfhd" values of its "traf"; absent per-sample fields read 0.
struct TrackRun {
  int fragment;  // 0 for the first "moof"
  uint32_t trackId;
  uint32_t descriptionIndex;
  uint32_t flags;
  struct Sample {
    uint32_t duration, size, flags, compositionOffset;
  };
  std::vector<Sample> samples;
};

IsoBoxWalk WalkIsoBoxes(const std::vector<uint8_t>& file);
std::vector<uint8_t> ReadFileBytes(const std::string& path);

// The first box of `type` at or after `from`, or null.
const IsoBox* FindBox(const IsoBoxWalk& walk, const std::string& type, std::size_t from = 0);
std::vector<TrackRun> ReadTrackRuns(const std::vector<uint8_t>& file, const IsoBoxWalk& walk);
// The top-level box types in order.
std::vector<std::string> TopLevelTypes(const IsoBoxWalk& walk);

}  // namespace lvtest
