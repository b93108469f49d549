// The auto-adjust worker's host: the worker started and restarted with the settings, and what it
// changes in the running encoder (the first stream's bit rate, with the VP6 quantizer limit that
// suits it; the outgoing frame rate; the bit-rate read-back).
#include "engine/VendaroCore.h"
#include "platform/win32/WideFormat.h"
#include "profile/ProfileCodes.h"

namespace VDCore {

namespace {

// Carries rate changes to the encoder of the running graph. Each call looks the encoder filter up
// by name according to the configured codec, so no encoder pointer is kept between calls. For VP6
// a new bit rate travels with a quantizer limit computed from the bits each pixel gets. The worker
// is handed the settings when it starts, so changed settings reach it through a stop and a new
// start.
constexpr LONG kHighestQuantizer = 63;

// The quantizer limit for a bit rate spread over the first output's pictures, moved by the
// profile's VP6 quality index.
LONG QuantizerLimit(uint32_t kbps, const VideoInfo& video) {
  const OutputStream first = video.outputs.empty() ? OutputStream{} : video.outputs.front();
  // At 1000 kbps, 25 pictures a second and 640x480 this is 1000000 / 25 / 307200, about 0.13,
  // which picks 45. The fewer bits a pixel gets, the higher the limit.
  const double bitsPerPixel = kbps * 1000.0 / video.frameRate / first.width / first.height;
  const LONG base = bitsPerPixel < 0.03   ? 62
                    : bitsPerPixel < 0.07 ? 58
                    : bitsPerPixel < 0.12 ? 55
                    : bitsPerPixel < 0.2  ? 45
                                          : 32;
  LONG limit = base;
  // Index 2 and unlisted values keep the base. From a base of 45, index 0 gives 25, index 1 gives
  // 35 and index 3 gives 55.
  switch (video.advanced.vp6.quality) {
    case 0: limit = base - 20; break;
    case 1: limit = base - 10; break;
    case 3: limit = base + 10; break;
    case 4: limit = kHighestQuantizer; break;
    default: break;
  }
  // A base of 58 moved up by 10 would be 68, hence the cap. The lowest result is 32 - 20 = 12, so
  // no lower bound is needed.
  return std::min(limit, kHighestQuantizer);
}

}  // namespace

HRESULT VendaroCore::FindVP6Encoder(ComPtr<ryxds::IVP62Pyrel8E2>& encoder) {
  ComPtr<IBaseFilter> filter;
  if (!m_pGraphBuilder || FAILED(m_pGraphBuilder->FindFilterByName(u"VP62_PY8 Compressor", &filter.p()))) {
    return E_FAIL;
  }
  return filter->QueryInterface(&encoder.p());
}

HRESULT VendaroCore::FindH264Encoder(ComPtr<ryxds::IH264Compressor>& encoder) {
  ComPtr<IBaseFilter> filter;
  if (!m_pGraphBuilder || FAILED(m_pGraphBuilder->FindFilterByName(u"H264 Compressor", &filter.p()))) {
    return E_FAIL;
  }
  return filter->QueryInterface(&encoder.p());
}

// Every change is reported only once the encoder took it, and answers the encoder's result.
HRESULT VendaroCore::SetVideoBitrate(int32_t, int32_t kbps) {
  HRESULT hr = S_OK;
  if (m_Config.videoinfo.videoCodec == kVideoFormatH264) {
    ComPtr<ryxds::IH264Compressor> encoder;
    hr = FindH264Encoder(encoder);
    if (SUCCEEDED(hr)) hr = encoder->set_RuntimeBitRate(0, &kbps, 1);
  } else {
    ComPtr<ryxds::IVP62Pyrel8E2> encoder;
    hr = FindVP6Encoder(encoder);
    if (FAILED(hr)) return hr;
    const LONG limit = QuantizerLimit(static_cast<uint32_t>(kbps), m_Config.videoinfo);
    // AdjustVP6QuantizerLimits is handed the same lock, which is held here across both calls. The
    // limit goes first: if the encoder refuses it, the rate is not touched.
    ryxcommon::OS::Lock guard(&m_quantizerLock);
    hr = encoder->SetQualities(1, &limit);
    if (SUCCEEDED(hr)) hr = encoder->ChangeBitrate(0, kbps, 1);
  }
  if (SUCCEEDED(hr)) DisplayLog(FormatUtf16(u"Auto Adjust : Video bitrate set to %d Kbps", kbps));
  return hr;
}

HRESULT VendaroCore::SetFrameRatePercent(int32_t, int32_t percent) {
  // The cast turns a negative percent into a huge number, so this one test refuses -1 as well as
  // 101.
  if (static_cast<uint32_t>(percent) > 100) return E_FAIL;
  // Values from 0 to 49 become 50, and the log shows the raised value.
  percent = std::max(percent, 50);
  HRESULT hr = S_OK;
  if (m_Config.videoinfo.videoCodec == kVideoFormatVP6) {
    ComPtr<ryxds::IVP62Pyrel8E2> encoder;
    hr = FindVP6Encoder(encoder);
    if (SUCCEEDED(hr)) hr = encoder->SetOutgoingFpsPercent(0, percent);
  } else if (m_Config.videoinfo.videoCodec == kVideoFormatH264) {
    ComPtr<ryxds::IH264Compressor> encoder;
    hr = FindH264Encoder(encoder);
    if (SUCCEEDED(hr)) hr = encoder->set_OutgoingFrameRatePercent(0, percent);
  } else {
    return S_OK;
  }
  if (SUCCEEDED(hr)) {
    DisplayLog(FormatUtf16(u"Auto Adjust : Output frame rate set to %d percent of input frame rate.", percent));
  }
  return hr;
}

HRESULT VendaroCore::GetVideoBitrate(int32_t stream, int32_t* kbps) {
  LONG rate = 0;
  HRESULT hr = S_OK;
  if (m_Config.videoinfo.videoCodec == kVideoFormatVP6) {
    ComPtr<ryxds::IVP62Pyrel8E2> encoder;
    hr = FindVP6Encoder(encoder);
    if (SUCCEEDED(hr)) hr = encoder->GetBitrate(stream, &rate);
  } else if (m_Config.videoinfo.videoCodec == kVideoFormatH264) {
    ComPtr<ryxds::IH264Compressor> encoder;
    hr = FindH264Encoder(encoder);
    if (SUCCEEDED(hr)) hr = encoder->get_TargetBitRate(0, &rate);
  } else {
    return S_OK;
  }
  // The caller's value is written only after the encoder answered; on a failure or with another
  // codec it stays as it was.
  if (SUCCEEDED(hr)) *kbps = rate;
  return hr;
}

void VendaroCore::StartAutoAdjust() {
  m_autoAdjust.Start(&m_OutputManager, this, this, Settings());
}

void VendaroCore::ApplyAutoAdjustSettings() {
  // The output manager's switch goes off before the worker stops and on before it starts again. If
  // the new settings disable the adjustment, both stay off.
  if (m_autoAdjust.Running()) {
    m_OutputManager.SetAutoAdjust(false);
    m_autoAdjust.Stop();
  }
  if (m_Config.videoinfo.autoAdjust.enabled) {
    m_OutputManager.SetAutoAdjust(true);
    StartAutoAdjust();
  }
}

}  // namespace VDCore
