#pragma once
// The engine's side of auto-adjust: the encoder's video bit rate and outgoing frame rate, and
// its display and file logs.
#include <cstdint>
#include <string>

namespace publish {

class IAutoAdjustConfig {
 public:
  virtual ~IAutoAdjustConfig() = default;
  virtual void SetVideoBitrate(int32_t stream, int32_t kbps) = 0;
  virtual void SetFrameRatePercent(int32_t stream, int32_t percent) = 0;
  // The last value set.
  virtual void GetVideoBitrate(int32_t stream, int32_t* kbps) = 0;
};

class IAutoAdjustSink {
 public:
  virtual ~IAutoAdjustSink() = default;
  virtual void DisplayLog(const std::u16string& text) = 0;
  virtual void FileLog(const std::u16string& text) = 0;
};

}  // namespace publish
