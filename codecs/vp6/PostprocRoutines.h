#pragma once
// The eight post-processing routine slots, filled at codec load with the set the processor allows
// (SSE2, else MMX with MMX or SSE, else plain).

#include "codecs/vp6/PostFilters.h"
#include "codecs/vp6/PostNoise.h"
#include "codecs/vp6/RoutineDispatch.h"

namespace vp6 {

struct PostprocSlots {
  PostBuildLimitTableFn PostBuildLimitTable = nullptr;
  PostDeblockEdgeFn PostDeblockCols = nullptr;
  PostDeblockEdgeFn PostDeblockRows = nullptr;
  PostFlatDeblockRowsFn PostFlatDeblockRows = nullptr;
  PostDeringFn PostDeringMild = nullptr;
  PostDeringFn PostDeringStrong = nullptr;
  PostLevelClampFn PostLevelClamp = nullptr;
  PostAddNoiseFn PostAddNoise = nullptr;
};

// The members of one set (tests compare the sets).
PostprocSlots PostprocSet(RoutineSet set);
// Empty (null) until the selection has run.
const PostprocSlots& PostprocRoutines();
void SelectPostprocRoutines();
void SelectPostprocRoutines(const ryxds::CpuFeatureFlags& features);

}  // namespace vp6
