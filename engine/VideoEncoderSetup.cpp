/*
 * Turns the session's video settings into calls on the encoder filter that already stands in the
 * graph. ChangeVideoSettings runs the check for the chosen codec first and configures the filter
 * only if it passes, so a refused setting does not reach the filter. The free functions translate
 * setting indexes into encoder values and build the per-stream lists. Checks and configuration
 * work on the same capped stream list, taken when the object is built.
 */
#include "engine/VideoEncoderSetup.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/VendaroCore.h"
#include "media/encoders/IH264Compressor.h"
#include "media/encoders/IVP62Pyrel8E2.h"
#include "platform/com/ComPtr.h"
#include "profile/H264LevelSearch.h"
#include "profile/OptionTables.h"

namespace VDCore {

namespace {

constexpr WORD kVp6 = 1;
constexpr WORD kH264 = 2;
constexpr BYTE kOtherProfile = 3;
constexpr float kNoLevel = -1.0f;
constexpr int32_t kMaxH264Bitrate = 240000;
// Must not exceed the length of SharedSizeFlags, which ConfigureVp6 fills by stream index.
constexpr size_t kMaxStreams = 10;

std::vector<OutputStream> FirstStreams(const CaptureSettings& config) {
  const std::vector<OutputStream>& all = config.videoinfo.outputs;
  return {all.begin(), all.begin() + std::min(all.size(), kMaxStreams)};
}

// Levels are ranked by their place in the table, not by number: 1b is held as 1.6, which as a
// number would rank above 1.1. A value that is not in the table gets the position past the last
// entry.
int LevelPosition(float level) {
  const auto found = std::find(H264LevelValues.begin(), H264LevelValues.end(), level);
  return static_cast<int>(found - H264LevelValues.begin());
}

// The key-frame distance in frames.
LONG KeyFrameFrames(int keyFrameIndex, double frameRate) {
  // The index counts seconds from one, and the cast drops the fraction: index 4 at 15 fps gives 75
  // frames, index 0 at 29.97 fps gives 29.
  return static_cast<LONG>((keyFrameIndex + 1) * frameRate);
}

}  // namespace

// A plain cast would lose a level whose product falls just short of a whole number: 30.99999 has a
// fraction above a half and goes up to 31.
LONG H264LevelTimesTen(float level) {
  const float x = level * 10.0f;
  const float f = std::floor(x);
  return static_cast<LONG>(x - f <= 0.5f ? f : std::ceil(x));
}

H264StreamLists MakeH264StreamLists(const CaptureSettings& config) {
  const auto& h264 = config.videoinfo.advanced.h264;
  const double frameRate = config.videoinfo.frameRate;
  H264StreamLists lists;
  for (const OutputStream& stream : FirstStreams(config)) {
    lists.bitrates.push_back(static_cast<LONG>(stream.bitrate));
    lists.sizes.push_back(stream.width);
    lists.sizes.push_back(stream.height);
    // Only profile index 1 becomes 0. Index 3 would become 1 here, but CheckH264 has refused it
    // before ConfigureH264 runs.
    lists.profiles.push_back(h264.profile == 1 ? 0 : 1);
    lists.levels.push_back(H264LevelTimesTen(h264.level));
    lists.frameRates.push_back(frameRate);
    lists.keyFrameIntervals.push_back(KeyFrameFrames(h264.keyFrame, frameRate));
  }
  return lists;
}

// Index 2 gives 5000; a number outside 0 to 4 is taken as the window itself, so 700 stays 700.
LONG Vp6BufferWindow(int windowIndex) {
  constexpr LONG kWindows[] = {500, 1000, 5000, 20000, 300000};
  return windowIndex >= 0 && windowIndex < 5 ? kWindows[windowIndex] : windowIndex;
}

// A higher index gives a lower speed value, from 16 down to 0; an index outside the table gives 7.
LONG Vp6Speed(int cpuUsageIndex) {
  constexpr LONG kSpeeds[] = {16, 12, 8, 0};
  return cpuUsageIndex >= 0 && cpuUsageIndex < 4 ? kSpeeds[cpuUsageIndex] : 7;
}

LONG Vp6NoiseSensitivity(int noiseIndex) { return noiseIndex == 4 ? 6 : noiseIndex; }

// The fewer bits a pixel gets, the higher the base limit. 800 kbit/s at 30 fps and 640x480 is
// about 0.087 bits per pixel, so the base is 55: quality 0 gives 35, quality 2 keeps 55, and
// quality 3 gives 65, which is cut to 63. The lowest possible result is 32 - 20 = 12.
LONG Vp6QuantizerLimit(double kbps, double frameRate, int width, int height, int qualityIndex) {
  const double bpp = kbps * 1000 / frameRate / width / height;
  const LONG base = bpp < 0.03 ? 62 : bpp < 0.07 ? 58 : bpp < 0.12 ? 55 : bpp < 0.2 ? 45 : 32;
  LONG limit = base;
  switch (qualityIndex) {
    case 0: limit = base - 20; break;
    case 1: limit = base - 10; break;
    case 3: limit = base + 10; break;
    case 4: limit = 63; break;
    default: break;
  }
  return std::min<LONG>(limit, 63);
}

// Only the streams are copied. The core and the settings are held by reference and must outlive
// this object.
VideoEncoderSetup::VideoEncoderSetup(VendaroCore& core, IFilterGraph* graph, const CaptureSettings& config)
    : m_core(core), m_graph(graph), m_Config(config), m_streams(FirstStreams(config)) {}

HRESULT VideoEncoderSetup::CheckVideoEncoderSettings() {
  switch (m_Config.videoinfo.videoCodec) {
    case kH264: return CheckH264();
    case kVp6: return CheckVp6();
    default: return E_FAIL;
  }
}

HRESULT VideoEncoderSetup::CheckH264() {
  const auto& h264 = m_Config.videoinfo.advanced.h264;
  if (h264.profile == kOtherProfile) {
    m_core.ReportError(-128);
    return E_FAIL;
  }
  // No level chosen: nothing to compare the stream with.
  if (h264.level == kNoLevel) return E_FAIL;
  int maxMB = 0;
  DWORD maxBR = 0;
  // The largest picture and the highest bit rate may come from different streams. One level is set
  // for all of them, so it is tested against both maxima together.
  for (const OutputStream& stream : m_streams) {
    maxMB = std::max(maxMB, GetMacroblockCount(stream.width, stream.height));
    maxBR = std::max(maxBR, stream.bitrate);
  }
  // Comes before the level search, so an excessive rate is reported as -126 rather than as a level
  // problem, and the later cast of maxBR to int cannot overflow.
  if (maxBR > DWORD(kMaxH264Bitrate)) {
    m_core.ReportError(-126, &kMaxH264Bitrate);
    return E_FAIL;
  }
  const float nearest = FindNearestH264Level(h264.profile, maxMB,
                                             static_cast<int>(maxMB * m_Config.videoinfo.frameRate), int(maxBR));
  if (nearest == 0) return S_OK;
  if (LevelPosition(nearest) <= LevelPosition(h264.level)) return S_OK;
  m_core.ReportError(-129, &nearest);
  return E_FAIL;
}

HRESULT VideoEncoderSetup::CheckVp6() {
  for (const OutputStream& stream : m_streams) {
    if (stream.bitrate < 1 || stream.bitrate > 20000) {
      m_core.ReportError(-124);
      return E_FAIL;
    }
  }
  return S_OK;
}

HRESULT VideoEncoderSetup::ChangeVideoSettings(SharedSizeFlags& sharedSize) {
  const HRESULT checked = CheckVideoEncoderSettings();
  if (FAILED(checked)) return checked;
  // The check has refused every codec but these two, so what is not H.264 is VP6 here. The H.264
  // path leaves sharedSize untouched.
  if (m_Config.videoinfo.videoCodec != kH264) return ConfigureVp6(sharedSize);
  return ConfigureH264();
}

HRESULT VideoEncoderSetup::ConfigureH264() {
  ComPtr<IBaseFilter> pFilterH264;
  HRESULT hr = m_graph->FindFilterByName(u"H264 Compressor", &pFilterH264.p());
  if (FAILED(hr)) {
    m_core.LogFailure(hr, u"m_pGraphBuilder->FindFilterByName(L\"H264 Compressor\", &pFilterH264.p())");
    return -101;
  }
  ComPtr<ryxds::IH264Compressor> pH264Interface;
  hr = pFilterH264->QueryInterface(uuidof<ryxds::IH264Compressor>(), pH264Interface.ppv());
  if (FAILED(hr)) {
    m_core.LogFailure(hr, u"pFilterH264->QueryInterface(__uuidof(IH264Compressor), pH264Interface.ppv())");
    return -101;
  }
  // The count comes from the streams copied at construction, the lists from m_Config as it is now:
  // the outputs must not change in between, or the count and the list lengths disagree.
  const LONG nStreams = static_cast<LONG>(m_streams.size());
  pH264Interface->set_NumberOfStreams(nStreams);  // a count of 0 is refused; the lists then say why
  const H264StreamLists lists = MakeH264StreamLists(m_Config);
  std::vector<ryxds::H264VideoSize> sizes;
  for (const OutputStream& stream : m_streams) sizes.push_back({stream.width, stream.height});
  ryxds::IH264Compressor* const h264 = pH264Interface.get();
  // Ties each call to the text logged and the code returned when it fails. The bit rate, profile
  // and level steps return the same codes that CheckH264 reports.
  struct Step {
    std::function<HRESULT()> call;
    const char16_t* text;
    HRESULT failure;
  };
  // In this order; the first refusal ends the configuration, the lists before it stay set.
  const Step steps[] = {
      {[&] { return h264->set_TargetBitRates(nStreams, lists.bitrates.data()); },
       u"pH264Interface->set_TargetBitRates((int)nStreams,pListBitrates)", -126},
      {[&] { return h264->set_Profiles(nStreams, lists.profiles.data()); },
       u"pH264Interface->set_Profiles((int)nStreams, pListProfiles)", -128},
      {[&] { return h264->set_Levels(nStreams, lists.levels.data()); },
       u"pH264Interface->set_Levels((int)nStreams,pListLevels)", -129},
      {[&] { return h264->set_FrameRates(nStreams, lists.frameRates.data()); },
       u"pH264Interface->set_FrameRates((int)nStreams,pListFrameRates)", E_FAIL},
      {[&] { return h264->set_KeyFrameIntervals(nStreams, lists.keyFrameIntervals.data()); },
       u"pH264Interface->set_KeyFrameIntervals((int)nStreams,pListKeyFrameInterval)", E_FAIL},
      {[&] { return h264->set_OutputVideoSizes(nStreams, sizes.data()); },
       u"pH264Interface->set_OutputVideoSizes((int)nStreams, pListOutputSizes)", E_FAIL},
  };
  for (const Step& step : steps) {
    hr = step.call();
    if (FAILED(hr)) {
      m_core.LogFailure(hr, step.text);
      return step.failure;
    }
  }
  return S_OK;
}

HRESULT VideoEncoderSetup::ConfigureVp6(SharedSizeFlags& sharedSize) {
  ComPtr<IBaseFilter> pFilterVP62;
  HRESULT hr = m_graph->FindFilterByName(u"VP62_PY8 Compressor", &pFilterVP62.p());
  if (FAILED(hr)) {
    m_core.LogFailure(hr, u"m_pGraphBuilder->FindFilterByName(L\"VP62_PY8 Compressor\", &pFilterVP62.p())");
    return -101;
  }
  ComPtr<ryxds::IVP62Pyrel8E2> pVP62Pyrel8E;
  hr = pFilterVP62->QueryInterface(uuidof<ryxds::IVP62Pyrel8E2>(), pVP62Pyrel8E.ppv());
  if (FAILED(hr)) {
    m_core.LogFailure(hr, u"pFilterVP62->QueryInterface(__uuidof(IVP62Pyrel8E2), pVP62Pyrel8E.ppv())");
    return -101;
  }
  const auto& vp6 = m_Config.videoinfo.advanced.vp6;
  const double frameRate = m_Config.videoinfo.frameRate;
  const LONG count = static_cast<LONG>(m_streams.size());
  std::vector<LONG> bitrates;
  std::vector<ryxds::Vp6StreamSize> sizes;
  std::vector<LONG> qualities;
  // The three lists are filled together, so the same position in each belongs to the same stream.
  for (const OutputStream& stream : m_streams) {
    bitrates.push_back(static_cast<LONG>(stream.bitrate));
    sizes.push_back({stream.width, stream.height});
    qualities.push_back(Vp6QuantizerLimit(stream.bitrate, frameRate, stream.width, stream.height, vp6.quality));
  }
  // The filter's answers are not checked: a refused value keeps its previous setting.
  const LONG window = Vp6BufferWindow(vp6.dataRateWindow);
  pVP62Pyrel8E->SetStreamCount(count);
  pVP62Pyrel8E->SetBitrates(count, bitrates.data());
  pVP62Pyrel8E->SetSizes(count, sizes.data());
  pVP62Pyrel8E->SetMode(0);
  pVP62Pyrel8E->SetEndUsage(0);
  pVP62Pyrel8E->SetAllowDF(1);
  pVP62Pyrel8E->SetNoiseSensitivity(Vp6NoiseSensitivity(vp6.noiseReduction));
  pVP62Pyrel8E->SetSpeed(Vp6Speed(vp6.cpuUsage));
  pVP62Pyrel8E->SetMaximumBufferSize(window);
  pVP62Pyrel8E->SetOptimalBufferLevel(window);
  pVP62Pyrel8E->SetStartingBufferLevel(window);
  pVP62Pyrel8E->SetQualities(count, qualities.data());
  // The same distance goes to the filter twice, in frames and in thousandths of a second: index 4
  // at 15 fps gives 75 and 5000.
  pVP62Pyrel8E->SetForceKeyFrameEvery(KeyFrameFrames(vp6.keyFrame, frameRate));
  pVP62Pyrel8E->SetKeyFrameInterval((vp6.keyFrame + 1) * 1000);
  // Asked after SetSizes because the answer depends on the streams' sizes. Entries from count
  // onwards keep what the caller put there.
  for (LONG i = 0; i < count; ++i) pVP62Pyrel8E->IsStreamSharingEncoder(i, &sharedSize[size_t(i)]);
  return S_OK;
}

}  // namespace VDCore
