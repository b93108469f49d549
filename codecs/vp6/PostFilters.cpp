/*
 * Smooths block edges and ringing in decoded 8-bit planes, one pixel line at a time.
 * PostBuildLimitTable_C has to run first, because the edge and flat filters turn the step they
 * measure across an edge into a correction by looking it up in that table. The flat band filter
 * chooses a long low-pass or a short correction for each line, and adds the unevenness beside each
 * edge to record.activity. Deringing does not use the table: it weighs the four neighbours of each
 * pixel by how close their values are.
 */
#include "codecs/vp6/PostFilters.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "codecs/vp6/GlobalTables.h"

namespace vp6 {
namespace {

// Lookups use signed indexes around this entry. Steps between 8-bit pixels keep v within
// -1020..1020, so (v + 4) >> 3 runs from -127 to 128.
constexpr int kTableMiddle = 256;

// The edge filter on one line a b | c d, the pixels `step` apart.
void FilterEdgeLine(std::uint8_t* b, std::ptrdiff_t step, const std::int32_t* table) {
  const std::uint8_t* clamp = ClampTable();
  std::uint8_t* a = b - step;
  std::uint8_t* c = b + step;
  std::uint8_t* d = c + step;
  const int va = *a, vb = *b, vc = *c, vd = *d;
  // On a flat line the outer pixels take half the correction. For 100 100 | 108 108, v is 24 and
  // the index 3; with a limit of 4, f is 3 and the line becomes 101 103 | 105 107.
  const bool flat = std::abs(va - vb) <= 1 && std::abs(vc - vd) <= 1;
  const int v = 3 * (vc - vb) + (flat ? 0 : va - vd);
  const int f = table[(v + 4) >> 3];
  *b = clamp[vb + f];
  *c = clamp[vc - f];
  if (flat) {
    *a = clamp[va + (f >> 1)];
    *d = clamp[vd - (f >> 1)];
  }
}

struct EdgeMeasure {
  int before = 0;  // Sa
  int after = 0;   // Sb
};

// One line x0..x9 across an edge between x4 and x5: the measures, and the filtered x1..x8 (only
// x4 and x5 change on a line that is not flat). True when the line was flat.
bool FilterFlatLine(const int x[10], int out[10], int threshold, int flatLimit, const std::int32_t* table,
                    EdgeMeasure& m) {
  const std::uint8_t* clamp = ClampTable();
  m.before = 0;
  m.after = 0;
  for (int k = 1; k <= 4; ++k) m.before += std::abs(x[k] - x[k - 1]);
  for (int k = 5; k <= 8; ++k) m.after += std::abs(x[k] - x[k + 1]);
  std::copy(x, x + 10, out);
  if (m.before < threshold && m.after < threshold && std::abs(x[5] - x[4]) < flatLimit) {
    // s holds seven taps and the rounding 4; each output adds its own pixel as the eighth, so the
    // result is an average and needs no clamp. x0 and x9 are repeated where the window would leave
    // the line. Five pixels of 100 beside five of 108 give 100 101 102 103 | 105 106 107 108 for
    // x1..x8.
    int s = 3 * x[0] + x[1] + x[2] + x[3] + x[4] + 4;
    out[1] = (s + x[1]) >> 3;
    s += x[5] - x[0];
    out[2] = (s + x[2]) >> 3;
    s += x[6] - x[0];
    out[3] = (s + x[3]) >> 3;
    s += x[7] - x[0];
    out[4] = (s + x[4]) >> 3;
    s += x[8] - x[1];
    out[5] = (s + x[5]) >> 3;
    s += x[9] - x[2];
    out[6] = (s + x[6]) >> 3;
    s += x[9] - x[3];
    out[7] = (s + x[7]) >> 3;
    s += x[9] - x[4];
    out[8] = (s + x[8]) >> 3;
    return true;
  }
  const int v = x[3] - 3 * x[4] + 3 * x[5] - x[6];
  const int f = table[(v + 4) >> 3];
  out[4] = clamp[x[4] + f];
  out[5] = clamp[x[5] - f];
  return false;
}

// A line of ten pixels `step` apart starting at p.
void ReadLine(const std::uint8_t* p, std::ptrdiff_t step, int x[10]) {
  for (int k = 0; k < 10; ++k) x[k] = p[k * step];
}

// Writes x1..x8 of a filtered line.
void WriteLine(std::uint8_t* p, std::ptrdiff_t step, const int out[10]) {
  for (int k = 1; k <= 8; ++k) p[k * step] = static_cast<std::uint8_t>(out[k]);
}

// The weights are all computed before the first write, so even in place they come from the
// unfiltered block. One pixel beyond the block is read on each of its four sides.
template <bool Mild>
void Dering(const std::uint8_t* s, std::uint8_t* d, int stride, int q, const std::int32_t* weightLimits) {
  const int limit = weightLimits[q];
  const int negative = PostDeringNegativeWeights[q];
  int vertical[9][8], horizontal[8][9];
  for (int r = 0; r <= 8; ++r)
    for (int c = 0; c < 8; ++c)
      vertical[r][c] = DeringWeight(std::abs(s[r * stride + c] - s[(r - 1) * stride + c]), Mild, limit, negative);
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c <= 8; ++c)
      horizontal[r][c] = DeringWeight(std::abs(s[r * stride + c] - s[r * stride + c - 1]), Mild, limit, negative);
  for (int r = 0; r < 8; ++r) {
    const std::uint8_t* row = s + r * stride;
    std::uint8_t results[8];
    for (int c = 0; c < 8; ++c) {
      const int hl = horizontal[r][c], hr = horizontal[r][c + 1], vu = vertical[r][c], vd = vertical[r + 1][c];
      // The five weights add up to 128, so an even area keeps its value. Negative neighbour
      // weights can push the sum below 0 or above 255, hence the clamp.
      const int sum = 64 + hl * row[c - 1] + vu * row[c - stride] + vd * row[c + stride] + hr * row[c + 1] +
                      (128 - hl - hr - vu - vd) * row[c];
      const auto value = static_cast<std::uint8_t>(sum < 0 ? 0 : std::min(sum >> 7, 255));
      if (Mild)
        d[r * stride + c] = value;
      else
        results[c] = value;
    }
    // Held back until the row is done, so in place the left neighbour is still unfiltered. The row
    // above is already filtered in both forms.
    if (!Mild) std::memcpy(d + r * stride, results, 8);
  }
}

}  // namespace

