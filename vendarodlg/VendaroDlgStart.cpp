// The main dialog's start of a session: the Start button, the checks of the panel in their order
// with their messages and focus, the names of the archive files and streams, and the engine's
// calls with the session header in the log file.
#include <cstdlib>

#include "engine/ICoreSettings.h"
#include "media/framework/NameTags.h"
#include "media/framework/PathFunctions.h"
#include "media/framework/ProgramConfigFile.h"
#include "media/framework/ServerUrl.h"
#include "media/framework/TextFunctions.h"
#include "platform/ui/CTabCtrlPretty.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/Window.h"
#include "platform/win32/WideFormat.h"
#include "platform/win32/WideString.h"
#include "profile/ProfileCodes.h"
#include "profile/panel/TabSettings.h"
#include "publish/output/IConnectionConfig.h"
#include "vendarodlg/DialogStatusEncoding.h"
#include "vendarodlg/EngineInterface.h"
#include "vendarodlg/SessionRules.h"
#include "vendarodlg/VendaroDlg.h"

namespace {
constexpr UINT MB_ICONEXCLAMATION = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
// The order must match the values array in CheckVideo, because one index picks both the number
// tested and the box that gets the focus.
constexpr int kCropBoxes[4] = {tabsettings::kCropTop, tabsettings::kCropBottom, tabsettings::kCropLeft,
                               tabsettings::kCropRight};

// Reads the leading number and ignores what follows, so "12ab" gives 12 and empty text gives 0.
// Callers that care about stray characters test for them separately.
int IntegerOf(const std::u16string& text) { return std::atoi(Utf16ToUtf8(text).c_str()); }

// Empty text passes, as it holds no wrong character. A caller that needs a value must also test
// for empty or for 0.
bool IsDigitsOnly(const std::u16string& text) {
  return text.find_first_not_of(u"0123456789") == std::u16string::npos;
}

// Removes every c at the end, so "app//" becomes "app", and text made up of c alone becomes empty.
std::u16string WithoutTrailing(std::u16string text, char16_t c) {
  while (!text.empty() && text.back() == c) text.pop_back();
  return text;
}

const std::u16string kInvalidCharactersText =
    u"Filename cannot contain invalid characters(/:?*<>\"|) and the directory you are trying to store the file into "
    u"must exist.";

bool IsServerUrlTaken(const std::u16string& url) {
  std::u16string lowered = url;
  ToLowerInPlace(lowered);
  return IsValidServerUrl(lowered) && !HasRefusedUrlCharacter(lowered);
}
}  // namespace

void CVendaroDlg::OnStartClicked() {
  // State 1 means a session is already under way; StopEncoding sets it back to 0.
  if (m_sessionState == 1) return;
  // Connections opened by hand with Connect stay; otherwise the session brings its own servers.
  if (GetWindowText(m_panel->GetDlgItem(tabsettings::kConnect)) == u"Connect") {
    if (auto* connections = EngineInterface<publish::IConnectionConfig>(m_engine)) connections->ClearServers();
  }
  StartEncoding();
}

// Returns false in every case, so a check can show its message and fail in one return statement.
// The focus moves after the message, and a null focus leaves it where it is.
bool CVendaroDlg::Refuse(const std::u16string& title, const std::u16string& text, QWidget* focus) {
  ShowWarning(title, text, MB_ICONINFORMATION);
  if (focus != nullptr) focus->setFocus();
  return false;
}

