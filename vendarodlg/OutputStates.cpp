/*
 * Asks the engine how its outputs are doing and turns the answers into the status line.
 * ReadOutputStates reduces the numeric states of connections, streams and files to flags, and
 * BuildStatusLine makes the text from those flags and the configured addresses. The three getters
 * return a neutral number when the engine lacks the needed interface, so a missing engine part
 * reads as an idle output.
 */
#include "vendarodlg/OutputStates.h"

#include "media/framework/TextFunctions.h"
#include "platform/win32/WideString.h"
#include "publish/output/IConnectionConfig.h"
#include "publish/output/IFileConfig.h"
#include "vendarodlg/EngineInterface.h"

// The fallback 0 is neither 1 (connected) nor 2 (reconnecting) as ReadOutputStates tests them.
int GetConnectionState(VDCore::IVendaroCore* engine, const std::u16string& url) {
  auto* connections = EngineInterface<publish::IConnectionConfig>(engine);
  return connections != nullptr ? connections->GetServerState(StringToNarrow(url)) : 0;
}

// Here 0 means streaming, so the fallback has to be another number.
int GetStreamState(VDCore::IVendaroCore* engine, const std::u16string& url, const std::u16string& name) {
  auto* connections = EngineInterface<publish::IConnectionConfig>(engine);
  return connections != nullptr ? connections->GetStreamState(StringToNarrow(url), StringToNarrow(name)) : 1;
}

int GetArchiveState(VDCore::IVendaroCore* engine, const std::u16string& path) {
  auto* files = EngineInterface<publish::IFileConfig>(engine);
  return files != nullptr ? files->GetFileState(path) : 2;
}

OutputStates ReadOutputStates(VDCore::IVendaroCore* engine, const OutputTargets& targets) {
  OutputStates states;
  if (targets.streamOn) {
    const int primary = GetConnectionState(engine, targets.primaryUrl);
    const int backup = GetConnectionState(engine, targets.backupUrl);
    states.primaryConnected = primary == 1;
    states.backupConnected = backup == 1;
    states.primaryReconnecting = primary == 2;
    states.backupReconnecting = backup == 2;
    // One running stream is enough to set a flag. Once it is set, the || skips further queries for
    // that server.
    for (const std::u16string& name : targets.streamNames) {
      states.primaryStreaming = states.primaryStreaming || GetStreamState(engine, targets.primaryUrl, name) == 0;
      states.backupStreaming = states.backupStreaming || GetStreamState(engine, targets.backupUrl, name) == 0;
    }
  }
  if (targets.fileOn) {
    for (const std::u16string& path : targets.archiveNames)
      states.recording = states.recording || GetArchiveState(engine, path) == 1;
  }
  return states;
}

std::u16string BuildStatusLine(const OutputStates& states, const OutputTargets& targets) {
  std::u16string primary;
  std::u16string backup;
  if (states.recording || states.Streaming() || states.Reconnecting()) {
    const auto state = [](bool reconnecting, bool streaming) -> std::u16string {
      // Reconnecting wins over streaming when both flags are set.
      return reconnecting ? u"Attempting to reconnect" : streaming ? u"Streaming" : u"";
    };
    if (!targets.primaryUrl.empty()) primary = state(states.primaryReconnecting, states.primaryStreaming);
    if (!targets.backupUrl.empty()) backup = state(states.backupReconnecting, states.backupStreaming);
  }
  std::u16string line = states.recording ? u"Encoding to file" : u"";
  // An empty part adds nothing, not even the " and ".
  const auto append = [&line](const std::u16string& text, const char16_t* where) {
    if (text.empty()) return;
    if (!line.empty()) line += u" and ";
    line += text + where;
  };
  // Equal states share one phrase: "Streaming to Primary and Backup...". Different ones are listed
  // in turn, as in "Encoding to file and Streaming to Primary and Attempting to reconnect to
  // Backup...".
  if (primary.empty() || !StringEqualsNoCase(primary, backup)) {
    append(primary, u" to Primary");
    append(backup, u" to Backup");
  } else {
    append(primary, u" to Primary and Backup");
  }
  // With nothing to report the line stays empty, without dots.
  if (!line.empty()) line += u"...";
  return line;
}
