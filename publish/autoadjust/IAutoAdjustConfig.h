#pragma once
// The engine's side of auto-adjust: the encoder's video bit rate and outgoing frame rate, and
// its display and file logs.
#include <cstdint>
#include <string>

#include "platform/com/Guid.h"
#include "platform/com/HResult.h"

namespace publish {

class IAutoAdjustConfig {
 public:
  virtual ~IAutoAdjustConfig() = default;
  // Each answers the encoder's result.
  virtual HRESULT SetVideoBitrate(int32_t stream, int32_t kbps) = 0;
  virtual HRESULT SetFrameRatePercent(int32_t stream, int32_t percent) = 0;
  // The last value set.
  virtual HRESULT GetVideoBitrate(int32_t stream, int32_t* kbps) = 0;
};

class IAutoAdjustSink {
 public:
  virtual ~IAutoAdjustSink() = default;
  virtual void DisplayLog(const std::u16string& text) = 0;
  virtual void FileLog(const std::u16string& text) = 0;
};

}  // namespace publish

LV_DECLARE_UUID(publish::IAutoAdjustConfig, "{3C4C44F2-D0DC-48EC-A1CF-0707C82D2104}");
