#pragma once
// The console encoder's program object: options, profile, log file, console output, the settings
// the session is run with, and the command thread that starts, watches and stops the session.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/EncodingStatistics.h"
#include "engine/EngineFactory.h"
#include "engine/ICoreSettings.h"
#include "media/framework/Thread.h"
#include "media/framework/TimerService.h"
#include "platform/com/HResult.h"
#include "publish/connectionmanager/ConnectionStatistics.h"
#include "profile/CaptureDeviceServices.h"
#include "profile/EncodingProfile.h"
#include "vendarocmd/AutoRestart.h"
#include "vendarocmd/CmdCoreSink.h"
#include "vendarocmd/CommandOptions.h"
#include "vendarocmd/CommandQueue.h"
#include "vendarocmd/ConsoleSettings.h"
#include "vendarocmd/InstanceRegistry.h"
#include "vendarodlg/SessionLogFile.h"
#include "vendarodlg/UsageReporter.h"

class CVendaroCmd final : public ryxcommon::OS::Thread, private TimerSink {
 public:
  // The command thread's commands, by who sends them: the main thread (1, 14), the restart timer
  // (2), the poll timer (10), the console control handler (15) and the engine's events (the
  // others).
  enum Command : uint32_t {
    kStartEncoding = 1,
    kStopForRestart = 2,
    kBufferLimitReached = 4,
    kWrongSampleTimestamp = 6,
    kH264InternalError = 7,
    kInsufficientDiskSpace = 8,
    kNoOutput = 9,
    kPoll = 10,
    kDeviceLost = 11,
    kDeviceAttached = 12,
    kRunFailed = 13,
    kAbort = 14,
    kStopSignalled = 15,
  };
  static constexpr uint32_t kPollTimerId = 10;

  // commandLine: the program's own command line, its absolute path first. ticks: the poll timer's
  // clock, one second when null.
  explicit CVendaroCmd(const std::u16string& commandLine, const CaptureDeviceServices& devices = {},
                       EngineFactory engines = {}, TimerTickSource* ticks = nullptr);
  ~CVendaroCmd() override;
  CVendaroCmd(const CVendaroCmd&) = delete;
  CVendaroCmd& operator=(const CVendaroCmd&) = delete;

  // The whole run; the process's exit code: 0 when the run did what was asked, 1 otherwise.
  int RunProgram(const std::vector<std::u16string>& arguments);

  // The command thread. Commands 1, 2 and 14 wait for the thread; the others are queued and
  // served in order, and dropped once the session has ended.
  HRESULT StartCommandThread();
  void AbortCommandThread();
  LONG CallCommand(uint32_t code) { return m_commands.Call(code); }
  void PostCommand(uint32_t code) { m_commands.Post(code); }
  // The command loop, on the command thread.
  DWORD Run();

  // The session, on the command thread.
  HRESULT StartEncoding();
  HRESULT StopEncoding();
  void StopAndEnd();
  void StopAndShutdown();
  void ShutdownEngine();
  void PollRegistryCommands();
  // A stop request (from the registry or a stop signal): the session stops and the program ends
  // with the profile saved and exit code 0.
  void StopOnRequest();
  // The console control handler's part: posts the stop once; false when a stop was posted
  // before or the session has ended, and the process is to end at once.
  bool PostStopSignalled();
  void OnEncodingError();
  void OnSessionStopped();
  void OnDeviceLost();
  void OnDeviceAttached() {}
  // The path with its tags for that output stream, resolved against the default output folder.
  bool ResolveOutputPath(const std::u16string& path, int index, std::u16string& fullPath) const;

  // The status screen and the usage report.
  void PrintSettings();
  void PrintStatistics();
  std::u16string BuildStateLine();
  void StartUsageSession();
  void ReportUsageStatistics();
  void ReportEncodingUsage();
  void ReportPublishingUsage();

  void PrintBanner();
  HRESULT Initialize(const std::vector<std::u16string>& arguments);
  // 0 when a one-shot action was carried out (the program ends), E_FAIL to go on and encode.
  HRESULT HandleOneShotCommands();
  HRESULT ParseCommandLine(const std::vector<std::u16string>& arguments);
  void PrintUsage();
  void ShowHelp();
  HRESULT LaunchGui();
  HRESULT LoadProfile(const std::u16string& path, std::u16string& warnings);
  HRESULT OpenLogFile(bool profileUsable);
  // The restart interval: "/t", else the profile's when its restart is on.
  void ChooseRestartInterval();

