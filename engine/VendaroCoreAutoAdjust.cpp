// What the auto-adjust worker changes in the running encoder: the first stream's bit rate (with
// the VP6 quantizer limit that suits it), the outgoing frame rate, and the bit-rate read-back;
// and the quantizer limit rule itself.
#include "engine/VendaroCore.h"
#include "platform/win32/WideFormat.h"

namespace VDCore {

namespace {

constexpr int32_t kCodecVP6 = 1;
constexpr LONG kHighestQuantizer = 63;

// The quantizer limit for a bit rate spread over the first output's pictures, moved by the
// profile's VP6 quality index.
LONG QuantizerLimit(uint32_t kbps, const VideoInfo& video) {
  const OutputStream first = video.outputs.empty() ? OutputStream{} : video.outputs.front();
  const double bitsPerPixel = kbps * 1000.0 / video.frameRate / first.width / first.height;
  const LONG base = bitsPerPixel < 0.03   ? 62
                    : bitsPerPixel < 0.07 ? 58
                    : bitsPerPixel < 0.12 ? 55
                    : bitsPerPixel < 0.2  ? 45
                                          : 32;
  LONG limit = base;
  switch (video.advanced.vp6.quality) {
    case 0: limit = base - 20; break;
    case 1: limit = base - 10; break;
    case 3: limit = base + 10; break;
    case 4: limit = kHighestQuantizer; break;
    default: break;
  }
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

// Only the VP6 encoder is driven here; the H.264 filter's settings interface comes with that filter.
void VendaroCore::SetVideoBitrate(int32_t, int32_t kbps) {
  ComPtr<ryxds::IVP62Pyrel8E2> encoder;
  if (m_Config.videoinfo.videoCodec != kCodecVP6 || FAILED(FindVP6Encoder(encoder))) return;
  const LONG limit = QuantizerLimit(static_cast<uint32_t>(kbps), m_Config.videoinfo);
  encoder->SetQualities(1, &limit);
  encoder->ChangeBitrate(0, kbps, 1);
  DisplayLog(FormatUtf16(u"Auto Adjust : Video bitrate set to %d Kbps", kbps));
}

void VendaroCore::SetFrameRatePercent(int32_t, int32_t percent) {
  if (static_cast<uint32_t>(percent) > 100) return;
  percent = std::max(percent, 50);
  ComPtr<ryxds::IVP62Pyrel8E2> encoder;
  if (m_Config.videoinfo.videoCodec != kCodecVP6 || FAILED(FindVP6Encoder(encoder))) return;
  encoder->SetOutgoingFpsPercent(0, percent);
  DisplayLog(FormatUtf16(u"Auto Adjust : Output frame rate set to %d percent of input frame rate.", percent));
}

void VendaroCore::GetVideoBitrate(int32_t stream, int32_t* kbps) {
  ComPtr<ryxds::IVP62Pyrel8E2> encoder;
  if (m_Config.videoinfo.videoCodec != kCodecVP6 || FAILED(FindVP6Encoder(encoder))) return;
  LONG rate = 0;
  if (SUCCEEDED(encoder->GetBitrate(stream, &rate))) *kbps = rate;
}

}  // namespace VDCore
