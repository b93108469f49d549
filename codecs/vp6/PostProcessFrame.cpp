/*
 * Filters a decoded frame into the frame kept in PostProcessState, leaving the decoded one
 * untouched. RunPostProcessing stores level and q in the record, which the passes then read. The
 * flat deblock clears the activity table and hands the filters an index into it, and the deringing
 * reads that table to choose a filter per block, so the deblock has to run first. Planes are
 * handled as Y, U, V in whole 8x8 blocks.
 */
#include "codecs/vp6/PostProcessFrame.h"

#include <algorithm>
#include <cstring>

namespace vp6 {
namespace {

constexpr int kBlock = 8;
// Activity thresholds of the deringing.
constexpr int kCopyActivity = 384;
constexpr int kStrongActivity = 6 * kCopyActivity;        // 2304
constexpr int kRepeatActivity = kStrongActivity * 5 / 4;  // 2880
constexpr int kNeighbourActivity = kStrongActivity * 5 / 2;  // 5760

// One stride serves both sides, so source and destination planes must share their layout.
void CopyRows(const std::uint8_t* source, std::uint8_t* destination, int stride, int rows, int width) {
  for (int r = 0; r < rows; ++r) std::memcpy(destination + r * stride, source + r * stride, width);
}

int LumaBlocks(const BorderedFrame& f) { return (f.width >> 3) * (f.height >> 3); }

// Without repeat, activity up to 384 copies the block, 385 to 2304 filters mildly, and 2305 or
// more filters strongly once. Repeated passes all read s, so they build on each other only when s
// and d are the same block.
void Dering(const PostprocSlots& slots, const PostProcessRecord& record, const std::uint8_t* s, std::uint8_t* d,
            int stride, int activity, bool repeat, int passes) {
  if (repeat) {
    for (int i = 0; i < passes; ++i) slots.PostDeringStrong(record, s, d, stride, record.q, PostDeringWeightLimits.data());
  } else if (activity > kStrongActivity) {
    slots.PostDeringStrong(record, s, d, stride, record.q, PostDeringWeightLimits.data());
  } else if (activity <= kCopyActivity) {
    CopyBlock8x8(s, d, stride);
  } else {
    slots.PostDeringMild(record, s, d, stride, record.q, PostDeringWeightLimits.data());
  }
}

}  // namespace

void PostDeblockFrame(const PostprocSlots& slots, PostProcessRecord& record, const BorderedFrame& source,
                      BorderedFrame& destination) {
  // Built once per frame and shared by the three planes; record.q must already lie in 0..63, as it
  // indexes the limits.
  const std::int32_t* table = slots.PostBuildLimitTable(record, PostDeblockLimits[record.q]);
  for (int p = 0; p < 3; ++p) {
    const int width = source.PlaneWidth(p), stride = source.stride[p];
    const int blocks = width / kBlock, bands = source.PlaneHeight(p) / kBlock;
    for (int band = 0; band < bands; ++band) {
      std::uint8_t* d = destination.At(p, band * kBlock, 0);
      // The band is copied first because the edge filters work in place on the destination.
      CopyRows(source.At(p, band * kBlock, 0), d, stride, kBlock, width);
      if (band > 0) slots.PostDeblockRows(record, d, stride, table);
      // Starting at 1 leaves the frame's left edge alone. For k = 1 the column call gets d + 6,
      // two pixels before the edge, and the row call gets d + 8; block 0's upper edge was done
      // above.
      for (int k = 1; k < blocks; ++k) {
        slots.PostDeblockCols(record, d + kBlock * k - 2, stride, table);
        if (band > 0) slots.PostDeblockRows(record, d + kBlock * k, stride, table);
      }
    }
  }
}

void PostFlatDeblockPlane(const PostprocSlots& slots, PostProcessRecord& record, const std::uint8_t* source,
                          std::uint8_t* destination, int stride, int firstIndex, int blocks, int bands) {
  // With no bands, the offset of the last band would be negative.
  if (bands <= 0) return;
  const int width = blocks * kBlock;
  CopyRows(source, destination, stride, 4, width);
  // Still firstIndex at i = 1, so each call gets the activity index of the band above its edge.
  int f = firstIndex;
  for (int i = 1; i < bands; ++i) {
    const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(i) * kBlock * stride;
    slots.PostFlatDeblockRows(record, source + row, destination + row, stride, blocks, f, PostFlatLimits());
    f += blocks;
  }
  // The last four rows have no band below them, so they are copied before the last-band filter
  // runs. With one band the loop is skipped and the two copies cover all eight rows.
  const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(bands - 1) * kBlock * stride;
  CopyRows(source + last + 4 * stride, destination + last + 4 * stride, stride, 4, width);
  PostFlatDeblockLastBand(record, source + last, destination + last, stride, blocks, PostFlatLimits());
}

void PostFlatDeblockFrame(const PostprocSlots& slots, PostProcessRecord& record, const BorderedFrame& source,
                          BorderedFrame& destination) {
  const int c = LumaBlocks(source);
  // For 176x144, c is 22 * 18 = 396, each chroma plane takes 99 entries, and the bases are 0, 396
  // and 495.
  record.activity.assign(static_cast<std::size_t>(c + 2 * (c >> 2)), 0);
  // The plain builder is called whatever set the slots hold, and its result is reached through the
  // record, not the return value.
  PostBuildLimitTable_C(record, PostDeblockLimits[record.q]);
  const int bases[3] = {0, c, c + (c >> 2)};
  for (int p = 0; p < 3; ++p)
    PostFlatDeblockPlane(slots, record, source.At(p, 0, 0), destination.At(p, 0, 0), source.stride[p], bases[p],
                         source.PlaneWidth(p) >> 3, source.PlaneHeight(p) >> 3);
}

void PostDeringFrame(const PostprocSlots& slots, PostProcessRecord& record, const BorderedFrame& source,
                     BorderedFrame& destination) {
  const int c = LumaBlocks(source);
  // Entries added here are 0, which makes Dering copy their blocks.
  if (record.activity.size() < static_cast<std::size_t>(c + 2 * (c >> 2)))
    record.activity.resize(static_cast<std::size_t>(c + 2 * (c >> 2)), 0);
  const std::int32_t* activity = record.activity.data();
  // Tests the requested level, not the reduced one: level 9 runs the filters of level 2 but still
  // counts as strong here.
  const bool strongLevel = record.level >= 6;
  int j = 0;
  for (int p = 0; p < 3; ++p) {
    const int stride = source.stride[p];
    const int columns = source.PlaneWidth(p) >> 3, rows = source.PlaneHeight(p) >> 3;
    // The index runs on from plane to plane, so it meets the deblock's bases when each chroma
    // plane has c >> 2 blocks.
    const int base = j;
    for (int r = 0; r < rows; ++r) {
      for (int col = 0; col < columns; ++col, ++j) {
        const int a = activity[j];
        bool repeat = false;
        int passes = 1;
        // A luma block at 3000 gets one strong pass, or three if a direct neighbour exceeds 5760;
        // neighbours outside the plane don't count. Chroma looks only at its own activity.
        if (p == 0 && strongLevel && a > kRepeatActivity) {
          repeat = true;
          auto busy = [&](int rr, int cc) {
            return rr >= 0 && rr < rows && cc >= 0 && cc < columns && activity[base + rr * columns + cc] > kNeighbourActivity;
          };
          if (busy(r, col - 1) || busy(r, col + 1) || busy(r + 1, col) || busy(r - 1, col)) passes = 3;
        } else if (p > 0 && strongLevel && a > kNeighbourActivity) {
          repeat = true;
          passes = 3;
        }
        Dering(slots, record, source.At(p, r * kBlock, col * kBlock), destination.At(p, r * kBlock, col * kBlock),
               stride, a, repeat, passes);
      }
    }
  }
}

const BorderedFrame& RunPostProcessing(const PostprocSlots& slots, PostProcessState& state, int level, int q,
                                       const BorderedFrame& decoded) {
  // Nothing is written here, so the caller gets its own frame back; otherwise the result belongs
  // to state and the next call overwrites it.
  if (level <= 1) return decoded;
  if (state.frame.width != decoded.width || state.frame.height != decoded.height)
    state.frame.Allocate(decoded.width, decoded.height, kFrameBorder);
  PostProcessRecord& record = state.record;
  record.level = level;
  // Keeps the index within the 64-entry limit tables.
  record.q = std::clamp(q, 0, 63);
  BorderedFrame& post = state.frame;
  const int run = level > 8 ? 2 : level;
  switch (run) {
    case 8:
      PostDeblockFrame(slots, record, decoded, post);
      break;
    case 4:
    case 7:
      PostFlatDeblockFrame(slots, record, decoded, post);
      break;
    default:  // 2, 3, 5, 6
      PostFlatDeblockFrame(slots, record, decoded, post);
      // The deringing takes post as its source, so the border must first be refilled from the
      // deblocked picture.
      ExtendBorders(post);
      PostDeringFrame(slots, record, post, post);
      break;
  }
  // Only luma gets noise, with the clamped quantizer index as its strength.
  if (run == 5 || run == 6 || run == 7)
    slots.PostAddNoise(record, post.At(0, 0, 0), post.width, post.height, post.stride[0], record.q);
  // Comes after the last filter call; the slot may be empty.
  if (const auto end = PredictionFilters().EndSimdSection) end();
  return post;
}

}  // namespace vp6
