#pragma once
// The encoding session: the settings copy, the graph, the embedded output manager, and the
// engine thread that serves commands (1 initialise, 4 stop, 5 start, 10 shut down; 6 to 9 while
// the graph runs). The graph is built, stopped and torn down on the caller's thread while the
// engine thread is idle; the engine thread runs it and watches it in the monitoring loop.
#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/ArchiveFiles.h"
#include "engine/AutoAdjustHost.h"
#include "engine/EncodingGraphEntries.h"
#include "engine/EncodingStatistics.h"
#include "engine/ICoreSettings.h"
#include "engine/RtmpBufferCheck.h"
#include "engine/IMuxSinkOwner.h"
#include "engine/MuxSink.h"
#include "engine/IVendaroCore.h"
#include "engine/IVendaroCoreSink.h"
#include "engine/TimecodeHandlerList.h"
#include "engine/TimecodeReaderHost.h"
#include "engine/VideoEncoderSetup.h"
#include "engine/Vp6BitrateCheck.h"
#include "media/framework/FunctorImpl.h"
#include "media/framework/CaptureSettings.h"
#include "media/framework/SyncObject.h"
#include "media/framework/Thread.h"
#include "media/encoders/IH264Compressor.h"
#include "media/encoders/IVP62Pyrel8E2.h"
#include "platform/com/ComPtr.h"
#include "platform/dshow/CaptureInterfaces.h"
#include "platform/win32/DiskFreeSpace.h"
#include "publish/autoadjust/IAutoAdjustConfig.h"
#include "platform/dshow/ConfigInterfaces.h"
#include "platform/vendor/avaac/AvLog.h"
#include "publish/output/COutputManager.h"
#include "publish/output/IOutputManagerSink.h"