// Checks run in the order video, audio, archive, streaming, and the first refusal ends the start
// with E_FAIL. The archive and streaming checks also produce the name lists that PrepareAndStart
// needs, so they cannot be moved after it.
HRESULT CVendaroDlg::StartEncoding() {
  CommitControls();
  m_logTab->StatusEncoding()->Reset();
  std::vector<PresetStream> rows = GetOutputStreams();
  CTabSettings& panel = *m_panel;
  if (panel.m_videoOn != 0 && !CheckVideo(rows)) return E_FAIL;
  if (panel.m_audioOn != 0 && panel.m_audioDevice.empty()) {
    ShowError(2);
    panel.GetDlgItem(tabsettings::kAudioDeviceList)->setFocus();
    return E_FAIL;
  }
  // One archive file and one stream name are needed for each video output. With video off there is
  // still the audio, so the count is 1.
  const std::size_t count = panel.m_videoOn != 0 ? rows.size() : 1;
  if (panel.m_saveToFile != 0 && !CheckArchive(count)) return E_FAIL;
  if (panel.m_streamOn != 0 && !CheckStreaming(count)) return E_FAIL;

  const HRESULT result = PrepareAndStart();
  if (SUCCEEDED(result)) {
    EnterSessionControls();
  } else {
    // Reached only when PrepareAndStart itself failed. A refused check returns earlier, before
    // that method has touched the engine, and needs no new device selection.
    ApplyDeviceSelection(false);
  }
  return result;
}

// Besides checking, this lowers odd sizes to even ones, in rows and in the place each row came
// from. StartEncoding's rows are a local copy, and BuildSessionSettings calls GetOutputStreams
// again, so a change made in rows alone would be lost.
bool CVendaroDlg::CheckVideo(std::vector<PresetStream>& rows) {
  CTabSettings& panel = *m_panel;
  if (!IsDisplayAccelerationSufficient()) {
    ShowWarning(kAccelerationWarningTitle, kAccelerationWarningText, MB_ICONEXCLAMATION);
    return false;
  }
  if (panel.m_videoDevice.empty()) {
    ShowError(1);
    panel.GetDlgItem(tabsettings::kVideoDeviceList)->setFocus();
    return false;
  }
  int width = 0;
  int height = 0;
  panel.ParseSize(width, height);
  // ParseSize starts from zeros here, so a size that leaves either side at 0 is refused before it
  // can reach the capture settings.
  if (width == 0 || height == 0) return Refuse(u"Invalid Video Size.", u"Please select a valid size.");

  // Which panel row each of the first rows came from, so a lowered value goes back into its box.
  std::vector<int> panelRows;
  for (int row = 0; row < tabsettings::kRowCount; ++row) {
    if (static_cast<CheckBox*>(panel.GetDlgItem(tabsettings::kRowBox[row]))->GetCheck() != 0) panelRows.push_back(row);
  }
  bool lowered = false;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    PresetStream& row = rows[i];
    if (!IsPositiveNumber(row.bitrate)) return Refuse(u"Invalid Video Bit Rate.", u"Please enter valid integer value.");
    if (!IsPositiveNumber(row.width) || !IsPositiveNumber(row.height))
      return Refuse(u"Invalid output video size.", u"Please enter valid output video size.");
    int rowWidth = IntegerOf(row.width);
    int rowHeight = IntegerOf(row.height);
    // The range is tested before rounding. Both lower bounds are even, so rounding cannot leave
    // the range: 81 becomes 80 and 61 becomes 60.
    if (rowWidth < 80 || rowWidth > 1920 || rowHeight < 60 || rowHeight > 1080) {
      return Refuse(u"Out of range output video size",
                    u"One or more output video width and height are out of range. Please provide video size in range "
                    u"80x60 to 1920x1080.");
    }
    // Lowers one side of the size by one if it is odd, so 853 becomes 852. The number, the row's
    // text and the row's source all change together.
    const auto lowerToEven = [&](int& value, std::u16string& text, const int (&boxes)[tabsettings::kRowCount]) {
      if (value % 2 == 0) return;
      text = FormatUtf16(u"%d", --value);
      lowered = true;
      // rows holds the ticked panel rows first and the extra streams after them. With panel rows 0
      // and 2 ticked and one extra stream, i = 1 writes to the boxes of row 2, and i = 2 writes to
      // m_extraStreams[0].
      if (i < panelRows.size()) {
        SetWindowText(panel.GetDlgItem(boxes[panelRows[i]]), text);
      } else {
        m_extraStreams[i - panelRows.size()] = row;
      }
    };
    lowerToEven(rowWidth, row.width, tabsettings::kRowWidth);
    lowerToEven(rowHeight, row.height, tabsettings::kRowHeight);
  }
  // One message covers all the rows, and the start goes on, since the values have already been
  // corrected.
  if (lowered) {
    ShowWarning(u"Invalid output video size.",
                u"Odd values of video height and width are not supported. Taking nearest even values.",
                MB_ICONINFORMATION);
  }
  if (panel.m_cropOn != 0) {
    const int values[4] = {panel.m_cropTop, panel.m_cropBottom, panel.m_cropLeft, panel.m_cropRight};
    for (int edge = 0; edge < 4; ++edge) {
      // The focus is set before the message here, and Refuse gets no box. Zero is accepted.
      if (values[edge] < 0) {
        panel.GetDlgItem(kCropBoxes[edge])->setFocus();
        return Refuse(u"Invalid Crop Value", u"Please enter positive value.");
      }
    }
  }
  return true;
}

