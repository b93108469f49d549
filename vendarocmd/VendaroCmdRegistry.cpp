// The instance registry from the console's side: the session's identifier and line, the stop and
// DVR requests of other invocations, and the running session's poll of its own line.
#include <unistd.h>

#include "engine/IVendaroCore.h"
#include "media/framework/PathFunctions.h"
#include "media/framework/TextFunctions.h"
#include "platform/win32/FileMapping.h"
#include "platform/win32/Handle.h"
#include "platform/win32/LastError.h"
#include "platform/win32/ModuleFileName.h"
#include "platform/win32/Process.h"
#include "platform/win32/WideString.h"
#include "vendarocmd/CommonDataFile.h"
#include "vendarocmd/ConsoleFunctions.h"
#include "vendarocmd/VendaroCmd.h"
#include "vendarodlg/SessionRules.h"

namespace {

// Lets separate invocations find and steer a running session through a shared registry with one
// line per session. RegisterInstance adds the line under an identifier made from the session's
// first output, and UnregisterInstance takes it out at the stop. A sender goes through
// SendRequest, which rebuilds the same identifier from its argument and rewrites the line with the
// request in it. The running session reads its own line on each poll through ReadOwnCommand and
// IsStopRequested, and RunDvrCommand or RunDvrStateCommand passes a DVR request to the engine.
// Stream names or output files must be built before registration, since the identifier depends on
// them.
constexpr DWORD kDvrRequestCommand = 8;
constexpr DWORD kDvrStateCommand = 9;

// This program's file name, as the registry compares it with a registered process's.
std::u16string OwnProgramName() {
  WCHAR path[MAX_PATH] = {};
  if (GetModuleFileNameW(nullptr, path, MAX_PATH) == 0) return u"<curProcessName>";
  const std::u16string full = path;
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole text is kept.
  return full.substr(full.rfind(u'/') + 1);
}

// Tells only that the process id can be opened, not that it belongs to this program;
// RegisterInstance compares the file name for that. A failed open counts as ended.
bool ProcessExists(const InstanceRegistryEntry& entry) {
  HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, entry.ProcessIdValue());
  if (process == nullptr) return false;
  CloseHandle(process);
  return true;
}

// Every request moves the sequence to one the session has not acted on: 1 to 255, then 1 again.
void SetDvrSequence(InstanceRegistryEntry& entry) { entry.sequence = entry.sequence == 255 ? 1 : entry.sequence + 1; }

}  // namespace

HRESULT CVendaroCmd::GetUniqueIdentifier(std::u16string& identifier) const {
  const ConsoleSettings& s = m_settings;
  if (s.publishingEnabled) {
    if (s.primaryUrl.empty() || s.streamName.empty() || s.streamNames.empty()) return E_FAIL;
    identifier = s.primaryUrl + u"+" + s.streamNames.front();
    return S_OK;
  }
  if (!s.fileEnabled || s.outputFiles.empty()) return E_FAIL;
  std::u16string full;
  // Made absolute so that it equals what IdentifierKey makes of a bare file name typed by a
  // sender.
  if (!ResolvePath(full, m_defaultOutputFolder, s.outputFiles.front())) return E_FAIL;
  identifier = full;
  return S_OK;
}

std::u16string CVendaroCmd::GetProcessIdText() const { return Utf8ToUtf16(std::to_string(getpid())); }

// S_OK means the registry is mapped. S_FALSE means it is not used: a session then runs
// unregistered, and SendRequest does not take it for a failure. E_FAIL comes back only to a sender
// whose mapping could not be created.
HRESULT CVendaroCmd::MapInstanceRegistry(bool sender) {
  m_registry.Close();
  unsigned major = 0;
  // An unknown version is treated as an old one and takes the branch that needs no file.
  if (!GetWindowsMajorVersion(major)) major = 5;
  bool created = false;
  if (major < 6) {
    // INVALID_HANDLE_VALUE asks for a mapping backed by the paging file and shared by its name
    // alone.
    created = m_registry.Create(INVALID_HANDLE_VALUE, PAGE_READWRITE, InstanceRegistry::kAreaSize, u"LVQEMappingObject");
  } else {
    std::u16string path;
    GetCommonDataFilePath(u"lvqsessions.dat", true, path);
    const auto open = [&path](DWORD disposition) {
      return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    HANDLE file = open(OPEN_EXISTING);
    // Made only when missing: emptying a file another encoder has just made and registered in
    // would lose its line.
    if (file == INVALID_HANDLE_VALUE && !sender) {
      file = open(CREATE_NEW);
      // Another encoder may create the file between the two calls; CREATE_NEW then fails, and the
      // file it made is opened instead.
      if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) file = open(OPEN_EXISTING);
    }
    if (file == INVALID_HANDLE_VALUE) return S_FALSE;
    // Whoever else may write the file could stop or drive this user's sessions.
    if (!IsFilePrivateToUser(file)) {
      CloseHandle(file);
      Log(u"The instance registry " + path + u" is not used: it must belong to this user and be writable by no one "
          u"else." + (sender ? u"" : u" The session runs unregistered."));
      return S_FALSE;
    }
    created = m_registry.Create(file, PAGE_READWRITE, InstanceRegistry::kAreaSize, sender ? u"SharedFile" : u"LVQEMappingObject");
    if (!created) m_registry.Close();
  }
  if (!created) {
    Log(u"Unable to initialize Shared Memory.");
    return sender ? E_FAIL : S_FALSE;
  }
  return S_OK;
}

