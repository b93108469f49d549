/*
 * Sets up AAC encoding in a filter graph in two steps: the encoder filter takes its parameters and
 * a commit, then the AudioSpecificConfig built from the same settings goes to the multiplexer of
 * each output. Both steps derive HE-AAC and parametric stereo by the same tests, which must stay
 * alike, or the header would describe another stream than the one encoded. The settings are held
 * by reference and must outlive the object.
 */
#include "engine/AacEncoderSetup.h"

#include <algorithm>
#include <utility>

#include "engine/MuxLookup.h"
#include "flvmuxlib/FlvMuxInterfaces.h"
#include "media/aacencoder/AacBitrates.h"
#include "media/aacencoder/IAacEncoderParameters.h"
#include "media/framework/AacConfig.h"

namespace VDCore {

namespace {

constexpr WORD kAac = 3;
constexpr WORD kMono = 1;
constexpr WORD kParametricStereo = 3;
constexpr int kAacLc = 2;

}  // namespace

// Every codec but 3 counts as HE-AAC. Channel setting 3 means parametric stereo only there; with
// plain AAC it gives ordinary stereo, 2 channels. The object type stays AAC-LC in both cases, and
// the HE-AAC extensions are passed as flags.
int MakeStreamAudioSpecificConfig(const CaptureSettings& config, uint8_t* buffer, int size) {
  const bool heAac = config.audioCodec != kAac;
  const bool parametricStereo = heAac && config.channels == kParametricStereo;
  const int channels = config.channels == kMono && !parametricStereo ? 1 : 2;
  return MakeAacAudioSpecificConfig(buffer, size, kAacLc, config.sampleRate, channels, heAac, parametricStereo);
}

// Only an exact match counts: a rate between two table entries is not rounded to a neighbour.
int GetAacBitrateIndex(int kbps) {
  const auto found = std::find(kAacBitratesKbps.begin(), kAacBitratesKbps.end(), kbps);
  return found == kAacBitratesKbps.end() ? 7 : static_cast<int>(found - kAacBitratesKbps.begin());
}

AacEncoderSetup::AacEncoderSetup(IFilterGraph* graph, const CaptureSettings& config)
    : m_graph(graph), m_Config(config) {}

HRESULT AacEncoderSetup::ChangeAACSettings() {
  HRESULT hr = SetEncoderParameters();
  if (FAILED(hr)) return hr;
  // All streams share the one encoder, so every multiplexer gets the same bytes. Without them
  // the stream could not be decoded.
  uint8_t config[1024];
  const int length = MakeStreamAudioSpecificConfig(m_Config, config, sizeof(config));
  if (length == 0) return E_FAIL;
  const int outputs = OutputCount(m_Config);
  for (int i = 0; i < outputs; ++i) {
    ComPtr<RyxFlvSDK::IAACConfig> aacConfig;
    hr = FindMuxPinInterface(m_graph, i, aacConfig);
    if (FAILED(hr)) return hr;
    aacConfig->SetAudioSpecificConfig(config, static_cast<uint32_t>(length));
  }
  return S_OK;
}

HRESULT AacEncoderSetup::SetEncoderParameters() {
  ComPtr<IBaseFilter> encoder;
  HRESULT hr = m_graph->FindFilterByName(u"Audio Encoder", &encoder.p());
  if (FAILED(hr)) return hr;
  ComPtr<IAacEncoderParameters> parameters;
  hr = encoder->QueryInterface(uuidof<IAacEncoderParameters>(), parameters.ppv());
  if (FAILED(hr)) return hr;
  const bool heAac = m_Config.audioCodec != kAac;
  namespace P = AacEncoderParameter;
  const std::pair<GUID, LONG> values[] = {
      {P::kFirst, 0},
      {P::kSecond, 0},
      {P::kThird, 1},
      {P::kFourth, 0},
      {P::kSpectralBandReplication, heAac ? 1 : 0},
      {P::kParametricStereo, heAac && m_Config.channels == kParametricStereo ? 1 : 0},
      {P::kBitrateIndex, GetAacBitrateIndex(m_Config.audioBitrate)},
  };
  for (const auto& [parameter, number] : values) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_I4;
    value.lVal = number;
    hr = parameters->SetParameter(&parameter, &value);
    // A rejected value ends the setup before the commit is reached.
    if (FAILED(hr)) return hr;
  }
  VARIANT reason;
  VariantInit(&reason);
  hr = parameters->CommitParameters(&reason);
  // The variant may hold something allocated, so it is cleared whether or not the commit
  // succeeded; hr keeps the commit's result.
  VariantClear(&reason);
  return hr;
}

}  // namespace VDCore
