#include "vendarocmd/VendaroCmd.h"

#include <filesystem>

#include "media/framework/ProgramFolders.h"
#include "platform/win32/CommandLine.h"
#include "platform/win32/ConsoleControl.h"
#include "platform/win32/ModuleFileName.h"
#include "platform/win32/WideString.h"
#include "vendarocmd/ConsoleFunctions.h"
#include "vendarocmd/StoredCommandLine.h"
#include "vendarodlg/CrashReport.h"
#include "vendarodlg/HelpClient.h"
#include "vendarodlg/VersionBlock.h"

namespace {

std::u16string ProgramFolder() {
  WCHAR program[MAX_PATH] = {};
  if (GetModuleFileNameW(nullptr, program, MAX_PATH) == 0) return {};
  std::u16string path = program;
  return path.substr(0, path.rfind(u'/') + 1);
}

// The session that Ctrl+C, a closed terminal or a service stop ends; one per process.
std::atomic<CVendaroCmd*> g_session{nullptr};

// A second signal, or one after the session has ended, ends the process at once.
BOOL StopOnConsoleControl(DWORD) {
  CVendaroCmd* session = g_session;
  return session != nullptr && session->PostStopSignalled();
}

}  // namespace

CVendaroCmd::CVendaroCmd(const std::u16string& commandLine, const CaptureDeviceServices& devices,
                         EngineFactory engines, TimerTickSource* ticks)
    : m_engines(std::move(engines)),
      m_moduleFolder(ProgramFolder()),
      m_commandLine(CleanStoredCommandLine(commandLine)),
      m_devices(devices),
      m_timerService(ticks != nullptr ? std::make_unique<TimerService>(*ticks) : std::make_unique<TimerService>()) {
  GetVideoFolder(m_defaultOutputFolder);
}

CVendaroCmd::~CVendaroCmd() {
  // The restart timer goes first: a restart under way needs the command thread.
  StopRestartTimer();
  m_autoRestart.Close();
  // A command thread still running is asked to end first: the engine goes only after it.
  AbortCommandThread();
  m_timerService->RemoveTimer(kPollTimerId);
  if (m_engine != nullptr) {
    m_engines.destroy(m_engine);
    m_engine = nullptr;
    Log(u"Closing Application.\n");
  }
  m_logFile.Close();
  m_usageReporter.CloseSession();
}

int CVendaroCmd::RunProgram(const std::vector<std::u16string>& arguments) {
  InstallCrashHandler(CrashFilter);
  PrintBanner();
  if (FAILED(Initialize(arguments)) || SUCCEEDED(HandleOneShotCommands())) return m_exitCode;
  // From here a stop signal runs the stop sequence of a stop request, on the command thread.
  g_session = this;
  SetConsoleCtrlHandler(StopOnConsoleControl, TRUE);
  if (FAILED(StartCommandThread())) {
    AbortCommandThread();
  } else {
    // The session runs until a command ends the thread.
    Close();
  }
  SetConsoleCtrlHandler(StopOnConsoleControl, FALSE);
  g_session = nullptr;
  return m_exitCode;
}

void CVendaroCmd::PrintBanner() {
  WriteToConsole(u"Quenmark\u00AE Lumivex\u00AE Command Line Utility v " + GetVersionString(u"ProductVersion") + u"\n" +
                 kLegalCopyright + u"\n\n");
}

HRESULT CVendaroCmd::Initialize(const std::vector<std::u16string>& arguments) {
  if (FAILED(ParseCommandLine(arguments))) return E_FAIL;
  if (m_options.gui) {
    // The window program takes over; nothing else of the command line counts.
    m_exitCode = SUCCEEDED(LaunchGui()) ? 0 : 1;
    return E_FAIL;
  }
  const CommandOptions& o = m_options;
  if (o.stop || o.unregister || (o.dvrStart && !o.dvrStartId.empty()) || o.dvrStop || o.dvrState) return S_OK;

  bool missing = false;
  bool usable = true;
  bool loaded = false;
  std::u16string warnings;
  ChooseProfile(missing, usable, loaded, warnings);
  if (loaded && usable) ProfileToSettings();
  m_profileUnusable = !usable;
  if (FAILED(OpenLogFile(usable))) return E_FAIL;
  ReportProfileProblems(missing, usable, warnings);
  if (!usable) return E_FAIL;
  ChooseRestartInterval();
  return S_OK;
}

void CVendaroCmd::ChooseRestartInterval() {
  if (m_options.restartGiven)
    m_restartMinutes = m_options.restartMinutes;
  else if (m_settings.restartEnabled)
    m_restartMinutes = m_settings.restartDays * 1440 + m_settings.restartHours * 60 + m_settings.restartMinutes;
  // An interval of 0 minutes is no restart.
  m_restart = m_restartMinutes != 0;
}

HRESULT CVendaroCmd::HandleOneShotCommands() {
  const CommandOptions& o = m_options;
  HRESULT result = S_OK;
  if (o.dvrStart && !o.dvrStartId.empty()) {
    result = SendDvrCommand(true, false, false);
  } else if (o.dvrStop) {
    result = SendDvrCommand(false, true, false);
  } else if (o.dvrState) {
    result = SendDvrCommand(false, false, true);
  } else if (o.stop) {
    result = SendStopCommand();
  } else if (o.unregister) {
    result = UnregisterFromOsLaunch();
  } else {
    // Whatever the registration gives, the session starts.
    if (o.registerOsLaunch) RegisterWithFilledLists();
    return E_FAIL;
  }
  // A request that found no session, or a listing where a removal was asked for, did not do
  // what was asked.
  m_exitCode = result == S_OK ? 0 : 1;
  return S_OK;
}

HRESULT CVendaroCmd::LaunchGui() {
  const std::vector<std::u16string> arguments = CommandLineToArgvW(m_commandLine);
  std::u16string extra;
  for (std::size_t i = 1; i + 1 < arguments.size(); ++i) {
    if (_wcsicmp(arguments[i].c_str(), u"/p") == 0) {
      extra = u"/p " + QuoteCommandLineArgument(arguments[i + 1]) + u" ";
      break;
    }
  }
  const std::u16string program = m_moduleFolder + u"Lumivex";
  std::error_code error;
  if (!std::filesystem::is_regular_file(Utf16ToUtf8(program), error)) {
    WriteToConsole(u"Lumivex.exe not found\n");
    return E_FAIL;
  }
  std::u16string commandLine = u"\"" + program + u"\" " + extra;
  STARTUPINFOW startup{sizeof(STARTUPINFOW)};
  PROCESS_INFORMATION process{};
  // A session of its own: the window program outlives this console.
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr, nullptr,
                      &startup, &process)) {
    WriteToConsole(u"ERROR : Lumivex.exe could not be launched\n");
    return E_FAIL;
  }
  return S_OK;
}

void CVendaroCmd::ShowHelp() {
  if (OpenHelpClient()) {
    m_exitCode = 0;
    return;
  }
  Log(u"Error encountered while opening help. Please check if Kovhelp.dll is present, your internet connection is "
      u"working or try re-installing the application");
  m_exitCode = 1;
}
