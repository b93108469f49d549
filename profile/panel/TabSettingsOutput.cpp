// The output page: the servers with the Connect button, auto-adjust and its mode, and the archive
// file with its dialog and limits; the owner's Start button and "DVR Auto Record" box follow the
// two output switches.

#include "media/framework/PathFunctions.h"
#include "media/framework/ServerUrl.h"
#include "media/framework/TextFunctions.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Window.h"
#include "platform/win32/WideFormat.h"
#include "profile/panel/TabSettings.h"
#include "publish/output/IConnectionConfig.h"

using namespace tabsettings;

namespace {

// The output manager's connection face; the engine's interfaces live as long as the engine, so
// the reference is not kept.
publish::IConnectionConfig* ConnectionConfig(TabSettingsOwner& owner) {
  VDCore::IVendaroCore* engine = owner.Engine();
  publish::IConnectionConfig* connections = nullptr;
  // No engine, a failed query and a null result all end in nullptr, on which OnConnect skips
  // connecting but still refreshes the owner's display.
  if (engine == nullptr ||
      FAILED(engine->QueryInterface(uuidof<publish::IConnectionConfig>(), reinterpret_cast<void**>(&connections))) ||
      connections == nullptr) {
    return nullptr;
  }
  connections->Release();
  return connections;
}

std::u16string WithoutTrailingSlashes(std::u16string url) {
  while (!url.empty() && url.back() == u'/') url.pop_back();
  return url;
}

// Half the first row's bit rate, the starting point of degrading the quality.
std::u16string HalfBitrate(const std::vector<PresetStream>& rows) {
  // A first row of "200" gives "100", and "75" gives "37" as the division drops the remainder.
  // Without rows the result is "0".
  int bitrate = 0;
  if (!rows.empty()) StringToInt(rows.front().bitrate, bitrate);
  return FormatUtf16(u"%d", bitrate / 2);
}

// "/videos/a/x.flv" gives "/videos/a", without the closing slash; a bare file name gives an empty
// string.
std::u16string FolderOf(const std::u16string& path) {
  const std::size_t slash = path.rfind(u'/');
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

constexpr char16_t kPrimaryFailure[] =
    u"Failure to connect to primary server. Please verify that your Server URL and application name are valid and "
    u"that your Internet connection is working and retry.";
constexpr char16_t kBackupFailure[] =
    u"Failure to connect to backup server. Please verify that your Server URL and application name are valid and "
    u"that your Internet connection is working and retry.";

}  // namespace

void CTabSettings::EnableStreamControls(bool enable) {
  // A state of 1 counts as connected. The states are looked up by the addresses in the fields, not
  // by the text in the edits.
  const bool primary = GetServerState(m_url) == 1;
  const bool backup = GetServerState(m_backupUrl) == 1;
  // One connected server locks both addresses, since they are the keys by which the connections
  // are found again. The Connect button stays available, as it is also the way to disconnect.
  Enable(kUrl, enable && !primary && !backup);
  Enable(kBackupUrl, enable && !primary && !backup);
  for (int id : {kStream, kStreamLabel, kConnect}) Enable(id, enable);
  Enable(kUrlLabel, enable && !primary);
  Enable(kBackupUrlLabel, enable && !backup);
}

void CTabSettings::OnStreamClicked() {
  const bool stream = Checked(kStreamBox);
  EnableStreamControls(stream);
  // Start needs at least one output, so it stays enabled while saving to a file is on.
  // OnSaveToFileClicked applies the same rule from the other side.
  if (QWidget* start = m_owner->OwnerControl(kOwnerStartButton)) start->setEnabled(stream || Checked(kSaveBox));
  if (auto* dvr = qobject_cast<CheckBox*>(m_owner->OwnerControl(kOwnerDvrAutoRecordBox))) {
    // Recording on the server makes no sense without a stream, so the owner's box is cleared as
    // well as disabled.
    if (!stream) dvr->SetCheck(0);
    dvr->setEnabled(stream);
  }
  // Has to run before EnableVideoControls: it brings m_autoAdjust in line with the box, and
  // EnableVideoControls then sets the box from that field.
  OnAutoAdjustClicked();
  // The auto-adjust box follows the Stream box; the rest of the video part comes out as it stands.
  const bool video = Checked(kVideoBox);
  EnableVideoControls(video, video && HasSelection(kVideoDeviceList));
}

void CTabSettings::OnConnect() {
  const WaitCursor wait;
  m_url = WithoutTrailingSlashes(Text(kUrl));
  m_backupUrl = WithoutTrailingSlashes(Text(kBackupUrl));
  m_stream = Text(kStream);
  // The edits show the addresses as they are connected: the owner and the next reading of the
  // controls look the servers' states up by them.
  SetText(kUrl, m_url);
  SetText(kBackupUrl, m_backupUrl);
  // Two empty addresses are not reported as equal here; they fall through to the check of the
  // primary address, whose message fits better.
  if (!m_url.empty() && StringEqualsNoCase(m_url, m_backupUrl)) {
    m_owner->ShowWarning(u"Invalid OBQ URL's", u"Primary and backup Orbanth URL's are the same.", MB_ICONINFORMATION, 0);
    return;
  }
  if (!IsValidServerUrl(m_url)) {
    m_owner->ShowWarning(u"Invalid Primary OBQ URL",
                         u"Please enter Primary URL in rtmp[t]://hostname:[portno]/applicationpath format. Special "
                         u"characters in URL are not allowed.",
                         MB_ICONINFORMATION, 0);
    Item(kUrl)->setFocus();
    return;
  }
  // The backup server is optional, so only an address that was entered is checked.
  if (!m_backupUrl.empty() && !IsValidServerUrl(m_backupUrl)) {
    m_owner->ShowWarning(u"Invalid Backup OBQ URL",
                         u"Please enter Backup URL in rtmp[t]://hostname:[portno]/applicationpath format. Special "
                         u"characters in URL are not allowed.",
                         MB_ICONINFORMATION, 0);
    Item(kBackupUrl)->setFocus();
    return;
  }
  if (publish::IConnectionConfig* connections = ConnectionConfig(*m_owner)) {
    // The button's own text decides the direction: "Connect" connects, and any other text
    // disconnects.
    if (Text(kConnect) == u"Connect") {
      // The old servers are removed first, and the reconnect policy and new list are handed over
      // before ConnectServers, so the attempt runs with the current settings.
      connections->ClearServers();
      std::vector<publish::ServerEntry> servers{{StringToNarrow(m_url), "Primary", "", {}}};
      if (!m_backupUrl.empty()) servers.push_back({StringToNarrow(m_backupUrl), "Backup", "", {}});
      const ReconnectValues reconnection = m_owner->Reconnection();
      connections->SetReconnectPolicy(
          {0, static_cast<uint8_t>(reconnection.reconnect ? 1 : 0), reconnection.attempts, reconnection.interval});
      connections->SetServers(servers);
      connections->ConnectServers();
      // Success is judged by each server's state right after the attempt. The two are tested
      // separately, so one failure does not hide the other.
      if (GetServerState(m_url) != 1)
        m_owner->ShowWarning(u"Problem with Primary Server", kPrimaryFailure, MB_ICONINFORMATION, 0);
      if (!m_backupUrl.empty() && GetServerState(m_backupUrl) != 1)
        m_owner->ShowWarning(u"Problem with Backup Server", kBackupFailure, MB_ICONINFORMATION, 0);
    } else {
      connections->DisconnectServers();
    }
  }
  m_owner->UpdateConnectionUi();
}

void CTabSettings::OnAutoAdjustClicked() {
  // Auto-adjust is refused with more than one bit-rate row or without streaming. Either way the
  // box is unchecked before the fields are read below, so m_autoAdjust becomes 0.
  if (Checked(kAutoAdjustBox) && m_bitrateRows.size() > 1) {
    m_owner->ShowWarning(u"Auto Adjust Not Supported", u"AutoAdjust is not supported if you stream multiple bit rates.",
                         MB_ICONINFORMATION, 0);
    Item(kAutoAdjustBox)->setFocus();
    SetChecked(kAutoAdjustBox, false);
  } else if (Checked(kAutoAdjustBox) && !Checked(kStreamBox)) {
    m_owner->ShowWarning(u"Auto Adjust Disabled", u"Auto adjust is available only during streaming.",
                         MB_ICONINFORMATION, 0);
    Item(kAutoAdjustBox)->setFocus();
    SetChecked(kAutoAdjustBox, false);
  }
  m_autoAdjust = Checked(kAutoAdjustBox) ? 1 : 0;
  m_dropFrames = Checked(kDropFrames) ? 1 : 0;
  m_degradeQuality = Checked(kDegradeQuality) ? 1 : 0;
  // Auto-adjust cannot work without a mode, so dropping frames is chosen when neither button is
  // set, with a buffer of "1".
  if (m_autoAdjust != 0 && m_dropFrames == 0 && m_degradeQuality == 0) {
    SetChecked(kDropFrames, true);
    m_dropFrames = 1;
    m_maxBuffer.assign(1, u'1');  // assigning the literal trips a false -Wrestrict of g++ 12
  }
  // Degrading needs a lower bound. An earlier choice is kept; otherwise it starts at half the
  // first row, for example "100" for "200".
  if (m_autoAdjust != 0 && m_degradeQuality != 0 && m_minVideoBitrate.empty()) m_minVideoBitrate = HalfBitrate(m_bitrateRows);
  EnableAutoAdjustModeControls(m_autoAdjust != 0);
  // A change made during encoding is passed on to the owner at once; otherwise the fields are
  // enough until the start.
  if (m_owner->EncodingState() == 1) m_owner->ToggleAutoAdjust();
}

void CTabSettings::OnDropFramesClicked() {
  // This option belongs to degrading quality, so it goes out with that mode.
  m_preservePerFrameQuality = 0;
  m_dropFrames = 1;
  if (m_owner->EncodingState() == 1) m_owner->ToggleAutoAdjust();
}

void CTabSettings::OnDegradeQualityClicked() {
  m_degradeQuality = 1;
  // Fills in a bound only when there is none, so clicking the button again does not overwrite a
  // rate chosen in the settings dialog.
  if (m_minVideoBitrate.empty()) m_minVideoBitrate = HalfBitrate(m_bitrateRows);
  if (m_owner->EncodingState() == 1) m_owner->ToggleAutoAdjust();
}

void CTabSettings::OnAutoAdjustSettings() {
  // The fields may lag behind the controls, and the dialog's values are built from both, so the
  // controls are read first.
  UpdateData(true);
  AutoAdjustDialogValues values;
  values.maxBuffer = m_maxBuffer.empty() ? u"1" : m_maxBuffer;
  std::u16string firstRow;
  // Only the first checked row counts; its bit rate caps the choices of a minimum rate.
  for (int row = 0; row < kRowCount; ++row) {
    if (Checked(kRowBox[row])) {
      firstRow = ComboText(kRowBitrate[row]);
      break;
    }
  }
  int firstRate = 0;
  StringToInt(firstRow, firstRate);
  for (const std::u16string& choice : VideoBitrateChoices()) {
    int rate = 0;
    StringToInt(choice, rate);
    // Stopping at the first rate that is not lower relies on the choices being in rising order. If
    // they ran 100, 150, 200, 300 and the row had 200, the dialog would offer 100, 150 and then
    // 200, added below. With no row checked it offers none.
    if (rate >= firstRate) break;
    values.minVideoBitrates.push_back(choice);
  }
  if (!firstRow.empty()) values.minVideoBitrates.push_back(firstRow);
  // Turns the two flags into one mode. Dropping frames wins when both or neither are set;
  // degrading is chosen only when it alone is set.
  values.dropFrames = m_dropFrames != 0 || m_degradeQuality == 0;
  values.degradeQuality = !values.dropFrames;
  values.preservePerFrameQuality = values.degradeQuality && m_preservePerFrameQuality != 0;
  if (values.degradeQuality) values.minVideoBitrate = m_minVideoBitrate;
  // Any result other than 1 leaves the auto-adjust settings as they were.
  if (m_owner->RunAutoAdjustDialog(this, values) != 1) return;
  m_maxBuffer = values.maxBuffer;
  m_dropFrames = values.dropFrames ? 1 : 0;
  m_degradeQuality = values.degradeQuality ? 1 : 0;
  m_minVideoBitrate = values.minVideoBitrate;
  m_preservePerFrameQuality = values.preservePerFrameQuality ? 1 : 0;
  // The radio buttons show the mode chosen, so that the next reading of the controls keeps it.
  SetChecked(kDropFrames, m_dropFrames != 0);
  SetChecked(kDegradeQuality, m_degradeQuality != 0);
  if (m_owner->EncodingState() == 1) m_owner->ToggleAutoAdjust();
}

void CTabSettings::EnableFileControls(bool enable) {
  Enable(kFile, enable);
  Enable(kBrowse, enable);
  // The limits are cleared only when saving itself is off. If the panel is merely locked with the
  // save box still checked, their checks survive and apply again when it is unlocked.
  if (!enable && !Checked(kSaveBox)) {
    SetChecked(kLimitSizeBox, false);
    SetChecked(kLimitDurationBox, false);
  }
  Enable(kLimitSizeBox, enable);
  Enable(kLimitDurationBox, enable);
  EnableLimitSizeControls(enable && Checked(kLimitSizeBox));
  EnableLimitDurationControls(enable && Checked(kLimitDurationBox));
}

void CTabSettings::EnableLimitSizeControls(bool enable) {
  for (int id : {kLimitSize, kMbLabel}) Enable(id, enable);
}

void CTabSettings::EnableLimitDurationControls(bool enable) {
  for (int id : {kHours, kHoursSpin, kHrsLabel, kMinutes, kMinutesSpin, kMinLabel}) Enable(id, enable);
}

void CTabSettings::OnSaveToFileClicked() {
  const bool save = Checked(kSaveBox);
  EnableFileControls(save);
  if (QWidget* start = m_owner->OwnerControl(kOwnerStartButton)) start->setEnabled(save || Checked(kStreamBox));
}

void CTabSettings::OnLimitBySizeClicked() { EnableLimitSizeControls(Checked(kLimitSizeBox)); }

void CTabSettings::OnLimitByDurationClicked() { EnableLimitDurationControls(Checked(kLimitDurationBox)); }

void CTabSettings::OnDurationChanged(int id) {
  // The same limits as the spins have, applied to typed text: 75 minutes becomes 59.
  const int limit = id == kHours ? 999 : 59;
  if (Number(id) > limit) SetNumber(id, limit);
}

void CTabSettings::OnDurationLeft(int id) {
  // An empty edit is tolerated during typing and becomes 0 only when it is left.
  if (Text(id).empty()) SetText(id, u"0");
}

std::u16string CTabSettings::GetArchiveExtension() { return m_owner->IsF4vOutput() ? u".f4v" : u".flv"; }

void CTabSettings::OnBrowse() {
  const std::u16string folder = WithoutTrailingSlashes(m_owner->MyVideosFolder());
  m_file = Text(kFile);
  // A bare name such as "sample.flv" is proposed inside the videos folder, while a name with a
  // slash is taken as a path of its own.
  const std::u16string proposed = m_file.find(u'/') != std::u16string::npos ? m_file : folder + u"/" + m_file;
  const std::optional<std::u16string> chosen =
      ChooseFileToSave(window(), u"", u"FLV Files (*.flv);;F4V Files (*.f4v)", proposed);
  if (!chosen) return;
  // A file directly in the videos folder is shown by its name alone, the form the line above
  // expands again. A file elsewhere, even in a subfolder, keeps its full path.
  std::u16string file = StringEqualsNoCase(FolderOf(*chosen), folder) ? chosen->substr(chosen->rfind(u'/') + 1) : *chosen;
  // The owner's output format decides the extension, whichever filter was picked: with F4V output,
  // "show.flv" becomes "show.f4v".
  ChangeExtension(file, GetArchiveExtension());
  // Only the edit is changed; m_file follows at the next UpdateData(true).
  SetText(kFile, file);
}
