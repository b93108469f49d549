#pragma once
// The states of auto-adjust: what a congested and a clear send buffer mean in each.
#include <cstdint>

namespace publish {

class CAutoAdjust;

class CAutoAdjustState {
 public:
  virtual ~CAutoAdjustState() = default;
  // The buffer reached the maximum.
  virtual void OnCongested(CAutoAdjust& adjust, int32_t stream) = 0;
  // The buffer is empty, or an upgrade is under way.
  virtual void OnClear(CAutoAdjust& adjust, int32_t stream) = 0;
};

class CStateStart final : public CAutoAdjustState {
 public:
  static CStateStart& Instance();
  void OnCongested(CAutoAdjust& adjust, int32_t stream) override;
  void OnClear(CAutoAdjust&, int32_t) override {}
};

class CStateDegradeQuality final : public CAutoAdjustState {
 public:
  static CStateDegradeQuality& Instance();
  void OnCongested(CAutoAdjust& adjust, int32_t stream) override;
  void OnClear(CAutoAdjust& adjust, int32_t stream) override;
};

class CStateUpgradeQuailty final : public CAutoAdjustState {
 public:
  static CStateUpgradeQuailty& Instance();
  void OnCongested(CAutoAdjust& adjust, int32_t stream) override;
  void OnClear(CAutoAdjust& adjust, int32_t stream) override;
};

class CStateFrameDrop final : public CAutoAdjustState {
 public:
  static CStateFrameDrop& Instance();
  void OnCongested(CAutoAdjust& adjust, int32_t stream) override;
  void OnClear(CAutoAdjust& adjust, int32_t stream) override;
};

}  // namespace publish