  // Output: see the .cpp of each for the rules.
  void Log(const std::u16string& text, bool raw = false);
  void PrintToConsole(const std::u16string& text, bool raw = false);
  void WriteToLogFile(const std::u16string& text, bool raw = false);
  int PrintError(const std::u16string& title, const std::u16string& message);
  void ReportError(int code);

  // The settings record and its conversions.
  void SetDefaultSettings();
  int ProfileToSettings();
  int SettingsToProfile();
  int FillCaptureSettings(CaptureSettings& settings) const;
  void UpdateFrameRate(const std::u16string& text);
  int GetFileSizeLimit() const;
  int GetDurationHours() const;
  int GetDurationMinutes() const;
  int GetDurationLimitSeconds() const;
  bool FindDefaultVideoDevice(std::u16string& name) const;
  bool FindDefaultAudioDevice(std::u16string& name) const;
  std::u16string ExpandNameTags(const std::u16string& nameTemplate, int index) const;

  // The instance registry: the session's line in it, the requests of other invocations.
  HRESULT GetUniqueIdentifier(std::u16string& identifier) const;
  std::u16string GetProcessIdText() const;
  // S_OK, 1 when the session runs unregistered (no registry, or one that cannot take it), or
  // E_FAIL (no identifier, or a running copy of this program holds it).
  HRESULT RegisterInstance();
  HRESULT UnregisterInstance();
  // S_OK when the request was stored or the list was asked for; S_FALSE when no session has the
  // identifier (the running ones are listed); E_FAIL when the registry cannot be used.
  HRESULT SendStopCommand();
  HRESULT SendDvrCommand(bool start, bool stop, bool state);
  // The poll of the session's own line: a DVR request not seen yet, and the stop request.
  bool ReadOwnCommand(bool& start, bool& stop, bool& state);
  bool IsStopRequested();
  HRESULT RunDvrCommand(bool start, bool stop);
  void RunDvrStateCommand();
  void CheckDvrStreamPrefixes();
  const InstanceRegistry& Registry() const { return m_registry; }

  // The OS-launch registrations ("/r" and "/u").
  HRESULT RegisterForOsLaunch();
  HRESULT UnregisterFromOsLaunch();

  // The restart timer. The session starts it at the end of a successful start (nothing happens
  // without the restart switch) and stops it when it stops and ends; the program's end waits for
  // it. StopForRestart is the timer's stop of the session before the program is replaced: the
  // poll timer is removed, and command 2 stops and unregisters the session and shuts the engine
  // down on the command thread, so that the new process can open the devices; E_UNEXPECTED when
  // the session has already ended and its loop closed.
  bool StartRestartTimer();
  void StopRestartTimer();
  HRESULT StopForRestart();
  HRESULT StopEncodingForRestart();

  // Called with the index of each argument that held a secret once it has been read, so that
  // its text can be wiped from the process's argument memory.
  void SetArgumentBlanker(std::function<void(int index)> blanker) { m_blankArgument = std::move(blanker); }

  const CommandOptions& Options() const { return m_options; }
  const std::u16string& StoredCommandLine() const { return m_commandLine; }
  const std::u16string& ModuleFolder() const { return m_moduleFolder; }
  ConsoleSettings& Settings() { return m_settings; }
  EncodingProfile& Profile() { return m_profile; }
  int ExitCode() const { return m_exitCode; }
  bool EngineExists() const { return m_engine != nullptr; }
  bool RestartEnabled() const { return m_restart; }
  unsigned RestartMinutes() const { return m_restartMinutes; }
  // Whether a statistics block of lineCount lines is on screen.
  void SetStatusBlock(bool shown, int lineCount) {
    std::lock_guard<std::mutex> hold(m_consoleLock);
    m_statusShown = shown;
    m_statusLines = lineCount;
  }

 protected:
  DWORD ThreadProc() override { return Run(); }

