/*
 * Chooses which step of CAutoAdjust answers a congested or clear buffer, and which state follows
 * from its result. The states hold no data: rates, timers and the current state live in the
 * CAutoAdjust passed in, so one instance of each serves every encoder and its address identifies
 * the state.
 */
#include "publish/autoadjust/CAutoAdjustState.h"

#include "publish/autoadjust/CAutoAdjust.h"

namespace publish {

namespace {

void ToFrameDrop(CAutoAdjust& adjust, int32_t stream) {
  adjust.SetState(CStateFrameDrop::Instance(), CAutoAdjust::kOneSecond);
  // Handled at once, so the drop command goes out in the same evaluation.
  CStateFrameDrop::Instance().OnCongested(adjust, stream);
}

}  // namespace

CStateStart& CStateStart::Instance() {
  static CStateStart state;
  return state;
}

CStateDegradeQuality& CStateDegradeQuality::Instance() {
  static CStateDegradeQuality state;
  return state;
}

CStateUpgradeQuailty& CStateUpgradeQuailty::Instance() {
  static CStateUpgradeQuailty state;
  return state;
}

CStateFrameDrop& CStateFrameDrop::Instance() {
  static CStateFrameDrop state;
  return state;
}

void CStateStart::OnCongested(CAutoAdjust& adjust, int32_t stream) {
  if (!adjust.degradeQuality()) return ToFrameDrop(adjust, stream);
  // Set before the step, so the interval DegradeStep works out is kept.
  adjust.SetState(CStateDegradeQuality::Instance(), CAutoAdjust::kFiveSeconds);
  CStateDegradeQuality::Instance().OnCongested(adjust, stream);
}

void CStateDegradeQuality::OnCongested(CAutoAdjust& adjust, int32_t stream) {
  if (!adjust.DegradeStep(stream)) ToFrameDrop(adjust, stream);
}

void CStateDegradeQuality::OnClear(CAutoAdjust& adjust, int32_t stream) {
  if (adjust.UpgradeStep(stream))
    adjust.SetState(CStateUpgradeQuailty::Instance(), CAutoAdjust::kFiveSeconds);
  else
    adjust.SetState(CStateStart::Instance(), CAutoAdjust::kOneSecond);
}

void CStateUpgradeQuailty::OnCongested(CAutoAdjust& adjust, int32_t stream) {
  // Here the step comes first, so for codecs 1 and 2 five seconds replace its interval.
  if (adjust.DegradeStep(stream))
    adjust.SetState(CStateDegradeQuality::Instance(), CAutoAdjust::kFiveSeconds);
  else
    ToFrameDrop(adjust, stream);
}

void CStateUpgradeQuailty::OnClear(CAutoAdjust& adjust, int32_t stream) {
  if (!adjust.UpgradeStep(stream)) adjust.SetState(CStateStart::Instance(), CAutoAdjust::kOneSecond);
}

void CStateFrameDrop::OnCongested(CAutoAdjust& adjust, int32_t stream) { adjust.FrameDropControl(stream); }

void CStateFrameDrop::OnClear(CAutoAdjust& adjust, int32_t stream) {
  // Must precede the state change, as no other state ends dropping.
  adjust.StopDropping(stream);
  adjust.LeaveFrameDrop();
}

}  // namespace publish
