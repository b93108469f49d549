#pragma once
// The block filters of the decoder's post-processing: the deblock table, the edge filters across
// block edges, the band filter of the flat-area deblock that also measures block activity, the two
// deringing strengths and the block copy. The plain members are the reference; the SIMD members
// give the same bytes, except the mild deringing in place (the plain member sees its own output
// on the left, the SIMD members the pixels as the row stood).

#include <cstdint>

#include "codecs/vp6/PostProcessRecord.h"

namespace vp6 {

// Builds the edge table (or the SIMD set's limit vectors) for a limit of at most 15 in the
// record's work area; stores and returns what the edge filters take.
using PostBuildLimitTableFn = const std::int32_t* (*)(PostProcessRecord& record, int limit);
// Cols: p two pixels left of a vertical edge in its first row, 8 rows. Rows: p the first pixel
// below a horizontal edge, 8 columns. In place.
using PostDeblockEdgeFn = void (*)(const PostProcessRecord& record, std::uint8_t* p, int stride,
                                   const std::int32_t* table);
// The horizontal edges at the top of a band (source to destination) and the vertical edges of
// the band above (in place in the destination); adds to the activity of the blocks it touches.
using PostFlatDeblockRowsFn = void (*)(PostProcessRecord& record, const std::uint8_t* source, std::uint8_t* destination,
                                       int stride, int blocks, int firstIndex, const std::int32_t* flatLimits);
using PostDeringFn = void (*)(const PostProcessRecord& record, const std::uint8_t* source, std::uint8_t* destination,
                              int stride, int q, const std::int32_t* weightLimits);

const std::int32_t* PostBuildLimitTable_C(PostProcessRecord& record, int limit);
void PostDeblockCols_C(const PostProcessRecord& record, std::uint8_t* p, int stride, const std::int32_t* table);
void PostDeblockRows_C(const PostProcessRecord& record, std::uint8_t* p, int stride, const std::int32_t* table);
void PostFlatDeblockRows_C(PostProcessRecord& record, const std::uint8_t* source, std::uint8_t* destination,
                           int stride, int blocks, int firstIndex, const std::int32_t* flatLimits);
void PostDeringStrong_C(const PostProcessRecord& record, const std::uint8_t* source, std::uint8_t* destination,
                        int stride, int q, const std::int32_t* weightLimits);
void PostDeringMild_C(const PostProcessRecord& record, const std::uint8_t* source, std::uint8_t* destination,
                      int stride, int q, const std::int32_t* weightLimits);

const std::int32_t* PostBuildLimitTable_SIMD(PostProcessRecord& record, int limit);
void PostDeblockCols_MMX(const PostProcessRecord& record, std::uint8_t* p, int stride, const std::int32_t* limits);
void PostDeblockRows_MMX(const PostProcessRecord& record, std::uint8_t* p, int stride, const std::int32_t* limits);
void PostFlatDeblockRows_MMX(PostProcessRecord& record, const std::uint8_t* source, std::uint8_t* destination,
                             int stride, int blocks, int firstIndex, const std::int32_t* flatLimits);
void PostDeringStrong_MMX(const PostProcessRecord& record, const std::uint8_t* source, std::uint8_t* destination,
                          int stride, int q, const std::int32_t* weightLimits);
void PostDeringStrong_SSE2(const PostProcessRecord& record, const std::uint8_t* source, std::uint8_t* destination,
                           int stride, int q, const std::int32_t* weightLimits);
void PostDeringMild_MMX(const PostProcessRecord& record, const std::uint8_t* source, std::uint8_t* destination,
                        int stride, int q, const std::int32_t* weightLimits);
void PostDeringMild_SSE2(const PostProcessRecord& record, const std::uint8_t* source, std::uint8_t* destination,
                         int stride, int q, const std::int32_t* weightLimits);

// The last band of a plane: its vertical edges at columns 8 .. 8 (blocks - 1), read from the
// source band and written to the destination band; no activity.
void PostFlatDeblockLastBand(const PostProcessRecord& record, const std::uint8_t* source, std::uint8_t* destination,
                             int stride, int blocks, const std::int32_t* flatLimits);
void CopyBlock8x8(const std::uint8_t* source, std::uint8_t* destination, int stride);

// The deringing weight of a pixel pair at distance d.
int DeringWeight(int d, bool mild, int limit, int negative);

}  // namespace vp6
