// The audio side of the encoding graph: one encoder for every output, the source (a capture
// filter, the video capture filter of the same card, or a DV splitter's audio), the gap filler
// and resampler, the meter tee, the encoder's settings and the tee to every multiplexer.
#include "engine/EncodingGraph.h"

#include "engine/VendaroCore.h"
#include "media/framework/DeviceFunctions.h"
#include "media/framework/GraphFunctions.h"
#include "media/framework/IAudioFiller.h"
#include "media/framework/MediaTypeFunctions.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/Guid.h"
#include "platform/dshow/ConfigInterfaces.h"
#include "platform/dshow/Formats.h"
#include "platform/dshow/Guids.h"
#include "platform/dshow/SystemClasses.h"

namespace VDCore {

namespace {

// Values of the configuration's audioCodec. kAAC and kHEAAC lead to the same encoder class and the
// same later steps here.
constexpr WORD kMP3 = 1;
constexpr WORD kNellymoser = 2;
constexpr WORD kAAC = 3;
constexpr WORD kHEAAC = 4;
constexpr CLSID CLSID_AACEncoder = GuidFromText("{34C7AD29-A6FD-48E1-9AEF-E7A7397912B7}");

}  // namespace

// Creates the encoder and adds it under the name "Audio Encoder", by which AudioBitRate finds it
// again. The two flags set here steer later steps: m_encoderIsMP3 the choice of an output format,
// m_encoderIsAAC the AAC settings and the kind of tee.
void EncodingGraph::AddAudioEncoder() {
  switch (m_core.m_Config.audioCodec) {
    case kMP3:
      m_core.Check(m_entries.mp3(nullptr, IID_IBaseFilter, m_pFilterAudioEncoder.ppv()), -107,
                   u"MP3TransCreateInstance(0, IID_IBaseFilter, pFilterAudioEncoder.ppv())");
      m_encoderIsMP3 = true;
      break;
    case kNellymoser:
      m_core.Check(m_entries.nellymoser(nullptr, IID_IBaseFilter, m_pFilterAudioEncoder.ppv()), -106,
                   u"FlvEncNMCreateInstance(0, IID_IBaseFilter, pFilterAudioEncoder.ppv())");
      break;
    case kAAC:
    case kHEAAC:
      // The AAC encoder is a registered COM class, unlike the other two, which come from the entry
      // table. When it cannot be created, the build ends with -130, the code whose text says that
      // the encoder does not exist.
      m_core.Check(CoCreateInstance(CLSID_AACEncoder, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                    m_pFilterAudioEncoder.ppv()),
                   -130,
                   u"CoCreateInstance(CLSID_AACEncoder, 0, CLSCTX_INPROC_SERVER, IID_IBaseFilter, "
                   u"pFilterAudioEncoder.ppv())");
      m_encoderIsAAC = true;
      break;
    default:
      break;
  }
  // An unlisted codec leaves the pointer null; E_POINTER then makes the check below end the build
  // with -107 instead of calling AddFilter with no filter.
  const HRESULT hr =
      m_pFilterAudioEncoder ? m_core.m_pGraphBuilder->AddFilter(m_pFilterAudioEncoder, u"Audio Encoder") : E_POINTER;
  m_core.Check(hr, -107, u"m_pGraphBuilder->AddFilter(pFilterAudioEncoder, L\"Audio Encoder\")");
}

// Picks one of four sources: a DV pair, the video card's own filter, a separate DV device or a
// separate capture filter. Each leaves m_pAudioEnd at the last filter of the chain so far. The
// meters, the encoder settings and the fan-out then work the same for all of them.
void EncodingGraph::BuildAudioChain() {
  if (m_dvPair) {
    AddDvPairAudioSource();
  } else if (m_videoSourcePresent && m_audiodevice == m_videodevice) {
    ComPtr<IBaseFilter> source = m_core.FindByName(u"SOURCE");
    SetCaptureFormat(source);
    m_pAudioEnd = source;
  } else {
    ComPtr<IBaseFilter> source = m_core.FindByName(u"AUDIO SOURCE");
    if (!source) {
      m_core.DisplayLog(u"Selected audio device not working properly.");
      throw -115;
    }
    if (IsDvDevice(m_audiodevice)) {
      ComPtr<IPin> pPinSourceOut;
      source->FindPin(u"1", &pPinSourceOut.p());
      ComPtr<IBaseFilter> pFilterSplitter =
          AddSplitter(pPinSourceOut, u"SPLITTER",
                      u"CoCreateInstance(CLSID_DVSplitter, 0, (CLSCTX_INPROC_SERVER|CLSCTX_INPROC_HANDLER), "
                      u"IID_IBaseFilter, pFilterSplitter.ppv())",
                      u"m_pCaptureGraphBuilder->FindPin(pFilterSplitter, PINDIR_INPUT, 0, 0, 1, 0, "
                      u"&pPinSplitterIn.p())",
                      u"m_pGraphBuilder->Connect(pPinSourceOut, pPinSplitterIn)");
      AddFillerAndResampler(pFilterSplitter, u"ConnectDirect(m_pGraphBuilder, pFilterSplitter, pFilterAudioFiller)");
      m_dvAudioChainBuilt = true;
    } else {
      SetCaptureFormat(source);
      m_pAudioEnd = source;
    }
  }
  // The DV paths bring their own filler and resampler, so a second resampler is added just for
  // plain capture filters.
  if (!m_dvAudioChainBuilt) {
    IBaseFilter* pAudioResampler = nullptr;
    const int result = m_core.AddAudioResampler(m_audiodevice, m_pAudioEnd, m_core.m_Config.channels == 1 ? 1 : 2,
                                                m_core.m_Config.sampleRate, &pAudioResampler, true);
    // A negative result is passed on as a failed HRESULT; zero and positive results count as
    // success.
    m_core.Check(result < 0 ? result : S_OK, -109,
                 u"AddAudioResampler(audiodevice, pFilterSourceAudio, channels, sampleRate, pAudioResampler, true)");
    m_pAudioEnd = pAudioResampler;
  }
  m_core.SetupEncoderAudioMeters(m_pAudioEnd, m_pFilterAudioEncoder);
  // The encoder is configured after its input side has been set up and before its output goes to
  // the tee, so the connections to the multiplexers are made with the chosen format.
  ConfigureAudioEncoder();
  FanOutAudio();
}

// With video enabled, the video side has already put the source in m_pFilterSource, and its audio
// is taken from there, since both streams come from one DV signal. With video off this method
// opens the camcorder and adds the splitter itself.
void EncodingGraph::AddDvPairAudioSource() {
  m_dvAudioChainBuilt = true;
  ComPtr<IBaseFilter> splitter = m_pFilterSource;
  if (!m_videoEnabled) {
    // The camcorder is not in the graph yet; one that cannot be had ends the build.
    ComPtr<IBaseFilter> source;
    // The device is looked up among the video inputs although it serves as audio here, because a
    // DV camcorder is listed in that category.
    m_core.Check(m_entries.filterInstance(CLSID_VideoInputDeviceCategory, m_audiodevice, &source.p()), -115,
                 u"FilterInstance(CLSID_VideoInputDeviceCategory, audiodevice, &pFilterSource.p())");
    m_core.Check(m_core.m_pGraphBuilder->AddFilter(source, u"AUDIO SOURCE"), -115,
                 u"m_pGraphBuilder->AddFilter(pFilterSource, L\"AUDIO SOURCE\")");
    ComPtr<IPin> pPinSourceOut;
    m_core.Check(source->FindPin(u"1", &pPinSourceOut.p()), -115, u"pFilterSource->FindPin(L\"1\", &pPinSourceOut.p())");
    splitter = AddSplitter(pPinSourceOut, u"SPLITTER",
                           u"CoCreateInstance(CLSID_DVSplitter, 0, (CLSCTX_INPROC_SERVER|CLSCTX_INPROC_HANDLER), "
                           u"IID_IBaseFilter, pFilterSource.ppv())",
                           u"m_pCaptureGraphBuilder->FindPin(pFilterSource, PINDIR_INPUT, 0, 0, 1, 0, "
                           u"&pPinSplitterIn.p())",
                           u"m_pGraphBuilder->Connect(pPinSourceOut, pPinSplitterIn)");
  }
  AddFillerAndResampler(splitter, u"ConnectDirect(m_pGraphBuilder, pFilterSource, pFilterAudioFiller)");
}

// Builds splitter, gap filler and resampler in that order and makes the resampler the chain's end.
// The codes differ by step: -104 means the DV side did not connect to the filler, -140 that the
// filler did not connect to the resampler.
void EncodingGraph::AddFillerAndResampler(IBaseFilter* splitter, const char16_t* connectCall) {
  ComPtr<IBaseFilter> pFilterAudioFiller =
      AddFilter(m_entries.audioFiller, u"Audio Filler", -109,
                u"CreateInstance_AudioFiller(0, IID_IBaseFilter, pFilterAudioFiller.ppv())",
                u"m_pGraphBuilder->AddFilter(pFilterAudioFiller, L\"Audio Filler\")");
  m_core.Check(ConnectDirect(m_core.m_pGraphBuilder, splitter, pFilterAudioFiller), -104, connectCall);
  ComPtr<AudioFiller::IAudioFiller> filler;
  // The filler's settings are optional: without the interface the chain is still built. The
  // threshold is passed on just when the configuration sets one, so the filler otherwise keeps its
  // own value. The callback is a member of the engine, which must therefore outlive its use by the
  // filter.
  if (SUCCEEDED(pFilterAudioFiller->QueryInterface(IID_IAudioFiller, filler.ppv()))) {
    if (m_core.m_Config.muxOptions.gapThresholdSet) filler->SetFillThreshold(m_core.m_Config.muxOptions.gapThreshold);
    filler->SetStartCallback(&m_core.m_firstAudioSampleHandler);
  }
  ComPtr<IBaseFilter> pFilterResampler =
      AddFilter(m_entries.resampler, u"Audio Resampler", -109,
                u"FixSampleRateCreateInstance(0, IID_IBaseFilter, pFilterResampler.ppv())",
                u"m_pGraphBuilder->AddFilter(pFilterResampler, L\"Audio Resampler\")");
  // Configured once it is in the graph but before its input is connected, so that the connection
  // is negotiated with the settings in place.
  m_core.Check(m_core.ConfigureAudioResampler(), -109, u"ConfigureAudioResampler()");
  m_core.Check(ConnectDirect(m_core.m_pGraphBuilder, pFilterAudioFiller, pFilterResampler), -140,
               u"ConnectDirect(m_pGraphBuilder, pFilterAudioFiller, pFilterResampler)");
  m_pAudioEnd = pFilterResampler;
}

// Asks the capture pin for 16-bit samples at the configured rate, with any channel setting other
// than 1 taken as stereo. A refusal is not fatal, because the resampler added afterwards can
// convert what the device delivers.
void EncodingGraph::SetCaptureFormat(IBaseFilter* source) {
  const int channels = m_core.m_Config.channels == 1 ? 1 : 2;
  if (FAILED(SetAudioCaptureFormat(m_core.m_pCaptureGraphBuilder, source, channels, m_core.m_Config.sampleRate, 16)))
    m_core.DisplayLog(u"Resample Required.");
}

void EncodingGraph::ConfigureAudioEncoder() {
  if (m_encoderIsMP3) m_core.Check(AudioBitRate(), -107, u"AudioBitRate(m_pCaptureGraphBuilder)");
  if (m_encoderIsAAC) m_core.Check(m_core.ChangeAACSettings(), -131, u"ChangeAACSettings(m_pCaptureGraphBuilder)");
}

// Chooses among the formats the encoder itself lists instead of composing one. The sample rate
// stays as it is; byte rate and channels come from the configuration. All three must match
// exactly, with no nearest choice, and no match returns E_FAIL, which the caller turns into -107.
HRESULT EncodingGraph::AudioBitRate() {
  ComPtr<IBaseFilter> encoder;
  HRESULT hr = m_core.m_pGraphBuilder->FindFilterByName(u"Audio Encoder", &encoder.p());
  if (FAILED(hr)) return hr;
  ComPtr<IPin> output;
  hr = m_core.m_pCaptureGraphBuilder->FindPin(encoder, PINDIR_OUTPUT, nullptr, nullptr, FALSE, 0, &output.p());
  if (FAILED(hr)) return hr;
  ComPtr<IAMStreamConfig> config;
  hr = output->QueryInterface(IID_IAMStreamConfig, config.ppv());
  if (FAILED(hr)) return hr;
  int count = 0;
  int size = 0;
  hr = config->GetNumberOfCapabilities(&count, &size);
  if (FAILED(hr)) return hr;
  AM_MEDIA_TYPE* current = nullptr;
  hr = config->GetFormat(&current);
  if (FAILED(hr)) return hr;
  // The rate is read before the media type is freed, as pbFormat belongs to it. A type without a
  // format block gives 0.
  const DWORD rate = current->pbFormat ? reinterpret_cast<const WAVEFORMATEX*>(current->pbFormat)->nSamplesPerSec : 0;
  DeleteMediaType(&current);
  // One kbit/s is 1000 / 8 = 125 bytes per second, so 128 kbit/s looks for nAvgBytesPerSec of
  // 16000.
  const DWORD bytesPerSecond = DWORD{m_core.m_Config.audioBitrate} * 125;
  const WORD channels = m_core.m_Config.channels == 1 ? 1 : 2;
  // GetStreamCaps writes a capability block of the reported size here. Its content is not used,
  // but the call needs the room, and the minimum of one byte keeps the pointer valid.
  std::vector<BYTE> caps(static_cast<size_t>(size > 0 ? size : 1));
  for (int i = 0; i < count; ++i) {
    AM_MEDIA_TYPE* type = nullptr;
    if (FAILED(config->GetStreamCaps(i, &type, caps.data())) || !type) continue;
    // The format block is read as WAVEFORMATEX only if it is large enough to hold one; a shorter
    // block is passed over.
    const auto* wave = type->cbFormat >= sizeof(WAVEFORMATEX) ? reinterpret_cast<const WAVEFORMATEX*>(type->pbFormat)
                                                              : nullptr;
    if (wave && wave->nSamplesPerSec == rate && wave->nAvgBytesPerSec == bytesPerSecond &&
        wave->nChannels == channels) {
      // The type must stay allocated until SetFormat returns. It is then freed here, as on the
      // path where it does not match, so no listed type is leaked.
      hr = config->SetFormat(type);
      DeleteMediaType(&type);
      return hr;
    }
    DeleteMediaType(&type);
  }
  return E_FAIL;
}

// Puts a tee behind the encoder and connects it to every multiplexer, so the audio is encoded once
// however many outputs there are.
void EncodingGraph::FanOutAudio() {
  ComPtr<IBaseFilter> pFilterTee;
  if (!m_encoderIsAAC) {
    // Our tee delivers from threads of its own, so the encoder never waits on a multiplexer.
    pFilterTee = AddFilter(m_entries.infTee, u"Audio Encoder Tee", -105,
                           u"CreateInstance_InfTee(0, IID_IBaseFilter, pFilterTee.ppv())",
                           u"m_pGraphBuilder->AddFilter(pFilterTee, L\"Audio Encoder Tee\")");
  } else {
    // Ours asks every connected multiplexer to accept the type again, and a multiplexer never
    // accepts AAC that way: the system tee takes AAC to every output.
    const int added = m_core.AddTee(u"Audio Encoder Tee",
                                    u"m_pGraphBuilder->AddFilter(pFilterTee, L\"Audio Encoder Tee\")", -105, pFilterTee);
    // AddTee returns its failure code instead of throwing, so it is thrown here to end the build
    // like any other failed step.
    if (added) throw added;
  }
  ConnectDirect(m_core.m_pGraphBuilder, m_pFilterAudioEncoder, pFilterTee);
  // Each connection takes a new output of the tee and the free audio input of multiplexer i.
  for (const ComPtr<IBaseFilter>& mux : m_pFlvMuxFilters)
    m_core.Check(ConnectDirect(m_core.m_pGraphBuilder, pFilterTee, mux), -115,
                 u"ConnectDirect(m_pGraphBuilder, pFilterTee, pFlvMuxFilters[index])");
}

}  // namespace VDCore
