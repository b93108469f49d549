// The video settings: the Video switch, the format and its advanced settings, the input size and
// frame rate choices, deinterlacing and timecode.
#include <QComboBox>

#include "media/framework/TextFunctions.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/ComboSelectExact.h"
#include "platform/ui/MessageBox.h"
#include "platform/win32/WideFormat.h"
#include "profile/OptionTables.h"
#include "profile/ProfileCodes.h"
#include "profile/panel/TabSettings.h"

using namespace tabsettings;

namespace {
// The position of the number's text in the list, 0 when it is not there.
int IndexOfNumber(NameTable list, int number) { return std::max(0, IndexOfName(list, FormatUtf16(u"%d", number))); }

// The way back from IndexOfNumber. A number that is not in the list goes to the dialog as position
// 0, so accepting the dialog unchanged replaces it with the list's first number.
int NumberAt(NameTable list, int index) {
  int number = 0;
  StringToInt(NameAt(list, index), number);
  return number;
}
}  // namespace

// The result is a format code, not a yes or no, so compare it with the constants. Any text other
// than "H.264", even an empty one, counts as VP6.
int CTabSettings::IsVP6Selected() const {
  return !StringEqualsNoCase(m_videoFormat, u"VP6") && StringEqualsNoCase(m_videoFormat, u"H.264") ? kVideoFormatH264
                                                                                                   : kVideoFormatVP6;
}

// Turns the list position into a code one higher: 0 gives 1, 1 gives 2, and every other value
// gives 3.
int CTabSettings::GetH264Profile() const {
  if (m_h264Profile == 0) return 1;
  return m_h264Profile == 1 ? 2 : 3;
}

// A position outside the level table gives -1 instead of reading past its end.
float CTabSettings::GetH264Level() const {
  return m_h264Level >= 0 && m_h264Level < kH264LevelCount ? H264LevelValues[m_h264Level] : -1.0f;
}

void CTabSettings::OnInputSizeSelected() {
  if (!HasSelection(kInputSizeList)) return;
  const std::u16string before = m_inputSize;
  m_inputSize = ComboText(kInputSizeList);
  // While a preset is applied, the dependent controls are refreshed even for an unchanged size.
  if (m_inputSize == before && !m_applying) return;
  EnableDeinterlace(true);
  if (Checked(kCropBox)) ClampCropToInputSize();
  UpdateCropSpinRanges();
  m_owner->LogMessage(u"Video size changed.", false);
  if (!m_applying) {
    Apply();
    SelectCustomPreset();
  }
  int width = 0, height = 0;
  ParseSize(width, height);
  SetUncheckedRowSizes(FormatUtf16(u"%d", width), FormatUtf16(u"%d", height));
}

// During a preset only the member is stored; OnPresetSelected applies everything once at its end.
void CTabSettings::OnFrameRateSelected() {
  if (!HasSelection(kFrameRateList)) return;
  const std::u16string before = m_frameRate;
  m_frameRate = ComboText(kFrameRateList);
  if (m_frameRate != before && !m_applying) {
    Apply();
    SelectCustomPreset();
  }
}

void CTabSettings::OnVideoFormatSelected() {
  const std::u16string before = m_videoFormat;
  // Reads the controls into the members, so the old format has to be saved before this line for
  // the comparison below.
  UpdateData(true);
  FillAudioFormats();
  // The rows are collected before they are refreshed, so that values typed into them are not lost.
  CollectBitrateRows();
  RefreshVideoBitrateRows();
  if (!m_devices.isDvDevice(m_videoDevice)) FillInputSizes();
  if (m_videoFormat != before && !m_applying) SelectCustomPreset();
}

