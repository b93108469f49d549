// The audio input chain: a format the device accepts, as near the wanted one as it offers, and the
// resampler (with the gap filler when encoding) that turns it into the wanted one.
#include <algorithm>
#include <vector>

#include "engine/VendaroCore.h"
#include "flvmuxlib/FlvMuxInterfaces.h"
#include "media/framework/CreationEntries.h"
#include "media/framework/DeviceFunctions.h"
#include "media/framework/GraphFunctions.h"
#include "media/framework/IAudioFiller.h"
#include "media/framework/PcmMediaType.h"
#include "platform/dshow/ConfigInterfaces.h"
#include "platform/dshow/Guids.h"
#include "platform/win32/WideFormat.h"

namespace VDCore {

namespace {

// The smallest offered rate not below the wanted one, else the largest below it; 0 for none.
int32_t ChooseRate(std::vector<int32_t> rates, int sampleRate) {
  if (rates.empty()) return 0;
  // lower_bound needs ascending order. With 8000, 22050 and 44100 offered, a wanted 32000 gives
  // 44100, while a wanted 48000 finds nothing at or above it and falls to the last entry, 44100.
  std::sort(rates.begin(), rates.end());
  const auto above = std::lower_bound(rates.begin(), rates.end(), sampleRate);
  return above != rates.end() ? *above : rates.back();
}

}  // namespace

// First settles a capture format on the device, then builds source, optional filler and resampler
// as one chain in the graph. Returns 0 or a negative code, and *pAudioResampler stays null unless
// every step succeeded. The pointer handed out comes straight from the local ComPtr with no
// reference added here; the graph's own reference keeps the filter alive, so the pointer is good
// only while the filter stays in the graph.
int VendaroCore::AddAudioResampler(const std::u16string& audiodevice, IBaseFilter* pFilterSourceAudio, int channels,
                                   int sampleRate, IBaseFilter** pAudioResampler, bool withFiller) {
  *pAudioResampler = nullptr;
  bool formatSet = false;
  for (int attempt = 0; attempt < 2 && !formatSet; ++attempt) {
    // The second attempt asks for the other channel count; the resampler converts it back.
    if (attempt == 1) channels = channels == 1 ? 2 : 1;
    std::vector<int32_t> rates;
    // A failed query is treated like an unsuitable channel count: the loop goes on, and -121 comes
    // back only when both attempts are spent.
    if (FAILED(GetAudioSampleRates(audiodevice, rates, channels))) continue;
    const int32_t rate = ChooseRate(rates, sampleRate);
    if (rate == 0) continue;
    formatSet = SUCCEEDED(SetAudioCaptureFormat(m_pCaptureGraphBuilder, pFilterSourceAudio, channels, rate, 16));
  }
  if (!formatSet) return -121;

  ComPtr<IBaseFilter> pFilterResampler;
  // Check reports a failure by throwing its int code, which the catch below turns into the return
  // value, so the Check calls have to stay inside this block.
  try {
    Check(FixSampleRateCreateInstance(nullptr, IID_IBaseFilter, pFilterResampler.ppv()), -109,
          u"FixSampleRateCreateInstance(0, IID_IBaseFilter, pFilterResampler.ppv())");
    // The name matters: ConfigureAudioResampler looks the filter up under it, so the filter has to
    // be in the graph before that call.
    Check(m_pGraphBuilder->AddFilter(pFilterResampler, u"Audio Resampler"), -109,
          u"m_pGraphBuilder->AddFilter(pFilterResampler, L\"Audio Resampler\")");
    Check(ConfigureAudioResampler(), -109, u"ConfigureAudioResampler()");
    ComPtr<IPin> pPinSourceOut;
    Check(m_pCaptureGraphBuilder->FindPin(pFilterSourceAudio, PINDIR_OUTPUT, nullptr, &MEDIATYPE_Audio, TRUE, 0,
                                          &pPinSourceOut.p()),
          -115, u"m_pCaptureGraphBuilder->FindPin(pFilterSourceAudio, PINDIR_OUTPUT, 0, &MEDIATYPE_Audio, 1, 0, "
                u"&pPinSourceOut.p())");
    if (!withFiller) {
      ConnectToFreeInput(
          pPinSourceOut, pFilterResampler,
          u"m_pCaptureGraphBuilder->FindPin(pFilterResampler, PINDIR_INPUT, 0, 0, 1, 0, &pPinResampleIn.p())",
          u"m_pGraphBuilder->ConnectDirect(pPinSourceOut, pPinResampleIn, 0)");
    } else {
      ComPtr<IBaseFilter> pFilterAudioFiller;
      Check(CreateInstance_AudioFiller(nullptr, IID_IBaseFilter, pFilterAudioFiller.ppv()), -109,
            u"CreateInstance_AudioFiller(0, IID_IBaseFilter, pFilterAudioFiller.ppv())");
      Check(m_pGraphBuilder->AddFilter(pFilterAudioFiller, u"Audio Filler"), -109,
            u"m_pGraphBuilder->AddFilter(pFilterAudioFiller, L\"Audio Filler\")");
      // The filler sits ahead of the resampler, so it works on the device's own rate and channel
      // count rather than on the converted sound.
      ConnectToFreeInput(
          pPinSourceOut, pFilterAudioFiller,
          u"m_pCaptureGraphBuilder->FindPin(pFilterAudioFiller, PINDIR_INPUT, 0, 0, 1, 0, &pPinFillerIn.p())",
          u"m_pGraphBuilder->ConnectDirect(pPinSourceOut, pPinFillerIn, 0)");
      Check(ConnectDirect(m_pGraphBuilder, pFilterAudioFiller, pFilterResampler), -109,
            u"ConnectDirect(m_pGraphBuilder, pFilterAudioFiller, pFilterResampler)");
      ComPtr<AudioFiller::IAudioFiller> filler;
      if (SUCCEEDED(pFilterAudioFiller->QueryInterface(IID_IAudioFiller, filler.ppv()))) {
        if (m_Config.muxOptions.gapThresholdSet) filler->SetFillThreshold(m_Config.muxOptions.gapThreshold);
        filler->SetStartCallback(&m_firstAudioSampleHandler);
      }
    }
  } catch (int code) {
    return code;
  }
  *pAudioResampler = pFilterResampler.get();
  return 0;
}

// Joins output to the first unconnected input of downstream, whatever its media type. The two
// texts only describe the calls to Check; a failure leaves by its exception, so callers need a try
// block.
void VendaroCore::ConnectToFreeInput(IPin* output, IBaseFilter* downstream, const char16_t* findCall,
                                     const char16_t* connectCall) {
  ComPtr<IPin> input;
  Check(m_pCaptureGraphBuilder->FindPin(downstream, PINDIR_INPUT, nullptr, nullptr, TRUE, 0, &input.p()), -109,
        findCall);
  Check(m_pGraphBuilder->ConnectDirect(output, input, nullptr), -109, connectCall);
}

int VendaroCore::ConfigureAudioResampler() {
  // Any setting other than 1 counts as stereo. The value comes from the settings and not from the
  // channel count the device settled on, since this is the resampler's output side.
  const WORD channels = m_Config.channels == 1 ? 1 : 2;
  ComPtr<IBaseFilter> pFilterResampler;
  HRESULT hr = m_pGraphBuilder->FindFilterByName(u"Audio Resampler", &pFilterResampler.p());
  if (FAILED(hr)) return hr;
  ComPtr<IPin> pPinOutput;
  if (FAILED(pFilterResampler->FindPin(u"Output", &pPinOutput.p()))) return 0;
  ComPtr<IAMStreamConfig> pStreamConfig;
  hr = pPinOutput->QueryInterface(IID_IAMStreamConfig, pStreamConfig.ppv());
  if (FAILED(hr)) return hr;
  ryxcommon::DS::MediaType amt = ryxcommon::DS::PcmMediaType(channels, m_Config.sampleRate, 16);
  amt.bFixedSizeSamples = TRUE;
  amt.bTemporalCompression = FALSE;
  // One 16-bit sample for each channel: 2 bytes for mono, 4 for stereo.
  amt.lSampleSize = 2u * channels;
  hr = pStreamConfig->SetFormat(&amt);
  if (FAILED(hr)) {
    LogFailure(hr, u"pStreamConfig->SetFormat(&amt)");
    return E_FAIL;
  }
  return 0;
}

void VendaroCore::GetMuxNameByIndex(int index, std::u16string& strMuxerName) {
  strMuxerName = index == 0 ? std::u16string(u"Mux") : FormatUtf16(u"Mux%d", index);
}

void VendaroCore::OnFirstAudioSample(bool audio) {
  constexpr BYTE kFirstPacketOffset = 0x01;
  if (!(m_Config.muxOptions.muxFlags & kFirstPacketOffset)) return;
  const int outputs = m_Config.videoEnabled ? static_cast<int>(m_Config.videoinfo.outputs.size()) : 1;
  for (int i = 0; i < outputs; ++i) {
    std::u16string name;
    GetMuxNameByIndex(i, name);
    ComPtr<IBaseFilter> mux = FindByName(name.c_str());
    ComPtr<IPin> stream;
    ComPtr<RyxFlvSDK::IFlvMuxConfig> config;
    // An output whose multiplexer, pin or interface is missing is passed over, so the others still
    // get the call.
    if (!mux || FAILED(mux->FindPin(u"stream", &stream.p())) ||
        FAILED(stream->QueryInterface(uuidof<RyxFlvSDK::IFlvMuxConfig>(), config.ppv())))
      continue;
    config->CaptureFirstPacketOffset(audio);
  }
}

}  // namespace VDCore
