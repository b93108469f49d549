// Applying a preset to the panel with one apply at the end, and the bandwidth totals.
#include <QComboBox>
#include <cstdint>

#include "media/framework/TextFunctions.h"
#include "platform/ui/ComboSelectExact.h"
#include "platform/ui/MessageBox.h"
#include "platform/win32/WideFormat.h"
#include "profile/OptionTables.h"
#include "profile/panel/TabSettings.h"
#include "profile/panel/TabSettingsTemplate.h"

using namespace tabsettings;

namespace {

// The text a control has in the template.
std::u16string TemplateText(int id) {
  for (const ControlTemplate& control : TabSettingsTemplate().controls)
    if (control.id == id) return std::u16string(control.text);
  return {};
}

// The level's text as the level list shows it ("%.1f", 1b for 1.6) and its place in that list;
// -1 when the list does not hold it.
int LevelIndex(float level) {
  const std::u16string text = level == 1.6f ? std::u16string(u"1b") : FormatUtf16(u"%.1f", level);
  for (int index = 0; index < kH264LevelCount; ++index)
    if (StringEqualsNoCase(text, H264LevelNames[index])) return index;
  return -1;
}

// Selects the text, or item 0 when the list does not hold it.
void SelectOrFirst(QComboBox* list, const std::u16string& text) {
  if (ComboSelectExact(list, -1, text) < 0 && list->count() > 0) list->setCurrentIndex(0);
}

// A total in kbit/s. The bit rates are typed texts read clamped to the int range: the sums are
// kept in 64 bits so that no typed text can wrap them.
std::u16string Kbps(int64_t total) { return FormatUtf16(u"%lld kbps", static_cast<long long>(total)); }

}  // namespace

void CTabSettings::OnPresetSelected() {
  const int selected = Combo(kPresetList)->currentIndex();
  if (selected < 0 || selected >= static_cast<int>(m_presets.size())) return;
  const EncodingPreset preset = m_presets[selected];
  if (StringEqualsNoCase(preset.name, u"Custom")) return;
  m_applying = true;

  if (!preset.videoFormat.empty()) {
    QComboBox* formats = Combo(kVideoFormatList);
    if (ComboSelectExact(formats, -1, preset.videoFormat) < 0) ComboSelectExact(formats, -1, u"VP6");
    if (StringEqualsNoCase(preset.videoFormat, u"H.264")) {
      m_h264Profile = preset.h264Advanced.GetProfile();
      const int level = LevelIndex(preset.h264Advanced.GetLevel());
      if (level >= 0) m_h264Level = level;
      m_h264KeyframeFrequency = preset.h264Advanced.GetKeyframeFrequency();
    } else if (StringEqualsNoCase(preset.videoFormat, u"VP6")) {
      const VP6AdvancedSettings& vp6 = preset.vp6Advanced;
      m_vp6Quality = vp6.GetQuality();
      m_vp6NoiseReduction = vp6.GetNoiseReduction();
      m_vp6DatarateWindow = vp6.GetDatarateWindow();
      m_vp6CpuUsage = vp6.GetCpuUsage();
      m_vp6KeyframeFrequency = vp6.GetKeyframeFrequency();
    }
    OnVideoFormatSelected();
  }
  if (!preset.frameSize.empty()) {
    if (ComboSelectExact(Combo(kInputSizeList), -1, preset.frameSize) < 0) SelectNearestInputSize(preset.frameSize);
    OnInputSizeSelected();
  }
  if (!preset.frameRate.empty()) {
    SelectOrFirst(Combo(kFrameRateList), preset.frameRate);
    m_frameRate = ComboText(kFrameRateList);
  }
  if (!preset.streams.empty()) {
    m_bitrateRows = preset.streams;
    RefreshVideoBitrateRows();
  }
  if (!preset.audioSampleRate.empty()) {
    SelectOrFirst(Combo(kSampleRateList), preset.audioSampleRate);
    OnSampleRateSelected();
  }
  Combo(kChannelsList)->setCurrentIndex(preset.audioChannels == u"2" ? 1 : 0);
  if (!preset.audioChannels.empty()) OnChannelsSelected();
  if (!preset.audioFormat.empty()) {
    SelectOrFirst(Combo(kAudioFormatList), preset.audioFormat);
    OnAudioFormatSelected();
  }
  if (!preset.audioDataRate.empty()) {
    SelectOrFirst(Combo(kAudioBitrateList), preset.audioDataRate);
    OnAudioBitrateSelected();
  }

  if (m_videoOn != 0 && m_bitrateRows.size() > 1 && Checked(kAutoAdjustBox)) {
    m_owner->ShowWarning(u"Auto Adjust Not Supported", u"AutoAdjust is not supported if you stream multiple bit rates.",
                         MB_ICONINFORMATION, 0);
    m_autoAdjust = 0;
  }
  EnableVideoControls(m_videoOn != 0, m_videoOn != 0);
  EnableAudioControls(m_audioOn != 0, m_audioOn != 0);
  // The rows may have changed without an audio bit rate that would show them.
  UpdateTotalBandwidth();
  m_applying = false;
  Apply();
}

void CTabSettings::UpdateTotalBandwidth() {
  CollectBitrateRows();
  for (int pair = 0; pair < kTotalCount; ++pair) {
    SetText(kTotalLabel[pair], TemplateText(kTotalLabel[pair]));
    Show(kTotalLabel[pair], false);
    Show(kTotalValue[pair], false);
  }
  const auto showPair = [this](int pair, int labelOf, int64_t total) {
    if (pair >= kTotalCount) return;
    SetText(kTotalLabel[pair], TemplateText(kTotalLabel[labelOf]));
    SetText(kTotalValue[pair], Kbps(total));
    Show(kTotalLabel[pair], true);
    Show(kTotalValue[pair], true);
  };
  const int grandLabel = kTotalCount - 1;
  int audio = 0;
  if (Checked(kAudioBox)) StringToInt(ComboText(kAudioBitrateList), audio);
  if (Checked(kVideoBox)) {
    int64_t grand = 0;
    int pair = 0;
    for (const PresetStream& row : m_bitrateRows) {
      int video = 0;
      StringToInt(row.bitrate, video);
      const int64_t stream = int64_t{audio} + video;
      showPair(pair, pair, stream);
      grand += stream;
      ++pair;
    }
    showPair(pair, grandLabel, grand);
  } else if (Checked(kAudioBox)) {
    showPair(0, 0, audio);
    showPair(1, grandLabel, audio);
  } else {
    showPair(0, grandLabel, 0);
  }
}