// S_FALSE lets the session run without a line, while E_FAIL makes StartEncoding give up, as when a
// live copy of this program holds the same identifier.
HRESULT CVendaroCmd::RegisterInstance() {
  if (MapInstanceRegistry(false) != S_OK) return S_FALSE;
  std::u16string identifier;
  if (FAILED(GetUniqueIdentifier(identifier))) {
    Log(u"GetUniqueIdentifier Failed!");
    return E_FAIL;
  }
  if (identifier.find_first_of(u"#\n") != std::u16string::npos) {
    Log(u"The unique identifier \"" + identifier + u"\" holds \"#\" or a line feed, which the instance registry cannot "
        u"store. The session runs unregistered.");
    // Closing makes IsMapped false, so the later UnregisterInstance has nothing to do and returns
    // S_OK.
    m_registry.Close();
    return S_FALSE;
  }
  // Held over the search, the removal and the adding, so that two sessions starting together
  // cannot both find the identifier free.
  InstanceRegistry::Lock lock(m_registry);
  InstanceRegistryEntry entry;
  if (m_registry.FindEntry(identifier, entry)) {
    HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, entry.ProcessIdValue());
    if (process != nullptr) {
      WCHAR name[MAX_PATH] = {};
      const DWORD length = GetModuleBaseNameW(process, nullptr, name, MAX_PATH);
      CloseHandle(process);
      // A process that runs but cannot be told apart may be a copy of this program: it keeps
      // the line.
      if (length == 0 || StringEqualsNoCase(name, OwnProgramName())) return E_FAIL;
    }
    // Reached when the registered process is gone or its id now belongs to a different program:
    // the line is a leftover and is replaced.
    m_registry.RemoveEntry(identifier);
  }
  if (!m_registry.AddEntry({identifier, GetProcessIdText()})) {
    Log(u"The instance registry is full. The session runs unregistered.");
    m_registry.Close();
    return S_FALSE;
  }
  return S_OK;
}

// Builds the identifier afresh, so the settings it comes from must not have changed since
// RegisterInstance, or the line would not be found.
HRESULT CVendaroCmd::UnregisterInstance() {
  if (!m_registry.IsMapped()) return S_OK;
  std::u16string identifier;
  if (FAILED(GetUniqueIdentifier(identifier))) {
    Log(u"GetUniqueIdentifier Failed!\n");
    return E_FAIL;
  }
  if (!m_registry.RemoveEntry(identifier)) {
    Log(u"UnregisterAppShrdMem Failed!\n");
    return E_FAIL;
  }
  return S_OK;
}

std::u16string CVendaroCmd::IdentifierKey(const std::u16string& text, bool keepText) const {
  if (text.size() > 4 && (text.ends_with(u".flv") || text.ends_with(u".f4v"))) {
    std::u16string full;
    return ResolvePath(full, m_defaultOutputFolder, text) ? full : keepText ? text : std::u16string();
  }
  return keepText || text.find(u'+') != std::u16string::npos ? text : std::u16string();
}

void CVendaroCmd::ListRunningSessions() {
  const std::u16string list = m_registry.ListIdentifiers();
  Log(list.empty() ? u"No LVQE process is running.\n" : u"All running LVQE sessions are:\n" + list);
}

// Empty text lists the sessions and sends nothing. Otherwise the result is S_OK for a stored
// request, S_FALSE when no session matches and E_FAIL when the line could not be rewritten.
HRESULT CVendaroCmd::SendRequest(const std::u16string& text, const std::function<void(InstanceRegistryEntry&)>& change,
                                 const std::u16string& sent) {
  if (FAILED(MapInstanceRegistry(true))) return E_FAIL;
  // The whole read-modify-write under one lock, so no other sender's request is lost.
  InstanceRegistry::Lock lock(m_registry);
  // A session that ended without its stop (killed, crashed) left its line: it runs no more.
  m_registry.RemoveEntriesIf([](const InstanceRegistryEntry& e) { return !ProcessExists(e); });
  if (text.empty()) {
    ListRunningSessions();
    return S_OK;
  }
  const std::u16string key = IdentifierKey(text, false);
  InstanceRegistryEntry entry;
  if (key.empty() || !m_registry.FindEntry(key, entry)) {
    Log(u"LVQE with provided Unique Identifier not running.");
    ListRunningSessions();
    return S_FALSE;
  }
  // A line is changed by removing it and adding the altered copy; entry keeps the original so that
  // it can be put back.
  if (!m_registry.RemoveEntry(key)) return E_FAIL;
  InstanceRegistryEntry changed = entry;
  change(changed);
  if (!m_registry.AddEntry(changed)) {
    // A longer line that does not fit: the session keeps its line as it was.
    m_registry.AddEntry(entry);
    Log(u"The request could not be stored: the instance registry is full.");
    return E_FAIL;
  }
  Log(sent);
  return S_OK;
}

