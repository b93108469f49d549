#pragma once
// The console encoder's program object: options, profile, log file, console output and the
// settings the session is run with.
#include <functional>
#include <string>
#include <vector>

#include "platform/com/HResult.h"
#include "profile/CaptureDeviceServices.h"
#include "profile/EncodingProfile.h"
#include "vendarocmd/AutoRestart.h"
#include "vendarocmd/CommandOptions.h"
#include "vendarocmd/ConsoleSettings.h"
#include "vendarocmd/InstanceRegistry.h"
#include "vendarodlg/SessionLogFile.h"
#include "vendarodlg/UsageReporter.h"

namespace VDCore {
struct IVendaroCore;
}

class CVendaroCmd {
 public:
  // commandLine: the program's own command line, its absolute path first.
  explicit CVendaroCmd(const std::u16string& commandLine, const CaptureDeviceServices& devices = {});
  ~CVendaroCmd();
  CVendaroCmd(const CVendaroCmd&) = delete;
  CVendaroCmd& operator=(const CVendaroCmd&) = delete;

  // The whole run; the process's exit code: 0 when the run did what was asked, 1 otherwise.
  int Run(const std::vector<std::u16string>& arguments);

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
  // session is stopped and unregistered and the engine shut down, so that the new process can
  // open the devices.
  bool StartRestartTimer();
  void StopRestartTimer();
  HRESULT StopForRestart();

  // Called with the index of each argument that held a secret once it has been read, so that
  // its text can be wiped from the process's argument memory.
  void SetArgumentBlanker(std::function<void(int index)> blanker) { m_blankArgument = std::move(blanker); }

  const CommandOptions& Options() const { return m_options; }
  const std::u16string& StoredCommandLine() const { return m_commandLine; }
  const std::u16string& ModuleFolder() const { return m_moduleFolder; }
  ConsoleSettings& Settings() { return m_settings; }
  EncodingProfile& Profile() { return m_profile; }
  int ExitCode() const { return m_exitCode; }
  bool RestartEnabled() const { return m_restart; }
  unsigned RestartMinutes() const { return m_restartMinutes; }
  // Whether a statistics block of lineCount lines is on screen.
  void SetStatusBlock(bool shown, int lineCount) {
    m_statusShown = shown;
    m_statusLines = lineCount;
  }

 private:
  void ChooseProfile(bool& missing, bool& usable, bool& loaded, std::u16string& warnings);
  void ReportProfileProblems(bool missing, bool usable, const std::u16string& warnings);
  void ChooseRestartInterval();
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
  // The one line a run ends with when it asks for what this build cannot do.
  void ReportUnavailable(const std::u16string& what);

  CommandOptions m_options;
  EncodingProfile m_profile;
  SessionLogFile m_logFile;
  std::u16string m_moduleFolder;
  std::u16string m_defaultOutputFolder;
  std::u16string m_commandLine;
  ConsoleSettings m_settings;
  bool m_restart = false;
  unsigned m_restartMinutes = 0;
  bool m_statusShown = false;
  int m_statusLines = 0;
  bool m_profileUnusable = false;
  int m_exitCode = 1;
  CaptureDeviceServices m_devices;
  std::function<void(int)> m_blankArgument;
  UsageReporter m_usageReporter;
  // The session's engine; created and owned by the session.
  VDCore::IVendaroCore* m_engine = nullptr;
  InstanceRegistry m_registry;
  // Set until the first DVR request of the session has been sent; the last sequence acted on.
  bool m_firstDvrCommand = true;
  std::uint8_t m_registrySequence = 0;
  CAutoRestart m_autoRestart{this};
};
