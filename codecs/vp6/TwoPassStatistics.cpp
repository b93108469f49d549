/*
 * Carries frame statistics from a first encoding pass to a second. In pass 1 each row is written
 * as it comes while the totals build up in memory, and Finish averages them as the last write. In
 * pass 2 those averages give the starting quantizer and the bit, frame and error budgets. Both
 * openings call Close first, so one object can serve several passes in turn.
 */
#include "codecs/vp6/TwoPassStatistics.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace vp6 {
namespace {

// Statistics files never follow a symbolic link planted in their place.
std::FILE* OpenStatisticsFile(const std::string& path, bool write) {
  const int flags = write ? O_WRONLY | O_CREAT | O_TRUNC : O_RDONLY;
  const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, write ? "w" : "r");
  if (file == nullptr) ::close(fd);
  return file;
}

}  // namespace

std::string StatisticsPath(const std::string& path, int context) {
  return context == 0 ? path : path + "-" + std::to_string(context);
}

std::string TotalsPath(const std::string& statisticsPath) { return statisticsPath + ".sst"; }

int TwoPassStatistics::OpenForWriting(const std::string& file1, const std::string& file2) {
  Close();
  totals_ = {};
  file1_ = OpenStatisticsFile(file1, true);
  if (file1_ == nullptr) return kStatisticsNoWrite1;
  WriteStatisticsHeader(file1_);
  file2_ = OpenStatisticsFile(file2, true);
  if (file2_ == nullptr) {
    Close();
    return kStatisticsNoWrite2;
  }
  WriteStatisticsHeader(file2_);
  pass_ = 1;
  return kStatisticsOk;
}

int TwoPassStatistics::OpenForReading(const std::string& file1, const std::string& file2, const ClipRate& rate,
                                      int& floor, bool legacy) {
  Close();
  file1_ = OpenStatisticsFile(file1, false);
  if (file1_ == nullptr) return kStatisticsNoFile1;
  file2_ = OpenStatisticsFile(file2, false);
  if (file2_ == nullptr) {
    Close();
    return kStatisticsNoFile2;
  }
  pass_ = 2;
  // The single & runs both calls, so file 2 is moved past its header even when file 1 has none.
  const bool headers = SkipStatisticsHeader(file1_) & SkipStatisticsHeader(file2_);
  if (!ReadStatisticsRow(file2_, totals_)) return kStatisticsNoTotals;
  if (headers && !legacy) {
    readFiles_.push_back(file2);
    readFiles_.push_back(file1);
  }

  // x compares the bits a frame took with the bits the rate allows per frame. At x = 1 the
  // logarithm is 0, so 32 - 1.5 = 30.5 is truncated, or 63 - 37.5 = 25.5 for legacy. The max calls
  // keep zero out of the division and the logarithm.
  const double x = rate.macroblocks * totals_.bitsPerMacroblock * rate.frameRate / std::max(rate.bitsPerSecond, 1.0);
  const double logX = std::log(std::max(x, 1e-9));
  int q = legacy ? TruncateStatistic(63 - (logX / std::log(1.05) + 37.5)) : TruncateStatistic(32 - (logX / std::log(1.04) + 1.5));
  // The upper limits come last and win over a high floor: a floor of 60 ends at 50 or less outside
  // legacy.
  q = std::max(q, floor);
  q = std::min(q, rate.highestIndex);
  if (!legacy) q = std::min(q, 50);
  configuredFloor = floor;
  floor = q;
  initialEstimate = q;
  totalBitsLeft = totals_.count * rate.bitsPerSecond / rate.frameRate;
  framesLeft = totals_.count;
  remainingInterError = totals_.count * totals_.interError;
  sectionFramesLeft = 0;
  return kStatisticsOk;
}

void TwoPassStatistics::RecordFrame(const StatisticsRow& row) {
  if (pass_ != 1 || file1_ == nullptr) return;
  AddRow(totals_, row);
  WriteStatisticsRow(file1_, row);
}

void TwoPassStatistics::Finish() {
  if (pass_ == 1 && file2_ != nullptr) {
    AverageRow(totals_);
    // With no frames counted no row is written, and a later OpenForReading finds no totals.
    if (totals_.count > 0) WriteStatisticsRow(file2_, totals_);
  }
  Close();
}

void TwoPassStatistics::Close() {
  if (file1_ != nullptr) std::fclose(file1_);
  if (file2_ != nullptr) std::fclose(file2_);
  file1_ = file2_ = nullptr;
  pass_ = 0;
}

void DeleteStatisticsFiles(const std::vector<std::string>& files) {
  for (const std::string& file : files) ::unlink(file.c_str());
}

}  // namespace vp6