 private:
  // The poll timer's tick: command 10.
  void OnTimer(uint32_t id) override;
  // Serves one command; false when the loop ends.
  bool Serve(uint32_t code, bool needsAnswer);
  // The start's checks and steps; E_FAIL (or the failed call's result) ends the start.
  HRESULT CheckOutputs();
  HRESULT CheckDevices();
  HRESULT CreateEngine();
  void CheckTimecodeSupport(VDCore::ICoreSettings* core);
  HRESULT CheckPublishing();
  HRESULT BuildStreamNames(const std::u16string& text);
  HRESULT CheckOutputFiles();
  void WriteSessionHeader(VDCore::ICoreSettings* core);
  // A settings interface of the engine; null without an engine or when it gives none.
  template <class Interface>
  Interface* EngineInterface() {
    Interface* found = nullptr;
    if (m_engine == nullptr || FAILED(m_engine->QueryInterface(uuidof<Interface>(), reinterpret_cast<void**>(&found))))
      return nullptr;
    // The engine's interfaces live as long as the engine.
    found->Release();
    return found;
  }
  // The statistics block (its text and line count) and its drawing.
  std::u16string BuildStatisticsBlock(const EncodingStatistics& statistics, const publish::StatisticsTable* servers,
                                      int width, int& lineCount);
  void DrawStatisticsBlock(const std::u16string& block, int lineCount);

  void ChooseProfile(bool& missing, bool& usable, bool& loaded, std::u16string& warnings);
  void ReportProfileProblems(bool missing, bool usable, const std::u16string& warnings);
  // Replaces an "@path" value of "/ap" or "/ab" by the file's first line; false after an error.
  bool ResolveCredential(std::u16string& value);
  // S_OK with the registry mapped, S_FALSE without one (a sender then reads it as empty, an
  // encoder runs unregistered), E_FAIL when a sender cannot map it.
  HRESULT MapInstanceRegistry(bool sender);
  // The identifier looked up for a text given with an option: a ".flv" or ".f4v" name resolved
  // against the default output folder. Otherwise the registry's requests need a "+" (keepText
  // false: else empty), while "/u" takes the text as it is (keepText true).
  std::u16string IdentifierKey(const std::u16string& text, bool keepText) const;
  // Sets a request in the line of the session the text names, moving the line to the end.
  HRESULT SendRequest(const std::u16string& text, const std::function<void(InstanceRegistryEntry&)>& change,
                      const std::u16string& sent);
  void ListRunningSessions();
  // "/r" with its lists filled for the identifier.
  void RegisterWithFilledLists();

  EngineFactory m_engines;
  VDCore::IVendaroCore* m_engine = nullptr;
  CmdCoreSink m_sink{this};
  bool m_exit = false;
  // Set once the command thread has been created: it serves the queue until it closes it.
  std::atomic<bool> m_commandThreadStarted{false};
  std::atomic<bool> m_stopSignalled{false};
  CommandQueue m_commands;
  CommandOptions m_options;
  EncodingProfile m_profile;
  SessionLogFile m_logFile;
  std::u16string m_moduleFolder;
  std::u16string m_defaultOutputFolder;
  std::u16string m_commandLine;
  ConsoleSettings m_settings;
  bool m_restart = false;
  unsigned m_restartMinutes = 0;
  // The console output lock: the writers of four threads, the status block's fields and drawing.
  std::mutex m_consoleLock;
  bool m_statusShown = false;
  int m_statusLines = 0;
  // The block last composed; logged and emptied when the session stops.
  std::u16string m_statusText;
  bool m_encodingKept = false;
  EncodingStatistics m_keptEncoding;
  bool m_publishingKept = false;
  publish::StatisticsTable m_keptPublishing;
  bool m_profileUnusable = false;
  int m_exitCode = 1;
  CaptureDeviceServices m_devices;
  std::function<void(int)> m_blankArgument;
  UsageReporter m_usageReporter;
  std::unique_ptr<TimerService> m_timerService;
  InstanceRegistry m_registry;
  // Set until the first DVR request of the session has been sent; the last sequence acted on.
  bool m_firstDvrCommand = true;
  std::uint8_t m_registrySequence = 0;
  CAutoRestart m_autoRestart{this};
};
