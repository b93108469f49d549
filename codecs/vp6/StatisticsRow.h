#pragma once
// One row of the first-pass statistics: a frame's key and golden flags, its size and prediction
// errors per macroblock and its motion figures; the same record holds the totals of a clip.

#include <cstdio>

namespace vp6 {

struct StatisticsRow {
  int frameNumber = 0;
  int count = 0;  // 1 for a frame; the frames added into totals
  int key = 0;
  int golden = 0;
  double bitsPerMacroblock = 0;
  double squaredBitsPerMacroblock = 0;
  double interError = 0;  // per macroblock
  double intraError = 0;
  double motion = 0;  // average vector size
  double varX = 0;
  double varY = 0;
  double percentMotion = 0;
  double percentNewMotion = 0;
  double percentGolden = 0;
};

// Adds every double field, the key and golden columns and one to the count (not the frame number).
void AddRow(StatisticsRow& totals, const StatisticsRow& row);
// Divides every double field by the count (nothing when it is 0).
void AverageRow(StatisticsRow& totals);

// The fields of a first-pass frame row; M is the coded picture's macroblock count.
struct FirstPassFrame {
  int frameNumber = 0;
  bool key = false;
  bool golden = false;
  double bits = 0;
  int macroblocks = 1;
  double interError = 0;  // of the whole frame
  double intraError = 0;
  double motion = 0;
  double varX = 0;
  double varY = 0;
  double percentMotion = 0;
  double percentNewMotion = 0;
  double percentGolden = 0;
};
StatisticsRow FirstPassRow(const FirstPassFrame& frame);

// A figure computed from file values as an int: NaN gives 0, the rest is held to +-1e9.
int TruncateStatistic(double value);

// The file formats: the header line and one row per line. Write functions return false on an
// output error; ReadStatisticsRow is false when the row does not scan completely or holds a value
// that is not finite (a damaged file).
bool WriteStatisticsHeader(std::FILE* file);
bool WriteStatisticsRow(std::FILE* file, const StatisticsRow& row);
bool ReadStatisticsRow(std::FILE* file, StatisticsRow& row);
// Reads up to and including the next line end; true when that line is the header line.
bool SkipStatisticsHeader(std::FILE* file);

}  // namespace vp6