bool CVendaroDlg::CheckArchiveLimits() {
  CTabSettings& panel = *m_panel;
  int size = 0;
  // The order of the tests matters: the digit test keeps signs and blanks out, and size is
  // compared with its range only after StringToInt has filled it.
  if (panel.m_limitBySize != 0 &&
      (panel.m_size.empty() || !IsDigitsOnly(panel.m_size) || !StringToInt(panel.m_size, size) || size < 1 ||
       size > 99999)) {
    return Refuse(u"Invalid Value for Limit by Size",
                  u"The value specified for Limit by Size is either empty or invalid. Please enter a valid integer "
                  u"value, greater than 0 and less than or equal to 99999 MB.",
                  panel.GetDlgItem(tabsettings::kLimitSize));
  }
  if (panel.m_limitByDuration != 0) {
    // One empty box is allowed, because it passes the digit test and counts as 0: blank hours with
    // 30 minutes is accepted. Both blank gives 0 and 0 and is refused. 90 minutes is refused too
    // and must be entered as 1 hour and 30 minutes.
    const bool digits = IsDigitsOnly(panel.m_hours) && IsDigitsOnly(panel.m_minutes);
    const int hours = IntegerOf(panel.m_hours);
    const int minutes = IntegerOf(panel.m_minutes);
    if (!digits || (hours <= 0 && minutes <= 0) || hours > 999 || minutes > 59) {
      return Refuse(u"Invalid Value for Limit by Duration",
                    u"The value specified for Limit by Duration is either empty or invalid. Please enter a valid "
                    u"integer value for hours and/or minutes, greater than 0 and less than or equal to 999 hours and "
                    u"59 minutes.",
                    panel.GetDlgItem(tabsettings::kHours));
    }
  }
  return true;
}

