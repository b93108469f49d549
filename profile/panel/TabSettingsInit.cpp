// Construction, start, defaults and the exchange between the state fields and the controls.
#include <QComboBox>
#include <QSignalBlocker>
#include <cstdio>

#include "media/framework/PathFunctions.h"
#include "platform/ui/BitmapButton.h"
#include "platform/ui/CSpinControl.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/QtText.h"
#include "platform/ui/VolumeSlider.h"
#include "platform/win32/WideString.h"
#include "profile/OptionTables.h"
#include "profile/panel/TabSettings.h"
#include "profile/panel/TabSettingsTemplate.h"

using namespace tabsettings;

CTabSettings::CTabSettings(TabSettingsOwner& owner, QWidget* parent, const CaptureDeviceServices& devices)
    : Dialog(parent),
      m_owner(&owner),
      m_devices(devices),
      m_panelBrush(QColor(54, 54, 54)),
      m_controlBrush(QColor(45, 45, 45)),
      m_dropListBrush(QColor(74, 74, 74)),
      m_editBrush(QColor(96, 96, 96)) {
  // The controls have to exist before the lists can be filled, since each list is looked up by its
  // id.
  Create(TabSettingsTemplate());
  for (const TemplateComboItems& list : TabSettingsComboItems()) FillList(list.id, list.items);
  Show(kAutoAdjustGroup, false);
  RouteNotifications();
}

CTabSettings::~CTabSettings() = default;

bool CTabSettings::OnInitDialog() {
  // The metadata page sits right of the video and audio areas, in the output page's place.
  m_metadataPage = m_owner->CreateMetadataPage(this);
  QWidget* page = m_metadataPage->Window();
  // The position is in dialog units and is converted with the dialog's base units, so the page
  // stays in line with the template's controls at other font sizes.
  page->move(DialogUnitsToPixels(QRect(409, 22, 0, 0), BaseUnits()).topLeft());
  // Keeps the page below the panel options list in the stacking order, so it cannot cover the list
  // that switches back to the output page.
  page->stackUnder(Item(kPanelOptionsList));
  page->hide();

  for (int id : {kVideoDeviceSettings, kAudioDeviceSettings, kAdvancedSettings, kTimecodeSettings, kAutoAdjustSettings}) {
    static_cast<BitmapButton*>(Item(id))->SetBitmaps(kSmallButtonBitmaps[0], kSmallButtonBitmaps[1],
                                                      kSmallButtonBitmaps[2], kSmallButtonBitmaps[3]);
  }

  // Emptied first, so that without a readable presets.xml the list simply stays empty.
  FillList(kPresetList, {});
  m_presets.clear();
  std::u16string path;
  std::FILE* file = nullptr;
  if (ResolvePath(path, m_owner->ProgramFolder(), u"presets.xml")) file = std::fopen(Utf16ToUtf8(path).c_str(), "rb");
  if (file != nullptr) {
    LoadPresets(m_presets, file);
    for (const EncodingPreset& preset : m_presets) Combo(kPresetList)->addItem(ToQString(preset.name));
    // Selects the second preset. With one preset or none there is no second entry, and -1 leaves
    // the list without a selection.
    Combo(kPresetList)->setCurrentIndex(Combo(kPresetList)->count() > 1 ? 1 : -1);
    std::fclose(file);
  }

  Combo(kPanelOptionsList)->setCurrentIndex(0);

  for (int row = 0; row < kRowCount; ++row) {
    m_rowBitrateText[row].clear();
    m_rowOn[row] = 0;
    m_rowWidthValue[row] = 0;
    m_rowHeightValue[row] = 0;
  }

  FillVideoDevices();
  FillAudioDevices();
  RefreshVideoBitrateRows();

  // Starting ranges for a 320x240 picture, which is also the input size LoadDefaults sets.
  // UpdateCropSpinRanges replaces them later with limits that follow the real size and the
  // opposite margins.
  static_cast<CSpinControl*>(Item(kCropLeftSpin))->SetRange(0, 320);
  static_cast<CSpinControl*>(Item(kCropRightSpin))->SetRange(0, 320);
  static_cast<CSpinControl*>(Item(kCropTopSpin))->SetRange(0, 240);
  static_cast<CSpinControl*>(Item(kCropBottomSpin))->SetRange(0, 240);
  static_cast<VolumeSlider*>(Item(kVolume))->setRange(0, 100);
  static_cast<CSpinControl*>(Item(kHoursSpin))->SetRange(0, 999);
  // Hours and minutes have the same limits as OnDurationChanged applies to typed text; change them
  // in both places.
  static_cast<CSpinControl*>(Item(kMinutesSpin))->SetRange(0, 59);

  ApplyColours();
  // Must stay at the end: until it is set, UpdateCropSpinRanges returns at once and leaves the
  // ranges above in place.
  m_initialised = true;
  return true;
}

