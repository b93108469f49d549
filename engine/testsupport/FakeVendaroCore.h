#pragma once
// An engine for the front ends' tests: it records every call (with the settings record of
// SetSettings), answers the settings, connection and file interfaces from tables the test sets,
// fails a call on request and raises events on a thread of its own, as the real engine does.
// The test owns it; Factory() hands it out as the one engine and records its destruction.
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/AutoAdjustHost.h"
#include "engine/EngineFactory.h"
#include "engine/ICoreSettings.h"
#include "engine/IVendaroCore.h"
#include "engine/IVendaroCoreSink.h"
#include "platform/com/ComPtr.h"
#include "publish/output/IConnectionConfig.h"
#include "publish/output/IFileConfig.h"

class FakeVendaroCore final : public VDCore::IVendaroCore,
                              public VDCore::ICoreSettings,
                              public publish::IConnectionConfig,
                              public publish::IFileConfig {
 public:
  struct Event {
    std::u16string category;
    std::u16string name;
    std::u16string text1 = {};
    std::u16string text2 = {};
  };

  FakeVendaroCore();
  ~FakeVendaroCore() override;

  // create gives this engine (null after FailCall("CreateVendaroCore")); destroy records
  // "DestroyVendaroCore" after a Shutdown.
  EngineFactory Factory();

  // The call of that name answers result (a negative video or audio result of BuildSourceGraph
  // through the names "BuildSourceGraph.video" and "BuildSourceGraph.audio").
  void FailCall(const std::string& name, HRESULT result);
  void SetTimecodeCapabilities(bool timecode, bool burnIn);
  void SetStatistics(const EncodingStatistics& statistics);
  void SetConnectionStates(const publish::StatisticsTable& table);
  void SetServerState(const std::string& url, int32_t state);
  void SetStreamState(const std::string& url, const std::string& name, int32_t state);
  void SetFileState(const std::u16string& path, int32_t state);
  // FindFilter answers the filter under that name; GetAudioSourceFilter the audio source (each
  // with a reference of its own; null removes it).
  void SetGraphFilter(const std::u16string& name, IBaseFilter* filter);
  void SetAudioSourceFilter(IBaseFilter* filter);
  // When the named call comes, the event is raised from the engine's thread and the call returns
  // only once the sink took it (or, should it never, after a long time-out that is recorded as
  // the call "EventNotDelivered").
  void RaiseDuring(const std::string& call, const Event& event);

  // Raises the event from the engine's thread; returns at once, or once delivered with wait.
  void Raise(const Event& event, bool wait = false);
  bool HasSink();

  std::vector<std::string> Calls();
  // The records of the SetSettings calls, in order.
  std::vector<CaptureSettings> SettingsCalls();
  // The records of the DVR requests (command 8), in order.
  std::vector<DVRSettings> DvrRequests();
  // The records of the auto-adjust commands (6) and the output indexes of command 7, in order.
  std::vector<VDCore::AutoAdjustCommand> AutoAdjustCommands();
  std::vector<int32_t> PreviewSelections();
  // How often the encoding statistics were read.
  int StatisticsReads();
  // How often the publishing statistics (the connection states) were read.
  int ConnectionStateReads();
  // Waits (generously) until the call has come count times.
  bool WaitForCall(const std::string& name, int count = 1);

  // IUnknown
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }

  // IVendaroCore
  HRESULT GetDefaultSettings(CaptureSettings& settings) override;
  HRESULT SetSettings(const CaptureSettings& settings) override;
  HRESULT Initialize() override { return Record("Initialize"); }
  HRESULT BuildSourceGraph(bool reportErrors, int* videoResult, int* audioResult) override;
  HRESULT Prepare() override { return Record("Prepare"); }
  HRESULT Stop() override { return Record("Stop"); }
  HRESULT Start() override { return Record("Start"); }
  HRESULT SendCommand(DWORD code, void* data) override;
  HRESULT Shutdown() override { return Record("Shutdown"); }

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

  // IConnectionConfig: only the states are answered.
  void SetReconnectPolicy(publish::ReconnectPolicy) override {}
  void SetServers(const std::vector<publish::ServerEntry>&) override {}
  void ClearServers() override {}
  bool ConnectServer(const std::string&) override { return false; }
  bool DisconnectServer(const std::string&) override { return false; }
  bool ConnectServers() override { return false; }
  bool DisconnectServers() override { return false; }
  void SetDVRSettings(publish::DVRSettings) override {}
  void SetAutoAdjust(bool) override {}
  int32_t GetServerState(const std::string& url) override;
  int32_t GetStreamState(const std::string& url, const std::string& name) override;
  rtmpclient::INetConnection* GetNetConnection(const std::string&) override { return nullptr; }
  rtmpclient::INetStream* GetNetStream(const std::string&, const std::string&) override { return nullptr; }
  bool SetFrameDrop(const std::string&, const std::string&, int32_t, int32_t) override { return false; }
  void GetStatistics(publish::StatisticsTable& table) override;

  // IFileConfig
  int32_t GetFileState(std::u16string name) override;

 private:
  struct Pending {
    Event event;
    bool delivered = false;
  };

  // Records the call, raises what RaiseDuring set for it, and gives the result set for it (S_OK).
  HRESULT Record(const std::string& name);
  HRESULT ResultOf(const std::string& name);
  void Deliver();

  std::mutex m_lock;
  std::condition_variable m_changed;
  VDCore::IVendaroCoreSink* m_sink = nullptr;
  std::vector<std::string> m_calls;
  std::vector<CaptureSettings> m_settings;
  std::vector<DVRSettings> m_dvrRequests;
  std::vector<VDCore::AutoAdjustCommand> m_autoAdjustCommands;
  std::vector<int32_t> m_previewSelections;
  std::map<std::u16string, ComPtr<IBaseFilter>> m_graphFilters;
  ComPtr<IBaseFilter> m_audioSource;
  std::map<std::string, HRESULT> m_results;
  std::multimap<std::string, Event> m_raiseDuring;
  bool m_timecode[2] = {true, true};
  EncodingStatistics m_statistics;
  int m_statisticsReads = 0;
  int m_connectionStateReads = 0;
  publish::StatisticsTable m_connections;
  std::map<std::string, int32_t> m_serverStates;
  std::map<std::pair<std::string, std::string>, int32_t> m_streamStates;
  std::map<std::u16string, int32_t> m_fileStates;
  std::deque<std::shared_ptr<Pending>> m_events;
  bool m_ending = false;
  std::thread m_thread;  // the engine's thread: raises the events
};
