// The start of a session: its checks, the engine's calls in their order and the log's header.
#include "engine/ICoreSettings.h"
#include "media/framework/PathFunctions.h"
#include "media/framework/ProgramConfigFile.h"
#include "media/framework/TextFunctions.h"
#include "platform/win32/WideFormat.h"
#include "media/framework/ServerUrl.h"
#include "vendarocmd/VendaroCmd.h"
#include "vendarodlg/SessionRules.h"

namespace {

// Takes a session from its settings to a running engine. StartEncoding checks the devices, creates
// the engine and builds its source graph, then has CheckPublishing and CheckOutputFiles work out
// the stream names and files, claims the registry line and finally prepares and starts the engine.
// The checks leave their results in m_settings, where later steps read them, so their order
// matters. A failing step ends the start with its result code, and the poll and restart timers are
// set up only once the engine runs.
std::u16string WithoutTrailing(std::u16string text, char16_t c) {
  while (!text.empty() && text.back() == c) text.pop_back();
  return text;
}

}  // namespace

HRESULT CVendaroCmd::StartEncoding() {
  PrintSettings();
  if (m_options.error) {
    Log(u"\n");
    Log(FormatUtf16(u"Error: Unable to Start Encoding at OS Launch because the Unique Identifier at the time of OS "
                    u"Launch registration has been changed in profile. \nPlease unregister previous Unique "
                    u"Identifier [%s] and re register with updated profile or change the Unique Identifier of "
                    u"profile to [%s].",
                    m_options.errorId.c_str(), m_options.errorId.c_str()));
    return E_FAIL;
  }
  ConsoleSettings& s = m_settings;
  // Without a stream or a file there is nothing to produce, and no registry identifier could be
  // built either.
  if (!s.publishingEnabled && !s.fileEnabled) {
    ReportError(3);
    return E_FAIL;
  }
  if (FAILED(CheckDevices()) || FAILED(CreateEngine())) return E_FAIL;
  HRESULT hr = m_engine->Initialize();
  if (FAILED(hr)) return hr;
  int videoResult = 0;
  int audioResult = 0;
  hr = m_engine->BuildSourceGraph(true, &videoResult, &audioResult);
  if (FAILED(hr)) return hr;
  // The graph call can succeed as a whole while one device fails, so each device's own result is
  // tested as well.
  if (videoResult < 0) return videoResult;
  if (audioResult < 0) return audioResult;

  VDCore::ICoreSettings* core = EngineInterface<VDCore::ICoreSettings>();
  CheckTimecodeSupport(core);
  // A refused volume is only logged; the session goes on.
  if (s.audioEnabled && core != nullptr && core->SetAudioVolume(s.inputVolume) < 0)
    Log(FormatUtf16(u"Audio Device Error. The selected audio device \"%s\" doesn't allow setting volume intensity.",
                    s.audioDevice.c_str()));
  if (s.publishingEnabled && FAILED(CheckPublishing())) return E_FAIL;
  if (s.fileEnabled && FAILED(CheckOutputFiles())) return E_FAIL;

  // Must follow both output checks, because the identifier uses the first stream name or the first
  // output file.
  const HRESULT registered = RegisterInstance();
  // S_FALSE is not negative, so a session that could not use the registry still starts.
  if (registered < 0) {
    std::u16string identifier;
    GetUniqueIdentifier(identifier);
    Log(u"LVQE with UID \"" + identifier +
        u"\" is already registered in Shared memory. Please try changing your first output streamname or "
        u"filename(if not streaming to OBQ). Stopping encoding session.");
    return registered;
  }
  CaptureSettings capture;
  FillCaptureSettings(capture);
  // Handed over a second time, because the checks since CreateEngine have filled the name lists
  // and may have switched timecode off.
  m_engine->SetSettings(capture);
  const HRESULT prepared = m_engine->Prepare();
  // Comes before the header, which is written from m_profile, and before the test of prepared, so
  // the log of a failed start shows the settings too.
  SettingsToProfile();
  WriteSessionHeader(core);
  if (FAILED(prepared)) {
    // Only a line this session added is removed; with S_FALSE there is none.
    if (registered == S_OK) UnregisterInstance();
    return prepared;
  }
  const HRESULT started = m_engine->Start();
  if (FAILED(started)) return started;

  StartUsageSession();
  m_usageReporter.ReportEncodingSettings(capture);
  if (s.publishingEnabled && m_options.dvrStart) CheckDvrStreamPrefixes();
  // Each tick reaches OnTimer, which posts kPoll; the command thread then prints statistics and
  // reads the registry line.
  m_timerService->AddTimer(1, kPollTimerId, this);
  if (m_restart) StartRestartTimer();
  return started;
}

