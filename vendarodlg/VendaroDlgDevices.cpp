// The main dialog's devices and the services it gives the panel: the preview run of the source
// graph, the volume and timecode queries, the enabling of the idle controls and the window's
// settings dialogs.
#include <QComboBox>

#include "engine/ICoreSettings.h"
#include "vendarodlg/EngineInterface.h"
#include "media/framework/ProgramFolders.h"
#include "media/framework/TextFunctions.h"
#include "platform/ui/CheckBox.h"
#include "platform/win32/WideString.h"
#include "profile/ProfileCodes.h"
#include "profile/panel/TabSettings.h"
#include "vendarodlg/DialogAdvanced.h"
#include "vendarodlg/DialogAdvancedH264.h"
#include "vendarodlg/DialogAutoAdjust.h"
#include "vendarodlg/DialogTimecode.h"
#include "vendarodlg/OlePropPage.h"
#include "vendarodlg/OlePropSheet.h"
#include "vendarodlg/VendaroDlg.h"
#include "vendarodlg/WindowMetadataPage.h"

namespace {
// Rebuilds the engine's source graph from the panel's current values and answers the panel's
// questions about devices, volume and output format. ApplyDeviceSelection is the centre:
// SourceSettings turns the panel's texts and indexes into CaptureSettings, the engine builds and
// starts the graph, and the timecode options are then checked against what the device can do.
// Volume and timecode queries go through ICoreSettings and give E_FAIL or false when that
// interface cannot be had. The settings dialogs work on copies, which reach the caller's values
// only on IDOK.
constexpr UINT MB_ICONINFORMATION = 0x40;

// 0: the device gives timecode; 1: it can burn it in. False without an engine.
bool TimecodeCapability(VDCore::IVendaroCore* engine, int which) {
  VDCore::ICoreSettings* settings = EngineInterface<VDCore::ICoreSettings>(engine);
  // Both start false and a failed query also gives false, so callers see "unsupported" in either
  // case. which indexes this array and must be 0 or 1.
  bool capabilities[2] = {false, false};
  return settings != nullptr && SUCCEEDED(settings->GetTimecodeCapabilities(capabilities)) && capabilities[which];
}

// Text without a leading number gives 0. WORD has 16 bits, so "44100" arrives whole, and the
// number must not exceed 65535.
WORD Word(const std::u16string& text) { return static_cast<WORD>(std::atoi(Utf16ToUtf8(text).c_str())); }

// The devices and capture formats of the panel, as the preview run of the source graph needs them.
CaptureSettings SourceSettings(const CTabSettings& panel) {
  CaptureSettings settings;
  settings.previewEnabled = true;
  settings.videoEnabled = panel.m_videoOn != 0;
  settings.videoinfo.videodevice = panel.m_videoDevice;
  settings.videoinfo.frameRate = std::atof(Utf16ToUtf8(panel.m_frameRate).c_str());
  // IsVP6Selected gives a format code, not a yes or no: UsesF4v compares the same result with
  // kVideoFormatH264.
  settings.videoinfo.videoCodec = static_cast<WORD>(panel.IsVP6Selected());
  int width = 0;
  int height = 0;
  panel.ParseSize(width, height);
  settings.videoinfo.captureWidth = static_cast<WORD>(width);
  settings.videoinfo.captureHeight = static_cast<WORD>(height);
  settings.videoinfo.crossbarInput = static_cast<WORD>(panel.m_videoCrossbarInput);
  settings.videoinfo.deinterlace = panel.m_deinterlace != 0;
  settings.audioEnabled = panel.m_audioOn != 0;
  settings.audiodevice = panel.m_audioDevice;
  settings.audioCodec = static_cast<WORD>(panel.GetAudioFormatIndex());
  settings.inputVolume = static_cast<WORD>(panel.m_volume);
  settings.channels = static_cast<WORD>(panel.GetChannelMode());
  settings.sampleRate = Word(panel.m_sampleRate);
  settings.audioBitrate = Word(panel.m_audioBitrate);
  settings.audioCrossbarInput = static_cast<WORD>(panel.m_audioCrossbarInput);
  return settings;
}
}  // namespace