// Turns the file box's template into one full path per output and stores them in m_archiveNames in
// output order. BuildSessionSettings passes that list to the engine's archive settings, and
// ConfirmLeaving uses it to ask which files are being written.
bool CVendaroDlg::CheckArchive(std::size_t count) {
  CTabSettings& panel = *m_panel;
  if (!CheckArchiveLimits()) return false;
  QWidget* fileBox = panel.GetDlgItem(tabsettings::kFile);
  // The trimmed name goes back into the box too, so the member and the control hold the same text.
  panel.m_file = TrimWhiteSpace(panel.m_file);
  SetWindowText(fileBox, panel.m_file);
  m_archiveNames.clear();
  if (panel.m_file.empty()) return Refuse(u"Invalid output file name.", u"Filename cannot be empty.", fileBox);
  if (!IsValidFilePath(panel.m_file, false)) return Refuse(u"Invalid output file name.", kInvalidCharactersText, fileBox);

  const bool limited = panel.m_limitBySize != 0 || panel.m_limitByDuration != 0;
  // A limited recording gets a date_timestamp in its file name, as the messages below say, so 16
  // characters are kept free. A path of 239 characters passes with 239 + 16 = 255, and one of 240
  // is refused. Without a limit the full 255 may be used.
  const std::size_t room = limited ? 16 : 0;
  const std::u16string extension = GetArchiveExtension();
  bool changed = false;
  for (std::size_t i = 0; i < count; ++i) {
    std::u16string path;
    // The index picks the output whose bitrate and size replace the tags, so the same template can
    // give a different path on each pass.
    const bool resolved = ResolveOutputPath(ExpandNameTags(panel.m_file, int(i)), path);
    switch (CheckArchivePath(resolved, path, limited)) {
      case ArchivePathFault::kTooLong:
        m_archiveNames.clear();
        return Refuse(u"Invalid output file name.",
                      limited ? u"Filename cannot be invalid and absolute path of the file cannot exceed 255 "
                                u"characters(including date_timestamp)."
                              : u"Filename cannot be invalid and absolute path of the file cannot exceed 255 "
                                u"characters.");
      case ArchivePathFault::kInvalid:
        return Refuse(u"Invalid output file name.", kInvalidCharactersText);
      case ArchivePathFault::kNone:
        break;
    }
    path = TrimWhiteSpace(path);
    if (!HasExtension(path, extension)) {
      ChangeExtension(path, extension);
      changed = true;
      // The length has to be tested again, because the new extension may be longer than the one it
      // replaces.
      if (path.size() + room > 255) {
        return Refuse(u"Invalid Output file name",
                      FormatUtf16(limited ? u"The extension provided in the filename is not supported by selected "
                                            u"audio/video codec. On changing the file extension to supported %s "
                                            u"extension, the absolute filename exceeds 255 characters(including "
                                            u"date_timestamp)."
                                          : u"The extension provided in the filename is not supported by selected "
                                            u"audio/video codec. On changing the file extension to supported %s "
                                            u"extension, the absolute filename exceeds 255 characters.",
                                  extension.c_str()));
      }
    }
    m_archiveNames.push_back(path);
  }
  // Two outputs writing to one path would clash. This can be tested only after the tags are
  // expanded and the extensions changed, since either step can make two names equal.
  if (HasEqualEntries(m_archiveNames)) {
    m_archiveNames.clear();
    return Refuse(u"Invalid Output file name",
                  u"On replacing tags in filename with their values, two or more files have the same name. Please use "
                  u"%i tag in filename to prevent this from happening.");
  }
  // The message is held back until every path has passed, so it appears once and not per file. The
  // template in the box gets the new extension as well, with its tags still unexpanded.
  if (changed) {
    const std::u16string text = FormatUtf16(
        u"The extension provided in the filename is not supported by selected audio/video codec, changing the file "
        u"extension to supported %s extension.",
        extension.c_str());
    LogMessage(text, false);
    ShowMessageBox(u"Changing the file extension", text, MB_ICONINFORMATION);
    ChangeExtension(panel.m_file, extension);
    SetWindowText(fileBox, panel.m_file);
  }
  return true;
}