// An empty name counts as an error only for an input that is enabled. Whether a named device
// really works shows later, when the source graph is built.
HRESULT CVendaroCmd::CheckDevices() {
  const ConsoleSettings& s = m_settings;
  if (s.videoEnabled) {
    if (s.videoDevice.empty()) {
      PrintError(u"No Video Device Connected to System", u"Please connect a Video Device to System and try again !!");
      return E_FAIL;
    }
    Log(u"Selected video input device: " + s.videoDevice);
  }
  if (s.audioEnabled) {
    if (s.audioDevice.empty()) {
      PrintError(u"No Audio Device Connected to System", u"Please connect a Audio Device to System and try again !!");
      return E_FAIL;
    }
    Log(u"Selected audio input device: " + s.audioDevice);
  }
  return S_OK;
}

HRESULT CVendaroCmd::CreateEngine() {
  m_engines.create(&m_engine, &m_sink);
  if (m_engine == nullptr) {
    Log(u"The encoding engine could not be created.");
    return E_FAIL;
  }
  // Names of an earlier start must not be taken for this session's; the output checks fill both
  // lists again.
  m_settings.streamNames.clear();
  m_settings.outputFiles.clear();
  CaptureSettings capture;
  FillCaptureSettings(capture);
  m_engine->SetSettings(capture);
  return S_OK;
}

// Adjusts the settings instead of failing. Nothing happens without the settings interface or when
// device timecode is not wanted.
void CVendaroCmd::CheckTimecodeSupport(VDCore::ICoreSettings* core) {
  ConsoleSettings& s = m_settings;
  if (core == nullptr || !s.timecodeEnabled || !s.deviceTimecode) return;
  bool supported[2] = {false, false};
  core->GetTimecodeCapabilities(supported);
  // The first flag covers device timecode itself and the second burning it in. Without the first,
  // device timecode and burn-in both go off, and timecode as a whole stays on only if system
  // timecode can supply it.
  if (!supported[0]) {
    s.deviceTimecode = false;
    s.burnInTimecode = false;
    if (s.systemTimecode) {
      PrintError(u"Device Timecode not supported",
                 u"The selected video device or the timecode dll provided for the device doesn't support timecode "
                 u"generation. Disabling Device timecode generation option.");
    } else {
      s.timecodeEnabled = false;
      PrintError(u"Device Timecode not supported",
                 u"The selected video device or the timecode dll provided for the device doesn't support timecode "
                 u"generation. Disabling Timecode feature.");
    }
  } else if (s.burnInTimecode && !supported[1]) {
    s.burnInTimecode = false;
    PrintError(u"Burn Device Timecode not supported",
               u"The selected video device or the timecode dll provided for the device doesn't support burning of "
               u"device timecode. Disabling Burn Device timecode option.");
  }
}