// Leaves the DVR sequence alone, because IsStopRequested looks at the stop flag and not at the
// sequence.
HRESULT CVendaroCmd::SendStopCommand() {
  return SendRequest(
      m_options.stopId, [](InstanceRegistryEntry& e) { e.stopRequest = true; }, u"Stop command send to LVQE.\n");
}

// All three request flags are overwritten, so a newer DVR request replaces one the session has not
// read yet.
HRESULT CVendaroCmd::SendDvrCommand(bool start, bool stop, bool state) {
  const CommandOptions& o = m_options;
  const std::u16string& text = o.dvrStart ? o.dvrStartId : o.dvrStop ? o.dvrStopId : o.dvrStateId;
  const std::u16string sent = o.dvrStart  ? u"DVR Start command send to LVQE.\n"
                              : o.dvrStop ? u"DVR Stop command send to LVQE.\n"
                                          : u"DVR State command send to LVQE.\n";
  const auto change = [start, stop, state](InstanceRegistryEntry& e) {
    SetDvrSequence(e);
    e.dvrStartRequest = start;
    e.dvrStopRequest = stop;
    e.dvrStateRequest = state;
  };
  return SendRequest(text, change, sent);
}

// Returns true once for each new request. Sequence 0 marks a line without any DVR request, and a
// sequence equal to m_registrySequence was handled by an earlier poll.
bool CVendaroCmd::ReadOwnCommand(bool& start, bool& stop, bool& state) {
  start = stop = state = false;
  std::u16string identifier;
  InstanceRegistryEntry entry;
  if (FAILED(GetUniqueIdentifier(identifier)) || !m_registry.FindEntry(identifier, entry)) return false;
  if (entry.sequence == 0 || entry.sequence == m_registrySequence) return false;
  start = entry.dvrStartRequest;
  stop = entry.dvrStopRequest;
  state = entry.dvrStateRequest;
  // Remembered here because the line is not changed after reading: if it still holds 7 at the next
  // poll, the request is not run again.
  m_registrySequence = entry.sequence;
  return true;
}

// The flag stays set in the line until StopEncoding unregisters the session.
bool CVendaroCmd::IsStopRequested() {
  std::u16string identifier;
  InstanceRegistryEntry entry;
  return SUCCEEDED(GetUniqueIdentifier(identifier)) && m_registry.FindEntry(identifier, entry) && entry.stopRequest;
}

// If both flags are set, start wins. Having neither is no error and sends nothing.
HRESULT CVendaroCmd::RunDvrCommand(bool start, bool stop) {
  if (!m_settings.publishingEnabled) {
    Log(u"Streaming to OBQ is disabled. Requested DVR operation will not be performed.");
    return E_FAIL;
  }
  if (!start && !stop) return S_OK;
  DVRSettings record = MakeDvrCommand(start, !m_firstDvrCommand);
  if (m_engine == nullptr) return S_OK;
  if (start) {
    Log(u"Start DVR command received");
    CheckDvrStreamPrefixes();
    m_usageReporter.LogEvent(u"During_Encoding", u"DVR", u"DVR_Record");
  } else {
    Log(u"Stop DVR command received");
    m_usageReporter.LogEvent(u"During_Encoding", u"DVR", u"DVR_Pause");
  }
  // The record is a local variable, so the pointer is valid only while this call runs.
  m_engine->SendCommand(kDvrRequestCommand, &record);
  // Cleared only after a command has gone to the engine; a call made without an engine still
  // leaves the next one as the first.
  m_firstDvrCommand = false;
  return S_OK;
}

void CVendaroCmd::RunDvrStateCommand() {
  Log(u"Get DVR State command received");
  if (m_engine != nullptr) m_engine->SendCommand(kDvrStateCommand, nullptr);
}

// Only warns, and only for the format codes tested here; the DVR command goes ahead either way.
void CVendaroCmd::CheckDvrStreamPrefixes() {
  const ConsoleSettings& s = m_settings;
  if (!(s.videoEnabled && s.videoFormat == 2) && !(s.audioEnabled && (s.audioFormat == 3 || s.audioFormat == 4))) return;
  if (LacksMp4Prefix(s.streamNames, true)) Log(kMp4PrefixWarning);
}
