// The second-pass reader over any statistics files: the input is split at its first 0 byte into
// file 1 and file 2. Every planned frame must leave file 1 just past its row.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "codecs/vp6/SecondPassPlanner.h"

namespace {

// Creates the file even when there are no bytes, so an empty half of the input still has a path to
// open. The caller must unlink the file.
std::string WriteTemporary(const std::uint8_t* data, std::size_t size) {
  char pattern[] = "/tmp/vp6fuzzXXXXXX";
  const int fd = ::mkstemp(pattern);
  if (fd < 0) std::abort();
  if (size > 0 && ::write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
  ::close(fd);
  return pattern;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t split = 0;
  while (split < size && data[split] != 0) ++split;
  const std::string file1 = WriteTemporary(data, split);
  // Without a 0 byte, split equals size, and the minimum keeps the start at the end of the data,
  // which gives an empty file 2. Five bytes with a 0 at index 2 give two bytes to each file.
  const std::string file2 = WriteTemporary(data + std::min(split + 1, size), size - std::min(split + 1, size));
  {
    vp6::TwoPassStatistics statistics;
    int floor = 10;
    const bool legacy = size % 3 == 0;  // the files of control 258
    if (statistics.OpenForReading(file1, file2, {100, 30, 300000, 10, 63}, floor, legacy) == vp6::kStatisticsOk) {
      vp6::SecondPassInputs inputs;
      inputs.forceKeyFrameEvery = static_cast<int>(size % 17);
      inputs.minimumDistanceToKeyFrame = static_cast<int>(size % 5);
      inputs.twoPassVbr = size % 2 == 0;
      inputs.bitRate = 300000;
      inputs.maximumBuffer = 1e6;
      for (int frame = 0; frame < 10000; ++frame) {
        std::FILE* reader = statistics.File1();
        const long before = std::ftell(reader);
        vp6::StatisticsRow row;
        // This trial read tells whether a row can be read and where it ends. The seek back to the
        // old position lets the planner read the same row, so its answer and its final position
        // can be compared with the trial's.
        const bool readable = vp6::ReadStatisticsRow(reader, row);
        const long after = std::ftell(reader);
        std::fseek(reader, before, SEEK_SET);
        if (vp6::PlanSecondPassFrame(statistics, inputs).rowRead != readable) std::abort();
        if (!readable) break;
        if (std::ftell(reader) != after) std::abort();
      }
    }
  }
  ::unlink(file1.c_str());
  ::unlink(file2.c_str());
  return 0;
}