void CVendaroDlg::ApplyDeviceSelection(int how) {
  if (m_engine == nullptr) return;
  // The engine is stopped before it gets new settings, and the state goes to 0 with it, so
  // IsEncoding() is false from here on even if the build below fails.
  m_engine->Stop();
  m_sessionState = 0;
  m_engine->SetSettings(SourceSettings(*m_panel));
  int videoResult = 0;
  int audioResult = 0;
  // The build can succeed as a whole while one device reports a nonzero result. Only the controls
  // of a device that is switched on and reported one are changed; the graph is still started, so
  // the other device keeps its preview. The previews are laid out before Start.
  if (SUCCEEDED(m_engine->BuildSourceGraph(how != 0, &videoResult, &audioResult))) {
    if (m_panel->m_videoOn != 0 && videoResult != 0) m_panel->EnableVideoControls(true, false);
    if (m_panel->m_audioOn != 0 && audioResult != 0) m_panel->EnableAudioControls(true, false);
    RelayoutPreviewAndApply();
    m_engine->Start();
  }
  CTabSettings& panel = *m_panel;
  // Reached after a failed build too. The check matters only when timecode is on and takes the
  // device as a source; system timecode alone needs nothing from the device.
  if (panel.m_timecodeOn == 0 || panel.m_deviceTimecode == 0) return;
  if (!IsDeviceTimecodeSupported()) {
    panel.m_deviceTimecode = 0;
    panel.m_burnTimecode = 0;
    // System timecode can carry on alone, so the feature stays on: timecode 1, device 1, burn 1,
    // system 1 ends as 1, 0, 0, 1. With system 0 no source is left, and the code below switches
    // the whole feature off.
    if (panel.m_systemTimecode != 0) {
      ShowWarning(u"Device Timecode not supported",
                  u"The selected video device or the timecode dll provided for the device doesn't support timecode "
                  u"generation. Disabling Device timecode generation option.",
                  MB_ICONINFORMATION);
      return;
    }
    panel.m_timecodeOn = 0;
    panel.EnableTimecodeSettingsButton(false);
    ShowWarning(u"Device Timecode not supported",
                u"The selected video device or the timecode dll provided for the device doesn't support timecode "
                u"generation. Disabling Timecode feature.",
                MB_ICONINFORMATION);
    QWidget* box = panel.GetDlgItem(tabsettings::kTimecodeBox);
    static_cast<CheckBox*>(box)->SetCheck(0);
    box->setFocus();
    // The applying flag is raised just for this UpdateData, which writes the changed members to
    // the controls; keep the two calls paired.
    panel.SetApplying(true);
    panel.UpdateData(false);
    panel.SetApplying(false);
  } else if (panel.m_burnTimecode != 0 && !IsTimecodeBurnSupported()) {
    // The device does give timecode here, so only burning is dropped and device timecode stays
    // selected.
    panel.m_burnTimecode = 0;
    ShowWarning(u"Burn Device Timecode not supported",
                u"The selected video device or the timecode dll provided for the device doesn't support burning of "
                u"device timecode. Disabling Burn Device timecode option.",
                MB_ICONINFORMATION);
  }
}

// The auto-record box and the Record button are never enabled together. With streaming on, idle
// enables the box and a session enables the button; with streaming off both stay disabled.
// UpdateConnectionUi also sets the Record button, by server state, so the later of the two calls
// decides.
void CVendaroDlg::SetIdleControlsEnabled(bool idle) {
  GetDlgItem(kPreviewLabel)->setEnabled(idle);
  m_panel->EnableControls(idle);
  m_logTab->EnableControls(idle);
  const bool streaming = m_panel->m_streamOn != 0;
  GetDlgItem(kOwnerDvrAutoRecordBox)->setEnabled(idle && streaming);
  GetDlgItem(kRecordButton)->setEnabled(!idle && streaming);
}

int CVendaroDlg::SetAudioVolume(int volume) {
  VDCore::ICoreSettings* settings = EngineInterface<VDCore::ICoreSettings>(m_engine);
  return settings != nullptr ? settings->SetAudioVolume(volume) : E_FAIL;
}

// On E_FAIL from the missing interface, *volume is left as the caller set it, so the result must
// be checked first.
int CVendaroDlg::GetAudioVolume(int* volume) {
  VDCore::ICoreSettings* settings = EngineInterface<VDCore::ICoreSettings>(m_engine);
  return settings != nullptr ? settings->GetAudioVolume(volume) : E_FAIL;
}

bool CVendaroDlg::IsDeviceTimecodeSupported() { return TimecodeCapability(m_engine, 0); }

bool CVendaroDlg::IsTimecodeBurnSupported() { return TimecodeCapability(m_engine, 1); }

// Asks the device services by the panel's device name, so unlike the two queries above it needs no
// engine.
bool CVendaroDlg::IsVideoDeviceDV() { return m_devices.isDvDevice(m_panel->m_videoDevice); }