// Checks the addresses and the stream name, then fills m_streamNames for BuildSessionSettings,
// CheckDvrStreamPrefixes and ConfirmLeaving. The trimmed addresses are local copies used for
// checking; the panel keeps what was typed.
bool CVendaroDlg::CheckStreaming(std::size_t count) {
  CTabSettings& panel = *m_panel;
  QWidget* urlBox = panel.GetDlgItem(tabsettings::kUrl);
  QWidget* backupBox = panel.GetDlgItem(tabsettings::kBackupUrl);
  QWidget* streamBox = panel.GetDlgItem(tabsettings::kStream);
  m_streamNames.clear();
  if (panel.m_url.empty() || panel.m_stream.empty()) {
    return Refuse(u"Invalid Orbanth specification.", u"Both Orbanth URL and Stream name must be provided.",
                  panel.m_url.empty() ? urlBox : streamBox);
  }
  const std::u16string primary = WithoutTrailing(panel.m_url, u'/');
  const std::u16string backup = WithoutTrailing(panel.m_backupUrl, u'/');
  const std::u16string streams = WithoutTrailing(panel.m_stream, u' ');
  if (!IsServerUrlTaken(primary)) {
    return Refuse(u"Invalid Primary OBQ URL",
                  u"Please enter Primary URL in rtmp[t]://hostname:[portno]/applicationpath format. Special "
                  u"characters in URL are not allowed.",
                  urlBox);
  }
  if (!backup.empty() && !IsServerUrlTaken(backup)) {
    return Refuse(u"Invalid Backup OBQ URL",
                  u"Please enter Backup URL in rtmp[t]://hostname:[portno]/applicationpath format. Special characters "
                  u"in URL are not allowed.",
                  backupBox);
  }
  if (StringEqualsNoCase(primary, backup))
    return Refuse(u"Invalid OBQ URL's", u"Primary and backup Orbanth URL's are the same.", backupBox);
  // A name of blanks alone passes the first empty test and becomes empty only after trimming, so
  // it has to be caught here.
  if (streams.empty()) {
    return Refuse(kInvalidStreamNameTitle, u"Stream name can not be left blank. Please enter valid stream name.",
                  streamBox);
  }
  std::vector<std::u16string> prefixes;
  LoadAllowedStreamPrefixes(prefixes);
  std::u16string dropped;
  // An empty refusal means success. The dropped text is separate: it is logged whenever there is
  // some, even if the names are accepted.
  const std::u16string refusal =
      BuildStreamNames(streams, panel.m_videoOn != 0, count, prefixes,
                       [this, &streams](int index) { return ExpandNameTags(streams, index); }, m_streamNames, dropped);
  if (!dropped.empty()) LogMessage(dropped, false);
  if (refusal.empty()) return true;
  // Clears whatever was gathered before the refusal, so no later reader finds half a list.
  m_streamNames.clear();
  return Refuse(kInvalidStreamNameTitle, refusal, streamBox);
}

// Called only after the engine has started. StopEncoding reverses these steps.
void CVendaroDlg::EnterSessionControls() {
  m_tabs->SelectPage(2);
  SetIdleControlsEnabled(false);
  GetDlgItem(kOwnerStartButton)->setEnabled(false);
  GetDlgItem(kStopButton)->setEnabled(true);
  for (int id : {kOwnerInputVideoBox, kOwnerOutputVideoBox, kOwnerAudioMetersBox}) GetDlgItem(id)->setEnabled(false);
  // The Start button has just been disabled, so the focus goes to Stop, which had to be enabled
  // first.
  GetDlgItem(kStopButton)->setFocus();
  const auto checked = [this](QWidget* box) { return static_cast<CheckBox*>(box)->GetCheck() != 0; };
  // In this case the settings already asked for DVR recording, so no command is sent. The label
  // alone changes to "Pause", which OnRecordClicked and StopEncoding read as recording.
  if (checked(m_panel->GetDlgItem(tabsettings::kStreamBox)) && checked(GetDlgItem(kOwnerDvrAutoRecordBox))) {
    SetWindowText(GetDlgItem(kRecordButton), u"Pause");
    CheckDvrStreamPrefixes();
  }
  // The timer runs once a second until FinishSessionStatistics kills it.
  SetTimer(kStatisticsTimer, 1000);
}