void CTabSettings::OnAdvancedSettings() {
  // The advanced values count as the user's own settings even while a preset is applied.
  const auto selectCustom = [this] { ComboSelectExact(Combo(kPresetList), -1, u"Custom"); };
  // Position 1 is "VP6" in the sorted list; anything else, even no selection, leads to the H.264
  // dialog.
  if (Combo(kVideoFormatList)->currentIndex() == 1) {
    Vp6AdvancedValues values{m_vp6KeyframeFrequency, m_vp6Quality, m_vp6NoiseReduction, m_vp6DatarateWindow,
                             m_vp6CpuUsage};
    const Vp6AdvancedValues before = values;
    // Cancelling, or accepting unchanged values, leaves the chosen preset selected.
    if (m_owner->RunAdvancedDialog(this, values) != IDOK || values == before) return;
    m_vp6KeyframeFrequency = values.keyframeFrequency;
    m_vp6Quality = values.quality;
    m_vp6NoiseReduction = values.noiseReduction;
    m_vp6DatarateWindow = values.datarateWindow;
    m_vp6CpuUsage = values.cpuUsage;
    selectCustom();
    return;
  }
  H264AdvancedValues values{m_h264Profile, m_h264Level, m_h264KeyframeFrequency};
  const H264AdvancedValues before = values;
  if (m_owner->RunAdvancedH264Dialog(this, values) != IDOK || values == before) return;
  m_h264Profile = values.profile;
  m_h264Level = values.level;
  m_h264KeyframeFrequency = values.keyframeFrequency;
  RefreshVideoBitrateRows();
  selectCustom();
}

void CTabSettings::OnVideoClicked() {
  const bool video = Checked(kVideoBox);
  QWidget* input = m_owner->OwnerControl(kOwnerInputVideoBox);
  QWidget* output = m_owner->OwnerControl(kOwnerOutputVideoBox);
  input->setEnabled(video);
  output->setEnabled(video);
  EnableVideoControls(video, video && HasSelection(kVideoDeviceList));
  if (TabSettingsPreview* preview = m_owner->Preview()) {
    // A picture is shown only when video is on and the owner's own box is checked.
    preview->SetShowInputVideo(video && static_cast<CheckBox*>(input)->GetCheck() == 1, false);
    preview->SetShowOutputVideo(video && static_cast<CheckBox*>(output)->GetCheck() == 1, false);
  }
  FillAudioDevices();
  FillAudioFormats();
  if (!m_applying) {
    Apply();
    // Switching video off keeps the preset selected; only switching it on selects Custom.
    if (video) SelectCustomPreset();
  }
  UpdateTotalBandwidth();
}

void CTabSettings::EnableDeinterlace(bool enable) {
  int width = 0, height = 0;
  ParseSize(width, height);
  // Both limits must hold: 720x480 is offered, while 640x360 fails on its height. A size that is
  // too small also clears the box, and a later larger size does not check it again.
  const bool offered = height >= 480 && width >= 576;
  if (!offered) SetChecked(kDeinterlaceBox, false);
  Enable(kDeinterlaceBox, enable && offered);
}

void CTabSettings::OnTimecodeClicked() {
  EnableTimecodeSettingsButton(Checked(kTimecodeBox));
  Apply();
}

void CTabSettings::OnTimecodeSettings() {
  // The dialog opens with at least one source chosen; this default stays in the member even when
  // the dialog is cancelled.
  if (m_systemTimecode == 0 && m_deviceTimecode == 0) m_systemTimecode = 1;
  TimecodeDialogValues values{IndexOfNumber(TimecodeLineNumberNames, m_vitcLine),
                              IndexOfNumber(TimecodeFrameIntervalNames, m_frameInterval),
                              m_burnRow,
                              m_burnColumn,
                              m_systemTimecode != 0,
                              m_deviceTimecode != 0,
                              m_burnTimecode != 0};
  if (m_owner->RunTimecodeDialog(this, values) != IDOK) return;
  m_vitcLine = NumberAt(TimecodeLineNumberNames, values.lineNumberIndex);
  m_frameInterval = NumberAt(TimecodeFrameIntervalNames, values.frameIntervalIndex);
  m_burnRow = values.row;
  m_burnColumn = values.column;
  m_systemTimecode = values.systemTimecode ? 1 : 0;
  m_deviceTimecode = values.deviceTimecode ? 1 : 0;
  m_burnTimecode = values.burn ? 1 : 0;
  // Without a source the feature is switched off in the box, the member and the button before
  // Apply runs, so the engine gets the same state the panel shows.
  if (m_systemTimecode == 0 && m_deviceTimecode == 0) {
    Item(kTimecodeBox)->setFocus();
    SetChecked(kTimecodeBox, false);
    m_timecodeOn = 0;
    EnableTimecodeSettingsButton(false);
    m_owner->ShowMessageBox(u"Timecode Warning !!.",
                            u"Neither Device timecode nor System timecode selected. Disabled timecode feature.",
                            MB_ICONINFORMATION);
  }
  Apply();
}
