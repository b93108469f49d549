#pragma once
// One build of the encoding graph over the engine's graph: the multiplexers, the video chain from
// the capture source to the video encoder, the audio chain to the audio encoder and its tee, and
// the output channels, archive files and server list. A failing step logs its call and throws
// its result code; Build returns it.
#include <functional>
#include <string>
#include <vector>

#include "engine/EncodingGraphEntries.h"
#include "media/framework/CaptureSettings.h"
#include "platform/com/ComPtr.h"
#include "publish/output/ServerEntry.h"
#include "platform/dshow/FilterInterfaces.h"

namespace RyxFlvSDK {
struct IFlvMuxConfig;
}

namespace VDCore {

class VendaroCore;
struct SplitterStep;

// At most this many outputs: the engine keeps one multiplexer sink per output.
constexpr int kMaxOutputs = 10;

// The output's video bit rate (0 without video) plus the audio bit rate, kbit/s; 0 and E_FAIL for
// an index beyond the outputs.
HRESULT GetStreamTotalBitrate(const CaptureSettings& config, int index, DWORD* kbps);

// The server list with a stream entry per stream name, bound to the channel of the output of the
// same index (channels[i], 0 for none); a name without an output is left out with a log line.
std::vector<publish::ServerEntry> MakeServerList(const CaptureSettings& config, const std::vector<int32_t>& channels,
                                                const std::function<void(const std::u16string&)>& fileLog);

// The multiplexers' timecode interval in 100 ns: the frames at the frame rate, truncated.
int64_t TimecodeFrameInterval(int frames, double frameRate);

class EncodingGraph {
 public:
  explicit EncodingGraph(VendaroCore& core);

  // 0 or the failing step's code.
  int Build();

 private:
  void PrepareGraph();
  void AddMultiplexers();
  // The configuration of the multiplexer's pin "stream"; -108 with the step's texts otherwise.
  ComPtr<RyxFlvSDK::IFlvMuxConfig> StreamConfig(IBaseFilter* mux, const char16_t* findCall,
                                                const char16_t* queryCall);
  void ConfigureLatency();

  // Video: the source stage, the multiplexers' timecode, and the chain from the source to the
  // encoder and the output preview.
  void AddDvPairVideoSource();
  void FindVideoSource();
  // The DV Splitter behind the source's DV pin becomes the source.
  void SplitDvSource(const SplitterStep& step);
  ComPtr<IBaseFilter> AddSplitter(IPin* pOutSource, const char16_t* name, const char16_t* createCall,
                                  const char16_t* findCall, const char16_t* connectCall);
  void ConfigureTimecode();
  void BuildVideoChain();
  // Joins the filter behind the chain's end with the chain's pin category.
  HRESULT Join(IBaseFilter* filter);
  ComPtr<IBaseFilter> AddFilter(EncodingGraphEntries::Create create, const char16_t* name, int code,
                                const char16_t* createCall, const char16_t* addCall);
  void AddFrameRateController(const char16_t* name, const char16_t* addCall, bool resize);
  void AddDeinterlace();
  void AddYV12();
  void AddCrop();
  void AddResize();
  void AddVideoEncoder();
  void AddOutputPreview(IBaseFilter* encoder, const char16_t* encoderName);

  // Audio: the encoder by code, the source paths with the gap filler and resampler, the meters,
  // the encoder's settings and the fan-out to every multiplexer.
  void AddAudioEncoder();
  void BuildAudioChain();
  void AddDvPairAudioSource();
  void AddFillerAndResampler(IBaseFilter* splitter, const char16_t* connectCall);
  void SetCaptureFormat(IBaseFilter* source);
  void ConfigureAudioEncoder();
  // The MP3 encoder's output format with the current rate, the wanted byte rate and channels.
  HRESULT AudioBitRate();
  void FanOutAudio();

  // The output channels with their archive files, then the server list.
  void BindOutputs();
  void ConfigureServers();

  VendaroCore& m_core;
  const EncodingGraphEntries& m_entries;
  bool m_videoEnabled;
  bool m_audioEnabled;
  std::u16string m_videodevice;
  std::u16string m_audiodevice;
  bool m_dvPair = false;  // both devices deliver DV: a graph of its own
  int m_nStreams = 0;
  std::vector<ComPtr<IBaseFilter>> m_pFlvMuxFilters;
  ComPtr<IBaseFilter> m_pFilterAudioEncoder;
  ComPtr<IBaseFilter> m_pFilterSource;
  ComPtr<IBaseFilter> m_pFilterVideo;
  ComPtr<IBaseFilter> m_pAudioEnd;
  const GUID* m_pguidCategory = nullptr;
  bool m_videoSourcePresent = false;
  bool m_encoderIsMP3 = false;
  bool m_encoderIsAAC = false;
  bool m_dvAudioChainBuilt = false;
  std::vector<int32_t> m_channels;  // per output; 0 without a channel
};

}  // namespace VDCore