HRESULT CVendaroCmd::CheckPublishing() {
  ConsoleSettings& s = m_settings;
  s.streamNames.clear();
  if (s.primaryUrl.empty() || s.streamName.empty()) {
    PrintError(u"Invalid Orbanth settings.", u"Both Orbanth URL and Stream name must be provided.");
    return E_FAIL;
  }
  const std::u16string primary = WithoutTrailing(s.primaryUrl, u'/');
  const std::u16string backup = WithoutTrailing(s.backupUrl, u'/');
  const std::u16string names = WithoutTrailing(s.streamName, u' ');
  if (!IsValidServerUrl(primary)) {
    PrintError(u"Invalid Primary OBQ URL",
               u"Please enter Primary URL in rtmp[t]://hostname:[portno]/applicationpath format. Special characters "
               u"in URL are not allowed.");
    return E_FAIL;
  }
  if (!backup.empty() && !IsValidServerUrl(backup)) {
    PrintError(u"Invalid Backup OBQ URL",
               u"Please enter Backup URL in rtmp[t]://hostname:[portno]/applicationpath format. Special characters "
               u"in URL are not allowed.");
    return E_FAIL;
  }
  if (StringEqualsNoCase(primary, backup)) {
    PrintError(u"Invalid OBQ URL's", u"Primary and backup Orbanth URL's are the same.");
    return E_FAIL;
  }
  // Catches a name made of spaces alone, which passes the first test and is empty only after
  // trimming.
  if (names.empty()) {
    PrintError(kInvalidStreamNameTitle, u"Stream name can not be left blank. Please enter valid stream name.");
    return E_FAIL;
  }
  if (FAILED(BuildStreamNames(names))) {
    // Names accepted before the refusal are thrown away, so no partial list is left for the
    // identifier.
    s.streamNames.clear();
    return E_FAIL;
  }
  return S_OK;
}

// An empty refusal means success. Dropped parts are logged in both cases, since names can be
// accepted with something left out.
HRESULT CVendaroCmd::BuildStreamNames(const std::u16string& text) {
  ConsoleSettings& s = m_settings;
  std::vector<std::u16string> prefixes;
  LoadAllowedStreamPrefixes(prefixes);
  std::u16string dropped;
  const std::u16string refusal =
      ::BuildStreamNames(text, s.videoEnabled, s.outputStreams.size(), prefixes,
                         [this, &text](int index) { return ExpandNameTags(text, index); }, s.streamNames, dropped);
  if (!dropped.empty()) Log(dropped);
  if (refusal.empty()) return S_OK;
  PrintError(kInvalidStreamNameTitle, refusal);
  return E_FAIL;
}

// Tags are expanded first, so the folder is joined to the final name of the stream with this
// index.
bool CVendaroCmd::ResolveOutputPath(const std::u16string& path, int index, std::u16string& fullPath) const {
  return ::ResolveOutputPath(m_defaultOutputFolder, ExpandNameTags(path, index), fullPath);
}

HRESULT CVendaroCmd::CheckOutputFiles() {
  ConsoleSettings& s = m_settings;
  s.outputFiles.clear();
  const std::u16string path = TrimWhiteSpace(s.outputPath);
  if (path.empty() || !IsValidFilePath(path, false)) {
    ReportError(7);
    return E_FAIL;
  }
  const bool limited = s.limitBySize || s.limitByDuration;
  // One file for each video stream; with audio alone there is still one.
  const std::size_t count = s.videoEnabled ? s.outputStreams.size() : 1;
  for (std::size_t i = 0; i < count; ++i) {
    std::u16string full;
    if (CheckArchivePath(ResolveOutputPath(path, int(i), full), full, limited) != ArchivePathFault::kNone) {
      // The error number depends on whether a size or duration limit is set, as does the path
      // check before it.
      ReportError(limited ? 8 : 7);
      return E_FAIL;
    }
    s.outputFiles.push_back(full);
  }
  // Two streams with the same bit rate and size expand a template without the index tag to the
  // same name and would write to one file.
  if (HasEqualEntries(s.outputFiles)) {
    PrintError(u"Invalid Output file name",
               u"On replacing tags in filename with their values, two or more files have the same name. Please use %i "
               u"tag in filename to prevent this from happening.");
    return E_FAIL;
  }
  return S_OK;
}

// Calls the free function of the same name; core may be null here, as StartEncoding passes it on
// untested.
void CVendaroCmd::WriteSessionHeader(VDCore::ICoreSettings* core) { ::WriteSessionHeader(m_logFile, m_profile, core); }
