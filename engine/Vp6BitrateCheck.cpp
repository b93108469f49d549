/*
 * Corrects the quantizer limits of a running VP6 encoder by feedback. Each effective round
 * collects targets and measured rates for the outputs, then reads, adjusts and writes back the
 * limits as one step under the caller's lock. The round counter and the warning flags last between
 * calls until Reset.
 */
#include "engine/Vp6BitrateCheck.h"

#include <algorithm>

#include "engine/MuxLookup.h"
#include "flvmuxlib/FlvMuxInterfaces.h"
#include "media/encoders/IVP62Pyrel8E2.h"
#include "platform/win32/WideFormat.h"

namespace VDCore {

namespace {

constexpr int kMaxOutputs = 10;
constexpr LONG kStep = 5;
constexpr LONG kHighestLimit = 63;

}  // namespace

void Vp6BitrateCheck::Reset() {
  m_bitrateCheckRounds = 0;
  m_bitrateWarningGiven.fill(false);
}

HRESULT Vp6BitrateCheck::AdjustVP6QuantizerLimits(IFilterGraph* graph, const CaptureSettings& config,
                                                  const SharedSizeFlags& sharedSize,
                                                  publish::IAutoAdjustConfig& targets, publish::IAutoAdjustSink& log,
                                                  ryxcommon::OS::CriticalSection& quantizerLock) {
  if (!graph) return E_FAIL;
  ++m_bitrateCheckRounds;
  // With key-frame index 4, four calls return here and the fifth does the work. The counter is
  // cleared before the lookups, so a failed round waits a full interval too.
  if (m_bitrateCheckRounds % (config.videoinfo.advanced.vp6.keyFrame + 1u) != 0) return S_OK;
  m_bitrateCheckRounds = 0;

  const int n = std::clamp(OutputCount(config), 0, kMaxOutputs);
  int32_t target[kMaxOutputs] = {};
  for (int i = 0; i < n; ++i) targets.GetVideoBitrate(i, &target[i]);

  ComPtr<IBaseFilter> filter;
  ComPtr<ryxds::IVP62Pyrel8E2> encoder;
  HRESULT hr = graph->FindFilterByName(u"VP62_PY8 Compressor", &filter.p());
  if (FAILED(hr)) return hr;
  hr = filter->QueryInterface(&encoder.p());
  if (FAILED(hr)) return hr;
  int32_t measured[kMaxOutputs] = {};
  for (int i = 0; i < n; ++i) {
    ComPtr<RyxFlvSDK::IFlvMuxStats> stats;
    hr = FindMuxPinInterface(graph, i, stats);
    if (FAILED(hr)) return hr;
    stats->GetVideoBitrate(&measured[i]);
  }

  ryxcommon::OS::Lock guard(&quantizerLock);
  LONG before[kMaxOutputs] = {};
  LONG limits[kMaxOutputs] = {};
  encoder->GetQualities(before);
  encoder->GetQualities(limits);
  for (int i = 0; i < n; ++i) {
    // A zero means there is no rate to compare, and a zero target would also be a divisor below.
    if (!sharedSize[i] || target[i] == 0 || measured[i] == 0) continue;
    // With a target of 800, a measured 1000 gives 1.25 and raises a limit of 55 to 60; 600 gives
    // 0.75 and lowers it to 50. From 0.8 to 1.2 nothing moves.
    const double factor = double(measured[i]) / target[i];
    if (factor > 1.2) {
      // Tested before the step: a limit of 61 is first raised to 63, and only a later round that
      // is still too high warns.
      if (limits[i] >= kHighestLimit && !m_bitrateWarningGiven[i]) {
        log.DisplayLog(FormatUtf16(u"Video bitrate warning: The bitrate for video stream %d is insufficient in "
                                   u"present scenario. Increasing the bitrate or reducing the size, might solve the "
                                   u"problem.",
                                   i + 1));
        m_bitrateWarningGiven[i] = true;
      }
      limits[i] += kStep;
    } else if (factor < 0.8) {
      limits[i] -= kStep;
    }
    limits[i] = std::clamp(limits[i], LONG{0}, kHighestLimit);
  }
  if (!std::equal(limits, limits + n, before)) encoder->SetQualities(n, limits);
  return S_OK;
}

}  // namespace VDCore
