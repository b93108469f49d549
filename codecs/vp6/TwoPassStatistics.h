#pragma once
// The statistics files of one stream context: file 1 with a row per frame and file 2 (".sst")
// with the averaged totals, and the second pass's running figures.
//
// Each context has its own pair: the first context uses the configured path, context i > 0 the
// path with "-<i>" appended (file 2 adds ".sst" after that), so several contexts never share a file.

#include <cstdio>
#include <string>
#include <vector>

#include "codecs/vp6/StatisticsRow.h"

namespace vp6 {

// Results of the opening.
inline constexpr int kStatisticsOk = 0;
inline constexpr int kStatisticsNoFile1 = -1;     // pass 2: file 1 cannot be read
inline constexpr int kStatisticsNoFile2 = -2;     // pass 2: file 2 cannot be read
inline constexpr int kStatisticsNoWrite1 = -3;    // pass 1: file 1 cannot be written
inline constexpr int kStatisticsNoWrite2 = -4;    // pass 1: file 2 cannot be written
inline constexpr int kStatisticsNoTotals = -99;  // pass 2: file 2 holds no totals row

std::string StatisticsPath(const std::string& path, int context);
std::string TotalsPath(const std::string& statisticsPath);

// What the initial quantizer estimate of the second pass needs.
struct ClipRate {
  int macroblocks = 1;
  double frameRate = 30;
  double bitsPerSecond = 0;
  int configuredFloor = 0;  // 63 - Quality
  int highestIndex = 63;
};

class TwoPassStatistics {
 public:
  TwoPassStatistics() = default;
  TwoPassStatistics(const TwoPassStatistics&) = delete;
  TwoPassStatistics& operator=(const TwoPassStatistics&) = delete;
  ~TwoPassStatistics() { Close(); }

  // Pass 1: clears the totals, creates both files with their header lines.
  int OpenForWriting(const std::string& file1, const std::string& file2);
  // Pass 2: opens both files, skips their headers and reads the totals; the initial estimate sets
  // `floor`. Legacy (control 258) uses its own estimate of the quantizer.
  int OpenForReading(const std::string& file1, const std::string& file2, const ClipRate& rate, int& floor,
                     bool legacy = false);

  // First pass, after each frame: the row goes into the totals and file 1.
  void RecordFrame(const StatisticsRow& row);
  // Averages the totals, writes them into file 2 when they counted frames, closes both files.
  void Finish();
  void Close();

  // The files this context opened for reading whose headers were statistics headers and that gave
  // a totals row: the only ones the instance may delete. The legacy files are never deleted: the
  // close removes the configured pair only.
  const std::vector<std::string>& ReadStatisticsFiles() const { return readFiles_; }

  bool Reading() const { return file1_ != nullptr && pass_ == 2; }
  std::FILE* File1() const { return file1_; }
  const StatisticsRow& Totals() const { return totals_; }

  // Second-pass running figures.
  double totalBitsLeft = 0;
  double framesLeft = 0;
  double remainingInterError = 0;
  int initialEstimate = 0;
  int configuredFloor = 0;
  int sectionFramesLeft = 0;
  bool cutAtMaximum = false;
  bool previousCutAtMaximum = false;
  int keyBoost = 0;

 private:
  std::FILE* file1_ = nullptr;
  std::FILE* file2_ = nullptr;
  int pass_ = 0;
  StatisticsRow totals_;
  std::vector<std::string> readFiles_;
};

// Deletes the files in order (ReadStatisticsFiles lists file 2 before file 1).
void DeleteStatisticsFiles(const std::vector<std::string>& files);

}  // namespace vp6
