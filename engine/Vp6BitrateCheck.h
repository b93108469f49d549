#pragma once
// Keeps the VP6 streams near their target bit rates: once per key-frame interval it compares
// what each multiplexer received in the last second with the stream's target and moves the
// encoder's quantizer limit by 5 (warning once per stream when the limit is already at the top).
// Only streams that share their size with another stream are steered.
#include <array>
#include <cstdint>

#include "engine/VideoEncoderSetup.h"
#include "media/framework/CaptureSettings.h"
#include "media/framework/SyncObject.h"
#include "platform/dshow/GraphInterfaces.h"
#include "publish/autoadjust/IAutoAdjustConfig.h"

namespace VDCore {

class Vp6BitrateCheck {
 public:
  // A new session: the call count and the warnings start again.
  void Reset();
  // One monitoring round's call. The limits are read and written under quantizerLock, which the
  // auto-adjust worker's bit-rate changes also take, so neither change is lost. 0, E_FAIL without
  // a graph, or the failure of a multiplexer lookup.
  HRESULT AdjustVP6QuantizerLimits(IFilterGraph* graph, const CaptureSettings& config,
                                   const SharedSizeFlags& sharedSize, publish::IAutoAdjustConfig& targets,
                                   publish::IAutoAdjustSink& log, ryxcommon::OS::CriticalSection& quantizerLock);

 private:
  uint32_t m_bitrateCheckRounds = 0;
  std::array<bool, 10> m_bitrateWarningGiven{};
};

}  // namespace VDCore