namespace VDCore {

class VendaroCore final : public ryxcommon::OS::Thread,
                          public IVendaroCore,
                          public ICoreSettings,
                          public publish::IOutputManagerSink,
                          public IMuxSinkOwner,
                          public publish::IAutoAdjustConfig,
                          public publish::IAutoAdjustSink {
 public:
  enum Command : DWORD {
    kInitialize = 1,
    kStop = 4,
    kStart = 5,
    kAutoAdjust = 6,
    kSelectPreview = 7,  // data: the output index (int32_t)
    kDVRStart = 8,       // data: DVRSettings
    kDVRStop = 9,
    kShutdown = 10,
  };

  explicit VendaroCore(IVendaroCoreSink* sink);
  ~VendaroCore() override;

  // True when the engine thread runs.
  bool Started();
  // Hands the engine a graph built elsewhere (kind 1 source graph, 2 encoding graph), as the
  // graph builds do; for tests that build their own. Call it while the engine thread is idle.
  void SetGraph(IGraphBuilder* graph, ICaptureGraphBuilder2* builder, int32_t kind);
  // A copy of the session's settings.
  CaptureSettings Settings();
  // Where the monitoring loop asks for the archive volume's free bytes (tests answer any figure).
  using FreeSpaceQuery = BOOL (*)(LPCWSTR folder, uint64_t* freeBytes);
  void SetFreeSpaceQuery(FreeSpaceQuery query) { m_freeSpaceQuery = query; }
  // What the next encoding graph is built with (tests put failing stand-ins in).
  void SetEncodingGraphEntries(const EncodingGraphEntries& entries) { m_encodingGraphEntries = entries; }

  // IUnknown, for both interfaces.
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // IVendaroCore
  HRESULT GetDefaultSettings(CaptureSettings& settings) override;
  HRESULT SetSettings(const CaptureSettings& settings) override;
  HRESULT Initialize() override;
  HRESULT BuildSourceGraph(bool reportErrors, int* videoResult, int* audioResult) override;
  HRESULT Prepare() override;
  HRESULT Stop() override;
  HRESULT Start() override;
  HRESULT SendCommand(DWORD code, void* data) override;
  HRESULT Shutdown() override;

  // ICoreSettings
  HRESULT GetVideoSourceFilter(IBaseFilter** filter) override;
  HRESULT GetAudioSourceFilter(IBaseFilter** filter) override;
  HRESULT FindFilter(const char16_t* name, IBaseFilter** filter) override;
  HRESULT GetGraphBuilder(IGraphBuilder** builder) override;
  HRESULT GetCaptureGraphBuilder(ICaptureGraphBuilder2** builder) override;
  HRESULT GetTimecodeCapabilities(bool capabilities[2]) override;
  HRESULT GetStatistics(EncodingStatistics* statistics) override;
  HRESULT GetConnectionStates(publish::StatisticsTable& table) override;
  HRESULT SetAudioVolume(LONG percent) override;
  HRESULT GetAudioVolume(int* percent) override;

  // IOutputManagerSink
  void OnLog(const char* text) override;
  void OnStateChanged() override;
  void OnReconnectEnded(std::string url, bool reconnectionDisabled) override;

  // IAutoAdjustConfig: the video encoder of the running graph, found by name on every call.
  // The stream index is not used: the encoders' first stream is changed.
  HRESULT SetVideoBitrate(int32_t stream, int32_t kbps) override;
  HRESULT SetFrameRatePercent(int32_t stream, int32_t percent) override;
  HRESULT GetVideoBitrate(int32_t stream, int32_t* kbps) override;

  // The RTMP send-buffer fill of one server: KB, seconds; 0 when it is not connected.
  HRESULT GetBufferedSize(const std::string& url, int* kilobytes);
  HRESULT GetBufferedDuration(const std::string& url, double* seconds);

  // Log lines (also for the auto-adjust worker and the multiplexer sinks) and error reports; any
  // thread.
  void FileLog(const std::u16string& text) override;
  void OnAvLog(lvvendor::AvLogLevel level, const std::string& line);
  void DisplayLog(const std::u16string& text) override;

  // "Failed with error %x:" and the failed call's text.
  void LogFailure(HRESULT hr, const std::u16string& call);
  void ReportError(LONG code, const void* first = nullptr, const void* second = nullptr,
                   const void* third = nullptr);

  // IMuxSinkOwner; nothing without a graph.
  void PassMuxMetadataToChannels() override;
  void WriteFileMetadata(int32_t channel) override;

  // The encoding graph's build services, on the building thread.
  HRESULT ChangeVideoSettings();
  HRESULT ChangeAACSettings();
  HRESULT SendMetadataToMux();
  // An archive file of the output channel, an existing file of the name moved aside first.
  HRESULT CreateNewFile(const std::u16string& strFileName, int32_t chID, WORD maxFileSize, DWORD maxTime,
                        int32_t width, int32_t height);
  HRESULT StoreMetadataMessage();
  // The timecode plug-in from the folder beside the program; its filter in *readerFilter.
  HRESULT AttachTimecodeReader(IBaseFilter* captureFilter, IBaseFilter** readerFilter);
  // A conversion filter of the preview chains.
  struct ConverterStep;

 protected:
  DWORD ThreadProc() override;

 private:
  void SendEvent(const char16_t* category, const char16_t* name, const char16_t* text1 = u"",
                 const char16_t* text2 = u"");
  // Graph running and the monitoring loop, on the engine thread.
  HRESULT RunGraph();
  HRESULT RunFilterGraph();
  HRESULT MonitorLoop();
  // The checks of an encoding graph's round, in order; a result when one ended the session.
  std::optional<HRESULT> RunPeriodicChecks();
  std::optional<HRESULT> CheckDiskSpace();
  HRESULT CollectStatistics();
  HRESULT AdjustVP6QuantizerLimits();
  // After a multiplexer overflow: stop, reconnect the servers, new archive files, run again.
  // 0, -112 when a file could not be made again, or the failed run's result.
  HRESULT RestartGraph();
  void StartAutoAdjust();
  void ApplyAutoAdjustSettings();
  // The loop code of the last graph event that matters among those pending; -1 for none.
  int32_t PollGraphEvent();
  // Serves a command that arrived while the loop runs; false for 4 and 10, which end the loop
  // and are answered by the idle thread.
  bool ServeLoopCommand(DWORD code);
  // A fatal graph event: report, stop, tell the sink why.
  HRESULT StopOnGraphEvent(LONG error, const char16_t* cause);
  int32_t SelectPreviewStream(int32_t index);
  void StoreDVRSettings(const DVRSettings& settings);
  void ApplyDVRSettings();

  // The encoding graph and its outputs (EncodingGraph builds it).
  friend class EncodingGraph;
  int BuildEncodingGraph();
  double GetAudioQueueLimit();
  HRESULT AdviseMuxSinks();
  HRESULT UnadviseMuxSinks();

  // The encoding stop and the teardown; caller's thread, or the loop's own call.
  HRESULT StopEncoding();
  HRESULT StopFilterGraph();
  HRESULT DestroyGraph();
  // The enabled mixer input of the audio source: S_OK with it, S_FALSE without, E_FAIL without a
  // source.
  HRESULT FindEnabledMixerInput(ComPtr<IAMAudioInputMixer>& mixer);
  // The video encoders' settings interfaces, when the graph holds the encoder.
  HRESULT FindVP6Encoder(ComPtr<ryxds::IVP62Pyrel8E2>& encoder);
  HRESULT FindH264Encoder(ComPtr<ryxds::IH264Compressor>& encoder);

  // The source graph and its stages (a failed step throws its result code, which the stage
  // catches).
  int ResetSessionState();
  int ProbeVideoSource();
  int RemoveVideoSource();
  int RemoveAudioSource();
  HRESULT CreateGraph(const char16_t* builderCall);
  // Adds the video source; true when it was added, else its failure code in `failure`.
  bool BuildVideoStage(ComPtr<IBaseFilter>& pFilterSource, int& failure);
  // The three audio paths; each throws its failure code.
  int BuildDvAudioPath(bool videoAdded, bool videoDeliversDV, IBaseFilter* pFilterSource);
  void BuildTapeAudioPath(bool videoAdded, IBaseFilter* pFilterSource);
  void BuildAudioPath(IBaseFilter* pFilterSource);
  // The DV Splitter (or the tape demultiplexer, by class id) added as "dvSplit" behind the pin.
  ComPtr<IBaseFilter> AddDvSplitter(IPin* pOutSource, REFCLSID clsid, const char16_t* createCall, int code,
                                    bool connectChecked);
  // Splitter and DV Video Decoder behind the DV pin; gives the decoder.
  ComPtr<IBaseFilter> AddDvDecoderChain(IPin* pOutSource);
  // Logs the failure and throws the code when hr failed.
  void Check(HRESULT hr, int code, const char16_t* call = nullptr);
  // Finds the filter by its graph name; null when absent.
  ComPtr<IBaseFilter> FindByName(const char16_t* name);

  // Capture format and frame rate.
  int SetVideoCaptureFormat();
  int ChangeDVSize();
  HRESULT FallBackFrameRate(IAMStreamConfig* pStreamConfig, AM_MEDIA_TYPE* pamtVideoCap, double F);

  // The audio input chain.
  int AddAudioResampler(const std::u16string& audiodevice, IBaseFilter* pFilterSourceAudio, int channels,
                        int sampleRate, IBaseFilter** pAudioResampler, bool withFiller);
  int ConfigureAudioResampler();
  // Joins the pin to the filter's first free input; throws -109.
  void ConnectToFreeInput(IPin* output, IBaseFilter* downstream, const char16_t* findCall, const char16_t* connectCall);
  void OnFirstAudioSample(bool audio);
  static void GetMuxNameByIndex(int index, std::u16string& strMuxerName);

  // Previews and meters.
  int SetupInputVideoPreview(IBaseFilter* pFilter, const GUID* pguidCategory);
  int SetupVideoPreview(IBaseFilter* pFilterSource);
  int SetupAudioMeters(IBaseFilter* pFilter);
  int SetupEncoderAudioMeters(IBaseFilter* pFilter, IBaseFilter* pAudioEncoder);
  int SetupMeters(IBaseFilter* pFilter, IBaseFilter* pAudioEncoder);
  // The renderer the preview flag chooses (Video Renderer or Null Renderer) under the name, joined
  // from `from` (ConnectDirect, then RenderStream); a failed join removes it again and shows the
  // sentence. -105 when it cannot be made or added.
  HRESULT AddPreviewRenderer(IBaseFilter* from, const char16_t* variable, const char16_t* name,
                             const char16_t* addCall, const char16_t* sentence);
  int AddInputRenderer(IBaseFilter* from);
  // "Input Video Renderer" as a mixing renderer of one stream (a Null Renderer without previews,
  // which fails), joined from `from`; throws -105.
  ComPtr<IBaseFilter> AddMixingRenderer(IBaseFilter* from, const char16_t* createCall, const char16_t* connectCall);
  // Adds the conversion filter and joins `from` to it; a failed join removes it again and shows
  // the step's sentence. -105 when it cannot be made or added.
  HRESULT AddConverter(const ConverterStep& step, IBaseFilter* from, const GUID* category, bool fallBack,
                       ComPtr<IBaseFilter>& converter);
  // ["YV12" when the picture needs it, then] the preview format converter behind the tee.
  HRESULT AddConversionBehindTee(IBaseFilter* pFilterTee, const ConverterStep& rgb, ComPtr<IBaseFilter>& pFilterRGB);
  // A filter of ours added under the name; null after the logged failure.
  ComPtr<IBaseFilter> AddOwnFilter(HRESULT (*create)(IUnknown*, REFIID, void**), const char16_t* createCall,
                                   const char16_t* name, const char16_t* addCall);
  // An Infinite Pin Tee added under the name: 0, -105 when it cannot be made, `addFailure` when
  // it cannot be added.
  int AddTee(const char16_t* name, const char16_t* addCall, int addFailure, ComPtr<IBaseFilter>& pFilterTee);

  CaptureSettings m_Config;
  // Guards m_Config against the connection manager's thread reading the server list.
  ryxcommon::OS::CriticalSection m_configLock;
  IVendaroCoreSink* const m_pSink;
  std::atomic<int32_t> m_refCount{1};
  // Before the graph, so that the graph (with the plug-in's filter) goes before the library.
  TimecodeReaderHost m_timecodeHost{*this, m_timecodeSupported, m_burnInSupported};
  ComPtr<IGraphBuilder> m_pGraphBuilder;
  ComPtr<ICaptureGraphBuilder2> m_pCaptureGraphBuilder;
  EncodingStatistics m_statistics;
  ryxcommon::OS::CriticalSection m_statisticsLock;
  static constexpr int32_t kNoGraph = 0, kSourceGraph = 1, kEncodingGraph = 2;
  // DisconnectAll's mode that also forgets the channels' streams.
  static constexpr int32_t kDisconnectRelease = 2;
  int32_t m_graphKind = kNoGraph;
  bool m_videoSourceUsable = false;
  bool m_videoIsDV = false;
  bool m_convertToYV12 = false;
  bool m_audioIsVideoDevice = false;
  bool m_reportErrors = true;
  uint32_t m_monitorRounds = 0;
  bool m_diskSpaceLow = false;
  FreeSpaceQuery m_freeSpaceQuery = GetFolderFreeBytes;
  EncodingGraphEntries m_encodingGraphEntries;
  RtmpBufferCheck m_bufferCheck;
  Vp6BitrateCheck m_bitrateCheck;
  AutoAdjustHost m_autoAdjust;
  // Orders the bit-rate check's quantizer limits against the auto-adjust worker's.
  ryxcommon::OS::CriticalSection m_quantizerLock;
  publish::COutputManager m_OutputManager;
  ArchiveFiles m_archiveFiles{*this, m_OutputManager, m_Config};
  SharedSizeFlags m_vp6SharedSize{};
  TimecodeHandlerList m_timecodeHandlers;
  bool m_timecodeSupported = false;
  bool m_burnInSupported = false;
  // The output channels of the encoding graph and the handlers their multiplexers deliver to.
  std::vector<int32_t> m_channelIds;
  std::vector<std::unique_ptr<RyxFlvMux::PacketHandler>> m_channelHandlers;
  std::array<MuxSink*, 10> m_muxSinks{};
  std::array<DWORD, 10> m_muxSinkCookies{};
  // Writing to the archive files is off.
  std::atomic<bool> m_archiveStopped{false};
  // Set by the connection manager's thread when it gives a server up.
  std::atomic<bool> m_primaryGaveUp{false};
  std::atomic<bool> m_backupGaveUp{false};
  std::atomic<bool> m_lastConnectionState{false};
  // Handed to the audio gap filler, which holds it without owning it.
  quenmark::functor::MemberFunctor<VendaroCore> m_firstAudioSampleHandler{this, &VendaroCore::OnFirstAudioSample};
  // libavcodec's own lines go to the session's log file, never to the console; last, so that it
  // ends first.
  lvvendor::AvLogScope m_avLog{[this](lvvendor::AvLogLevel level, const std::string& line) { OnAvLog(level, line); }};
};

}  // namespace VDCore