// Video decides alone when it is on: VP6 with AAC audio gives false, H.264 gives true whatever the
// audio. The audio format counts only for sound without video, compared without regard to case.
// With both off the result is false.
bool CVendaroDlg::UsesF4v() {
  if (m_panel->m_videoOn != 0) return m_panel->IsVP6Selected() == kVideoFormatH264;
  return m_panel->m_audioOn != 0 &&
         (StringEqualsNoCase(m_panel->m_audioFormat, u"AAC") || StringEqualsNoCase(m_panel->m_audioFormat, u"HE-AAC"));
}

int CVendaroDlg::IsAacEncoderAvailable() { return ProbeAacEncoder(); }

std::unique_ptr<MetadataPage> CVendaroDlg::CreateMetadataPage(QWidget* panel) {
  return std::make_unique<WindowMetadataPage>(panel);
}

int CVendaroDlg::RunAdvancedDialog(QWidget*, Vp6AdvancedValues& values) {
  DialogAdvanced dialog;
  dialog.m_keyframeFrequency = values.keyframeFrequency;
  dialog.m_quality = values.quality;
  dialog.m_noiseReduction = values.noiseReduction;
  dialog.m_datarateWindow = values.datarateWindow;
  dialog.m_cpuUsage = values.cpuUsage;
  const int result = dialog.DoModal();
  if (result == IDOK) {
    // Filled by position, so this list must follow the member order of Vp6AdvancedValues. On any
    // result but IDOK the caller's values stay untouched.
    values = {dialog.m_keyframeFrequency, dialog.m_quality, dialog.m_noiseReduction, dialog.m_datarateWindow,
              dialog.m_cpuUsage};
  }
  return result;
}

int CVendaroDlg::RunAdvancedH264Dialog(QWidget*, H264AdvancedValues& values) {
  DialogAdvancedH264 dialog;
  dialog.m_profile = values.profile;
  dialog.m_level = values.level;
  dialog.m_keyframeFrequency = values.keyframeFrequency;
  const int result = dialog.DoModal();
  if (result == IDOK) values = {dialog.m_profile, dialog.m_level, dialog.m_keyframeFrequency};
  return result;
}

int CVendaroDlg::RunTimecodeDialog(QWidget*, TimecodeDialogValues& values) {
  // This dialog is given the main window, which implements the TimecodeDialogOwner queries for
  // device timecode, burning and DV devices.
  DialogTimecode dialog(this);
  dialog.m_lineNumber = values.lineNumberIndex;
  dialog.m_frameInterval = values.frameIntervalIndex;
  dialog.m_row = values.row;
  dialog.m_column = values.column;
  dialog.m_systemTime = values.systemTimecode;
  dialog.m_deviceTimecode = values.deviceTimecode;
  dialog.m_burn = values.burn;
  const int result = dialog.DoModal();
  if (result == IDOK) {
    // Seven values by position: a member added to or moved in TimecodeDialogValues must be matched
    // here.
    values = {dialog.m_lineNumber, dialog.m_frameInterval, dialog.m_row,  dialog.m_column,
              dialog.m_systemTime, dialog.m_deviceTimecode, dialog.m_burn};
  }
  return result;
}

int CVendaroDlg::RunAutoAdjustDialog(QWidget*, AutoAdjustDialogValues& values) {
  DialogAutoAdjust dialog;
  // The choices are added before the selected minimum bitrate is set.
  for (const std::u16string& bitrate : values.minVideoBitrates) dialog.AddBitrate(bitrate);
  dialog.m_maxBuffer = values.maxBuffer;
  dialog.m_minBitrate = values.minVideoBitrate;
  dialog.m_preserveQuality = values.preservePerFrameQuality;
  dialog.m_dropFrames = values.dropFrames;
  dialog.m_degradeQuality = values.degradeQuality;
  const int result = dialog.DoModal();
  if (result == IDOK) {
    // Assigned one by one because values also holds the list of bitrates, which must survive;
    // members not named here keep what the caller passed in.
    values.maxBuffer = dialog.m_maxBuffer;
    values.minVideoBitrate = dialog.m_minBitrate;
    values.preservePerFrameQuality = dialog.m_preserveQuality;
  }
  return result;
}

bool CVendaroDlg::ShowPropertySheet(QWidget* panel, const std::u16string& title, const std::vector<IUnknown*>& objects) {
  COlePropSheet sheet(title, panel);
  bool any = false;
  for (IUnknown* object : objects) {
    try {
      // AddPagesOf stands first so that it runs for each object. With the operands swapped, the
      // first object with pages would short-circuit the rest and their pages would be missing. If
      // it throws, any keeps its earlier value and the loop goes on.
      any = sheet.AddPagesOf(object) || any;
    } catch (const COleException&) {
      // An object that names no pages adds none.
    }
  }
  // An empty sheet is not shown. The result says whether there were pages, not how the user closed
  // the sheet.
  if (any) sheet.DoModal();
  return any;
}