// The order is fixed: stop the engine, give it the settings, prepare, lay out the preview, start.
// A failure in any step from Prepare on is returned to StartEncoding, which then applies the
// device selection again.
HRESULT CVendaroDlg::PrepareAndStart() {
  if (m_engine == nullptr) return E_FAIL;
  m_engine->Stop();
  CaptureSettings settings;
  BuildSessionSettings(settings);
  m_engine->SetSettings(settings);
  HRESULT result = m_engine->Prepare();
  // The profile must be brought up to date before the header is written from it. The header comes
  // before the test of Prepare's result, so the log shows the settings of a failed attempt too.
  PanelToProfile();
  WriteSessionHeader(m_logFile, m_profile, EngineInterface<VDCore::ICoreSettings>(m_engine));
  if (FAILED(result)) return result;
  // Set before the preview is laid out and taken back if that step fails.
  m_sessionState = 1;
  result = RelayoutPreviewAndApply();
  if (FAILED(result)) {
    m_sessionState = 0;
    return result;
  }
  result = m_engine->Start();
  if (SUCCEEDED(result)) {
    // Usage is reported only for a session that really started, and the usage session is opened
    // before the settings are reported into it.
    StartUsageSession();
    m_usageReporter.ReportEncodingSettings(settings);
  }
  return result;
}

void CVendaroDlg::StartUsageSession() {
  m_usageReporter.StartSession();
  m_usageReporter.LogEvent(u"ON_LAUNCH", u"LAUNCH_TYPE", u"GUI_MODE");
}

// Panel rows come first and extra streams last. CheckVideo relies on this order to write values
// back, and ExpandNameTags relies on it to find a row by index.
std::vector<PresetStream> CVendaroDlg::GetOutputStreams() {
  std::vector<PresetStream> rows;
  m_panel->GetBitrateRows(rows);
  rows.insert(rows.end(), m_extraStreams.begin(), m_extraStreams.end());
  return rows;
}

std::u16string CVendaroDlg::ExpandNameTags(const std::u16string& nameTemplate, int index) {
  const CTabSettings& panel = *m_panel;
  NameTagValues values;
  const std::vector<PresetStream> rows = GetOutputStreams();
  // An index past the last row, or video switched off, leaves the video values unset and so
  // protects the access to rows[index] below. For a row of 640 and 480 the frame size becomes
  // "640x480".
  values.videoEnabled = panel.m_videoOn != 0 && index >= 0 && std::size_t(index) < rows.size();
  if (values.videoEnabled) {
    values.videoBitrate = rows[index].bitrate;
    values.frameSize = rows[index].width + u"x" + rows[index].height;
  }
  values.audioEnabled = panel.m_audioOn != 0;
  values.audioBitrate = panel.m_audioBitrate;
  values.sampleRate = panel.m_sampleRate;
  // The leading :: is needed: without it the name finds this two-parameter method, and the call
  // with three arguments does not compile.
  return ::ExpandNameTags(nameTemplate, values, index);
}

std::u16string CVendaroDlg::GetArchiveExtension() { return m_panel->GetArchiveExtension(); }

bool CVendaroDlg::IsDigitsOrBlanks(const std::u16string& text) {
  return text.find_first_not_of(u" 0123456789") == std::u16string::npos;
}

// Blanks in front are fine, as atoi skips them: " 500" passes. Empty text, blanks alone and "0"
// give 0 and fail, and a sign or a decimal point is refused by the character test.
bool CVendaroDlg::IsPositiveNumber(const std::u16string& text) {
  return IsDigitsOrBlanks(text) && IntegerOf(text) > 0;
}

bool CVendaroDlg::ResolveOutputPath(const std::u16string& name, std::u16string& path) {
  return ::ResolveOutputPath(m_videoFolder, name, path);
}

void CVendaroDlg::CheckDvrStreamPrefixes() {
  const CTabSettings& panel = *m_panel;
  const bool h264 = panel.m_videoOn != 0 && panel.IsVP6Selected() == kVideoFormatH264;
  const int audio = panel.GetAudioFormatIndex();
  const bool aac = panel.m_audioOn != 0 && (audio == kAudioFormatAac || audio == kAudioFormatHeAac);
  if ((h264 || aac) && LacksMp4Prefix(m_streamNames, false)) LogMessage(kMp4PrefixWarning, false);
}
