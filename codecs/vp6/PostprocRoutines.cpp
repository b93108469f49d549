/*
 * Keeps the active post-processing routines in one global slot set. A selection maps the processor
 * features to a set and replaces all slots at once, so it has to run before any filter is called.
 */
#include "codecs/vp6/PostprocRoutines.h"

namespace vp6 {
namespace {

PostprocSlots g_postproc;

}  // namespace

PostprocSlots PostprocSet(RoutineSet set) {
  switch (set) {
    case RoutineSet::Sse2:
      // The order must follow the members of PostprocSlots: Cols and Rows share a type, as do Mild
      // and Strong, so a swap would still compile.
      return {PostBuildLimitTable_SIMD, PostDeblockCols_MMX, PostDeblockRows_MMX, PostFlatDeblockRows_MMX,
              PostDeringMild_SSE2,      PostDeringStrong_SSE2, PostLevelClamp_SSE2, PostAddNoise_SSE2};
    case RoutineSet::Mmx:
    case RoutineSet::Sse:
      return {PostBuildLimitTable_SIMD, PostDeblockCols_MMX, PostDeblockRows_MMX, PostFlatDeblockRows_MMX,
              PostDeringMild_MMX,       PostDeringStrong_MMX, PostLevelClamp_MMX,  PostAddNoise_MMX};
    default:
      return {PostBuildLimitTable_C, PostDeblockCols_C, PostDeblockRows_C, PostFlatDeblockRows_C,
              PostDeringMild_C,      PostDeringStrong_C, PostLevelClamp_C,  PostAddNoise_C};
  }
}

const PostprocSlots& PostprocRoutines() { return g_postproc; }

void SelectPostprocRoutines() { SelectPostprocRoutines(ProcessorFeatures()); }

void SelectPostprocRoutines(const ryxds::CpuFeatureFlags& features) { g_postproc = PostprocSet(ChooseCommonSet(features)); }

}  // namespace vp6