// Resets the state fields only; the controls show the result after UpdateData(false). The argument
// decides whether video, audio, aspect keeping, streaming and saving start switched on or off,
// while the other values are the same either way.
void CTabSettings::LoadDefaults(bool on) {
  const int main = on ? 1 : 0;
  m_presetName.clear();
  m_presetDescription.clear();
  m_videoOn = main;
  m_videoDevice.clear();
  m_inputSize = u"320x240";
  m_frameRate = u"15.00";
  m_videoFormat = u"VP6";
  m_bitrateRows.clear();
  // One row of 200 at 320x240, matching the input size above. HalfBitrate would make 100 of it as
  // the lowest rate for degrading quality.
  m_bitrateRows.push_back({u"200", u"320", u"240"});
  m_videoCrossbarInput = 0;
  m_inputSizes.clear();
  m_vp6Quality = 2;
  m_vp6NoiseReduction = 0;
  m_vp6DatarateWindow = 2;
  m_vp6CpuUsage = 3;
  m_vp6KeyframeFrequency = 4;
  m_h264Profile = 0;
  m_h264Level = 9;
  m_h264KeyframeFrequency = 4;
  m_timecodeOn = 0;
  m_burnTimecode = 0;
  m_vitcLine = 16;
  m_frameInterval = 15;
  m_burnRow = 0;
  m_burnColumn = 0;
  m_systemTimecode = 1;
  m_deviceTimecode = 0;
  m_cropOn = 0;
  m_cropLeft = m_cropTop = m_cropRight = m_cropBottom = 0;
  m_deinterlace = 0;
  m_maintainAspect = main;
  m_audioOn = main;
  m_audioDevice.clear();
  m_audioFormat = u"Mp3";
  m_audioBitrate = u"48";
  m_sampleRate = u"22050";
  m_channels = 0;
  // On the slider's scale of 0 to 100 set in OnInitDialog.
  m_volume = 75;
  m_audioCrossbarInput = 0;
  m_autoAdjust = 0;
  m_maxBuffer = u"1";
  m_dropFrames = 0;
  m_degradeQuality = 0;
  m_minVideoBitrate.clear();
  m_preservePerFrameQuality = 0;
  m_streamOn = main;
  m_url = DefaultServerUrl;
  m_backupUrl.clear();
  m_stream = u"livestream";
  m_saveToFile = main;
  m_limitBySize = 0;
  m_size = u"10";
  m_limitByDuration = 0;
  m_hours = u"1";
  m_minutes = u"0";
  m_file = u"sample.flv";
  m_metadataPageShown = false;
  m_metadataEntries.clear();
}

// True reads the controls into the fields, false writes the fields to the controls. Handlers that
// need current fields call it with true first, as OnAutoAdjustSettings does.
bool CTabSettings::UpdateData(bool save) {
  DoDataExchange(save);
  return true;
}

// One list of pairs serves both directions, so a new control needs a single line here to be both
// read and shown. Each helper picks the direction from the captured save flag.
void CTabSettings::DoDataExchange(bool save) {
  const auto comboText = [this, save](int id, std::u16string& field) {
    if (save) {
      field = ComboText(id);
    } else {
      SetComboText(id, field);
    }
  };
  const auto editText = [this, save](int id, std::u16string& field) {
    if (save) {
      field = Text(id);
    } else if (Text(id) != field) {
      SetText(id, field);
    }
  };
  const auto editNumber = [this, save](int id, int& field) {
    if (save) {
      field = Number(id);
    } else if (Text(id).empty() || Number(id) != field) {
      SetNumber(id, field);
    }
  };
  const auto check = [this, save](int id, int& field) {
    if (save) {
      field = Checked(id) ? 1 : 0;
    } else {
      SetChecked(id, field != 0);
    }
  };

  comboText(kPresetList, m_presetName);
  check(kVideoBox, m_videoOn);
  comboText(kVideoDeviceList, m_videoDevice);
  comboText(kInputSizeList, m_inputSize);
  comboText(kFrameRateList, m_frameRate);
  comboText(kVideoFormatList, m_videoFormat);
  // The rows pass through their own per-row fields here, not through m_bitrateRows, which this
  // exchange leaves alone.
  for (int row = 0; row < kRowCount; ++row) {
    check(kRowBox[row], m_rowOn[row]);
    comboText(kRowBitrate[row], m_rowBitrateText[row]);
    editNumber(kRowWidth[row], m_rowWidthValue[row]);
    editNumber(kRowHeight[row], m_rowHeightValue[row]);
  }
  check(kTimecodeBox, m_timecodeOn);
  check(kCropBox, m_cropOn);
  editNumber(kCropLeft, m_cropLeft);
  editNumber(kCropTop, m_cropTop);
  editNumber(kCropRight, m_cropRight);
  editNumber(kCropBottom, m_cropBottom);
  check(kDeinterlaceBox, m_deinterlace);
  check(kMaintainAspectBox, m_maintainAspect);
  check(kAudioBox, m_audioOn);
  comboText(kAudioDeviceList, m_audioDevice);
  comboText(kAudioFormatList, m_audioFormat);
  comboText(kAudioBitrateList, m_audioBitrate);
  comboText(kSampleRateList, m_sampleRate);
  if (save) {
    m_channels = Combo(kChannelsList)->currentIndex();
  } else {
    // The channels are kept as a list index. An index past the end of the list selects nothing,
    // for example 1 when the list holds a single entry.
    Combo(kChannelsList)->setCurrentIndex(m_channels < Combo(kChannelsList)->count() ? m_channels : -1);
  }
  auto* volume = static_cast<VolumeSlider*>(Item(kVolume));
  if (save) {
    m_volume = volume->value();
  } else {
    // Signals are blocked while the slider is set, so showing a stored volume is not taken for the
    // user moving it. The blocker ends with this branch.
    const QSignalBlocker quiet(volume);
    volume->setValue(m_volume);
  }
  check(kAutoAdjustBox, m_autoAdjust);
  // The two mode buttons are read separately, so both fields follow what the buttons show,
  // whatever a handler stored before.
  check(kDropFrames, m_dropFrames);
  check(kDegradeQuality, m_degradeQuality);
  check(kStreamBox, m_streamOn);
  editText(kUrl, m_url);
  editText(kBackupUrl, m_backupUrl);
  editText(kStream, m_stream);
  check(kSaveBox, m_saveToFile);
  check(kLimitSizeBox, m_limitBySize);
  comboText(kLimitSize, m_size);
  check(kLimitDurationBox, m_limitByDuration);
  editText(kHours, m_hours);
  editText(kMinutes, m_minutes);
  editText(kFile, m_file);
}
