/*
 * Builds, adds up, averages, writes and reads the rows of the first-pass statistics, kept as a
 * text file with one header line and 14 columns per row. FirstPassRow makes a row from a frame's
 * figures, and AddRow followed by AverageRow reduces several rows to one. A reader must call
 * SkipStatisticsHeader before the first ReadStatisticsRow, as the header does not parse as a row.
 */
#include "codecs/vp6/StatisticsRow.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace vp6 {
namespace {

constexpr const char* kHeaderFormat = "%8s %8s %8s %8s %12s %12s %12s %12s %12s %12s %12s %12s %12s %12s \n";
constexpr const char* kRowFormat =
    "%8d %8d %8d %8d %12.04f %12.04f %12.04f %12.04f %12.04f %12.04f %12.04f %12.04f %12.04f %12.04f \n";
// Must match kRowFormat in column order. The trailing white space also consumes the line end and
// the next row's padding.
constexpr const char* kScanFormat = "%d %d %d %d %lg %lg %lg %lg %lg %lg %lg %lg %lg %lg \n";

// Adding, averaging and the finite check all loop over this list, so a new double field belongs
// here as well as in the formats and both argument lists.
constexpr double StatisticsRow::*kDoubleFields[] = {
    &StatisticsRow::bitsPerMacroblock, &StatisticsRow::squaredBitsPerMacroblock, &StatisticsRow::interError,
    &StatisticsRow::intraError,        &StatisticsRow::motion,                   &StatisticsRow::varX,
    &StatisticsRow::varY,              &StatisticsRow::percentMotion,            &StatisticsRow::percentNewMotion,
    &StatisticsRow::percentGolden};

// Used both for writing and for the comparison in SkipStatisticsHeader, so any change to the text
// makes existing files fail that check.
std::string HeaderLine() {
  char line[256];
  std::snprintf(line, sizeof line, kHeaderFormat, "", "#", "key", "golden", "bits/mb", "sq bits/mb", "Inter", "Intra",
                "Motion", "VarX", "VarY", "%Motion", "%NewMotion", "%Golden");
  return line;
}

}  // namespace

int TruncateStatistic(double value) {
  // NaN would pass through the clamp, and converting it to int is undefined; the limits of 1e9 fit
  // an int.
  if (std::isnan(value)) return 0;
  return static_cast<int>(std::clamp(value, -1e9, 1e9));
}

void AddRow(StatisticsRow& totals, const StatisticsRow& row) {
  for (auto field : kDoubleFields) totals.*field += row.*field;
  totals.key += row.key;
  totals.golden += row.golden;
  ++totals.count;
}

// Divides only the double fields: key and golden stay sums, and count is kept, so a second call
// would divide again.
void AverageRow(StatisticsRow& totals) {
  if (totals.count == 0) return;
  for (auto field : kDoubleFields) totals.*field /= totals.count;
}

StatisticsRow FirstPassRow(const FirstPassFrame& frame) {
  // At least 1, so a frame without macroblocks does not divide by zero.
  const double macroblocks = frame.macroblocks > 0 ? frame.macroblocks : 1;
  StatisticsRow row;
  row.frameNumber = frame.frameNumber;
  row.count = 1;
  row.key = frame.key ? 1 : 0;
  // A key frame counts as golden too.
  row.golden = frame.golden || frame.key ? 1 : 0;
  row.bitsPerMacroblock = frame.bits / macroblocks;
  row.squaredBitsPerMacroblock = row.bitsPerMacroblock * row.bitsPerMacroblock;
  row.interError = frame.interError / macroblocks;
  row.intraError = frame.intraError / macroblocks;
  row.motion = frame.motion;
  row.varX = frame.varX;
  row.varY = frame.varY;
  row.percentMotion = frame.percentMotion;
  row.percentNewMotion = frame.percentNewMotion;
  row.percentGolden = frame.percentGolden;
  return row;
}

bool WriteStatisticsHeader(std::FILE* file) { return std::fputs(HeaderLine().c_str(), file) >= 0; }

bool WriteStatisticsRow(std::FILE* file, const StatisticsRow& row) {
  return std::fprintf(file, kRowFormat, row.frameNumber, row.count, row.key, row.golden, row.bitsPerMacroblock,
                      row.squaredBitsPerMacroblock, row.interError, row.intraError, row.motion, row.varX, row.varY,
                      row.percentMotion, row.percentNewMotion, row.percentGolden) > 0;
}

bool ReadStatisticsRow(std::FILE* file, StatisticsRow& row) {
  // Parsed into a local, so the caller's row is unchanged when this fails.
  StatisticsRow read;
  if (std::fscanf(file, kScanFormat, &read.frameNumber, &read.count, &read.key, &read.golden, &read.bitsPerMacroblock,
                  &read.squaredBitsPerMacroblock, &read.interError, &read.intraError, &read.motion, &read.varX,
                  &read.varY, &read.percentMotion, &read.percentNewMotion, &read.percentGolden) != 14)
    return false;
  // The scan accepts text such as "nan" or "inf", which would spoil every sum it entered.
  for (auto field : kDoubleFields)
    if (!std::isfinite(read.*field)) return false;
  row = read;
  return true;
}

// Succeeds only on an exact match, line end included. A mismatch still consumes the line.
bool SkipStatisticsHeader(std::FILE* file) {
  std::string line;
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
    line.push_back(static_cast<char>(c));
    if (c == '\n') break;
    if (line.size() > 512) {  // longer than any header: skip the rest of the line unread
      while (c != EOF && c != '\n') c = std::fgetc(file);
      return false;
    }
  }
  return line == HeaderLine();
}

}  // namespace vp6
