#pragma once
// Checks the video settings against the codec's limits and gives the session's VP6 or H.264
// encoder filter the settings of every output stream in one pass.
#include <array>
#include <cstdint>
#include <vector>

#include "media/framework/CaptureSettings.h"
#include "platform/dshow/FilterInterfaces.h"

namespace VDCore {

class VendaroCore;

// Per-stream flags: the stream has the size of at least one other stream.
using SharedSizeFlags = std::array<BYTE, 10>;

// The six per-stream lists of the H.264 encoder filter.
struct H264StreamLists {
  std::vector<LONG> bitrates;
  std::vector<LONG> sizes;  // width, height per stream
  std::vector<LONG> profiles;
  std::vector<LONG> levels;  // level times ten; 1b is 16
  std::vector<double> frameRates;
  std::vector<LONG> keyFrameIntervals;  // frames
};
H264StreamLists MakeH264StreamLists(const CaptureSettings& config);

// The H.264 level times ten, rounded half down: 3.1 gives 31, 1b (1.6) gives 16.
LONG H264LevelTimesTen(float level);

// The VP6 encoder's values from the advanced settings' indexes.
LONG Vp6BufferWindow(int windowIndex);
LONG Vp6Speed(int cpuUsageIndex);
LONG Vp6NoiseSensitivity(int noiseIndex);
// The quantizer limit (0 to 63) from the bits per pixel and the quality index.
LONG Vp6QuantizerLimit(double kbps, double frameRate, int width, int height, int qualityIndex);

class VideoEncoderSetup {
 public:
  VideoEncoderSetup(VendaroCore& core, IFilterGraph* graph, const CaptureSettings& config);

  // 0, or E_FAIL after the error report (none for an unknown codec or a missing level).
  HRESULT CheckVideoEncoderSettings();
  // 0, a failure of the check, or -101 when the codec's filter or its interface is missing.
  HRESULT ChangeVideoSettings(SharedSizeFlags& sharedSize);

 private:
  HRESULT CheckH264();
  HRESULT CheckVp6();
  HRESULT ConfigureH264();
  HRESULT ConfigureVp6(SharedSizeFlags& sharedSize);

  VendaroCore& m_core;
  IFilterGraph* const m_graph;
  const CaptureSettings& m_Config;
  const std::vector<OutputStream> m_streams;  // at most 10
};

}  // namespace VDCore