int DeringWeight(int d, bool mild, int limit, int negative) {
  const int cap = std::min(3 * limit, mild ? 24 : 32);
  // With limit 10 in the strong form, d = 4 gives 38, cut to 30; d = 60 gives -18 and so 0; d =
  // 107 gives -65 and takes the negative weight.
  const int w = limit + 32 - (mild ? 2 * d : d);
  if (w < -64) return negative;
  if (w < 0) return 0;
  return std::min(w, cap);
}

const std::int32_t* PostBuildLimitTable_C(PostProcessRecord& record, int limit) {
  // The zeros are needed: steps of 2 * limit and more are looked up too, and must leave the edge
  // alone.
  std::memset(record.work, 0, sizeof(record.work));
  std::int32_t* t = record.work + kTableMiddle;
  // The correction rises to the limit and falls back to nothing: with limit 4, index 3 gives 3, 4
  // gives 4, 6 gives 2 and -6 gives -2.
  for (int x = -2 * limit + 1; x < 2 * limit; ++x) {
    const int a = std::abs(x);
    t[x] = a < limit ? x : (x < 0 ? -1 : 1) * (2 * limit - a);
  }
  record.deblockTable = t;
  return t;
}

void PostDeblockCols_C(const PostProcessRecord&, std::uint8_t* p, int stride, const std::int32_t* table) {
  for (int r = 0; r < 8; ++r) FilterEdgeLine(p + r * stride + 1, 1, table);
}

void PostDeblockRows_C(const PostProcessRecord&, std::uint8_t* p, int stride, const std::int32_t* table) {
  for (int c = 0; c < 8; ++c) FilterEdgeLine(p + c - stride, stride, table);
}

void PostFlatDeblockRows_C(PostProcessRecord& record, const std::uint8_t* source, std::uint8_t* destination,
                           int stride, int blocks, int firstIndex, const std::int32_t* flatLimits) {
  const int flatLimit = flatLimits[record.q];
  const int threshold = (3 * flatLimit) >> 2;
  const std::int32_t* table = record.deblockTable;
  std::int32_t* activity = record.activity.data();
  for (int i = 0; i < blocks; ++i) {
    const int j = firstIndex + i;
    EdgeMeasure m;
    int x[10], out[10];
    for (int c = 8 * i; c < 8 * i + 8; ++c) {
      ReadLine(source + c - 5 * stride, stride, x);
      FilterFlatLine(x, out, threshold, flatLimit, table, m);
      WriteLine(destination + c - 5 * stride, stride, out);
      // The block above gets the first measure and the block below the second. The sums only grow
      // here, and activity needs firstIndex + 2 * blocks entries.
      activity[j] += std::min(m.before, 255);
      activity[j + blocks] += std::min(m.after, 255);
    }
    if (i == 0) continue;
    // This line reaches five pixels into block i, so the top edge of block i has to be filtered
    // first. Rows -8..-5 are not written by the horizontal edges above and must already be in the
    // destination.
    for (int r = -8; r < 0; ++r) {
      std::uint8_t* line = destination + r * stride + 8 * i - 5;
      ReadLine(line, 1, x);
      FilterFlatLine(x, out, threshold, flatLimit, table, m);
      WriteLine(line, 1, out);
      activity[j - 1] += std::min(m.before, 255);
      activity[j] += std::min(m.after, 255);
    }
  }
}

void PostFlatDeblockLastBand(const PostProcessRecord& record, const std::uint8_t* source, std::uint8_t* destination,
                             int stride, int blocks, const std::int32_t* flatLimits) {
  const int flatLimit = flatLimits[record.q];
  // This threshold grows with the square of the limit: a limit of 16 gives 24 here but 12 in
  // PostFlatDeblockRows_C.
  const int threshold = (3 * flatLimit * flatLimit) >> 5;
  const std::int32_t* table = record.deblockTable;
  for (int k = 1; k < blocks; ++k) {
    for (int r = 0; r < 8; ++r) {
      int x[10], out[10];
      EdgeMeasure m;
      ReadLine(source + r * stride + 8 * k - 5, 1, x);
      FilterFlatLine(x, out, threshold, flatLimit, table, m);
      // Only columns 8k - 4 .. 8k + 3 are written, so the first and last four columns of the band
      // keep what the destination held.
      WriteLine(destination + r * stride + 8 * k - 5, 1, out);
    }
  }
}

void PostDeringStrong_C(const PostProcessRecord&, const std::uint8_t* source, std::uint8_t* destination, int stride,
                        int q, const std::int32_t* weightLimits) {
  Dering<false>(source, destination, stride, q, weightLimits);
}

void PostDeringMild_C(const PostProcessRecord&, const std::uint8_t* source, std::uint8_t* destination, int stride,
                      int q, const std::int32_t* weightLimits) {
  Dering<true>(source, destination, stride, q, weightLimits);
}

void CopyBlock8x8(const std::uint8_t* source, std::uint8_t* destination, int stride) {
  for (int r = 0; r < 8; ++r) std::memcpy(destination + r * stride, source + r * stride, 8);
}

}  // namespace vp6
