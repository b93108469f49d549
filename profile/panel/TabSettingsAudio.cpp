// The audio settings: the Audio switch, the device with its property pages and its volume, and
// the formats, channels, sample rates and bit rates each format allows.
#include <QComboBox>

#include "media/framework/TextFunctions.h"
#include "platform/com/ComPtr.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/ComboSelectExact.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/QtText.h"
#include "platform/ui/VolumeSlider.h"
#include "platform/win32/WideFormat.h"
#include "profile/AudioOptions.h"
#include "profile/ProfileCodes.h"
#include "profile/panel/TabSettings.h"
#include "profile/panel/TabSettingsTemplate.h"

using namespace tabsettings;

namespace {

// The template's texts of a list: the audio formats by code (1 to 4) and the channel modes.
const std::vector<std::u16string>& TemplateItems(int id) {
  for (const TemplateComboItems& list : TabSettingsComboItems())
    if (list.id == id) return list.items;
  // Static, because the function returns a reference that must outlive the call.
  static const std::vector<std::u16string> none;
  return none;
}

// Codes start at 1 and the list at 0, so code 1 reads item 0. The caller must pass a code from 1
// to 4, as there is no range check.
const std::u16string& FormatText(int code) { return TemplateItems(kAudioFormatList)[code - 1]; }
const std::u16string& ChannelsText(int index) { return TemplateItems(kChannelsList)[index]; }
constexpr int kMonoIndex = 0, kParametricStereoIndex = 2;

std::u16string VolumeRefused(const std::u16string& device) {
  return FormatUtf16(u"The selected audio device \"%s\" doesn't allow setting volume intensity. Disabling the volume "
                     u"slider control.",
                     device.c_str());
}

// Sends the volume to the device; the owner keeps whether the device took it.
bool SendVolume(TabSettingsOwner& owner, int volume, const std::u16string& device) {
  // A negative result means the device refused the volume.
  const bool allowed = owner.SetAudioVolume(volume) >= 0;
  owner.SetVolumeAllowed(allowed);
  if (!allowed) owner.LogMessage(VolumeRefused(device), false);
  return allowed;
}

std::vector<std::u16string> NumberTexts(const std::vector<int>& numbers) {
  std::vector<std::u16string> texts;
  for (int number : numbers) texts.push_back(FormatUtf16(u"%d", number));
  return texts;
}

}  // namespace

// Works from m_audioFormat, not from the combo, so the field must be current, usually through
// UpdateData(true). A text that matches no format counts as MP3.
int CTabSettings::GetAudioFormatIndex() const {
  for (int code : {kAudioFormatMp3, kAudioFormatNellyMoser, kAudioFormatAac, kAudioFormatHeAac})
    if (StringEqualsNoCase(m_audioFormat, FormatText(code))) return code;
  return kAudioFormatMp3;
}

int CTabSettings::GetChannelMode() const {
  switch (m_channels) {
    case 1: return kChannelsStereo;
    case 2: return kChannelsParametricStereo;
    // Any other index, including -1 for no selection, counts as mono.
    default: return kChannelsMono;
  }
}

void CTabSettings::FillAudioDevices() { m_audioDevice = FillDeviceList(kAudioDeviceList, m_devices.audioDeviceNames); }

void CTabSettings::OnAudioDeviceDropDown() {
  FillAudioDevices();
  // A lone device leaves nothing to choose between, so it is handled as selected as soon as the
  // list drops down.
  if (Combo(kAudioDeviceList)->count() == 1) OnAudioDeviceSelected();
}

void CTabSettings::OnAudioDeviceSelected() {
  if (!HasSelection(kAudioDeviceList)) {
    EnableAudioControls(true, false);
    return;
  }
  m_audioDevice = ComboText(kAudioDeviceList);
  m_owner->LogMessage(u"Selected audio input device: " + m_audioDevice, false);
  const bool wasApplying = m_applying;
  // The flag keeps the format, channel, rate and bit-rate handlers from applying the devices or
  // switching to the custom preset. The earlier value is restored, not false, because this can run
  // inside a larger programmatic update.
  m_applying = true;
  OnAudioFormatSelected();
  m_applying = wasApplying;
  if (!m_applying) {
    // The devices are applied once, after the dependent lists have settled, and the volume follows
    // so that it goes to the device just applied.
    Apply();
    SendVolume(*m_owner, m_volume, m_audioDevice);
  }
  EnableAudioControls(true, true);
  TabSettingsPreview* preview = m_owner->Preview();
  if (preview != nullptr && preview->IsMuteOn()) preview->ClearMute();
}

// Offers the formats that fit the video choice: with video off, all four; with VP6, MP3 and
// NellyMoser; otherwise MP3 and the two AAC formats. The AAC formats also need the encoder to be
// available.
void CTabSettings::FillAudioFormats() {
  const std::u16string remembered = ComboText(kAudioFormatList);
  const bool aac = m_owner->IsAacEncoderAvailable() != 0;
  std::vector<int> codes;
  if (!Checked(kVideoBox)) {
    codes = {kAudioFormatMp3, kAudioFormatNellyMoser};
    if (aac) codes.insert(codes.end(), {kAudioFormatAac, kAudioFormatHeAac});
  } else if (IsVP6Selected() == 1) {
    codes = {kAudioFormatMp3, kAudioFormatNellyMoser};
  } else {
    codes = {kAudioFormatMp3};
    if (aac) codes.insert(codes.end(), {kAudioFormatAac, kAudioFormatHeAac});
  }
  std::vector<std::u16string> texts;
  for (int code : codes) texts.push_back(FormatText(code));
  FillList(kAudioFormatList, texts);
  // When the remembered format is no longer offered, MP3 at index 0 replaces it, and the handler
  // is called so that the channels, sample rates and bit rates follow.
  if (ComboSelectExact(Combo(kAudioFormatList), -1, remembered) < 0) {
    Combo(kAudioFormatList)->setCurrentIndex(0);
    OnAudioFormatSelected();
  }
}

// Starts the chain format, channels, sample rate, bit rate: each handler refills the list of the
// next. Without an audio device nothing is done.
void CTabSettings::OnAudioFormatSelected() {
  if (Combo(kAudioDeviceList)->count() == 0) return;
  const std::u16string before = m_audioFormat;
  UpdateData(true);
  OnChannelsSelected();
  // The field is compared with its value before UpdateData, so choosing the same format again
  // leaves the preset alone.
  if (m_audioFormat != before && !m_applying) SelectCustomPreset();
}

void CTabSettings::OnChannelsSelected() {
  const int before = m_channels;
  const bool wasApplying = m_applying;
  // Suppresses the preset switch in the handlers called below; the engine then gets a single Apply
  // with the final combination.
  m_applying = true;
  UpdateData(true);
  FillAudioSampleRates();
  OnSampleRateSelected();
  m_applying = wasApplying;
  if (!m_applying) {
    Apply();
    // Also true when FillAudioSampleRates dropped parametric stereo and fell back to mono.
    if (m_channels != before) SelectCustomPreset();
  }
}

void CTabSettings::FillAudioSampleRates() {
  const int format = GetAudioFormatIndex();
  QComboBox* channels = Combo(kChannelsList);
  const QString parametric = ToQString(ChannelsText(kParametricStereoIndex));
  const int parametricItem = channels->findText(parametric);
  // Parametric stereo is listed for HE-AAC only, and added only if absent, so repeated calls make
  // no duplicates.
  if (format == kAudioFormatHeAac) {
    if (parametricItem < 0) channels->addItem(parametric);
  } else if (parametricItem >= 0) {
    // Must be read before removeItem, which changes the current index when the selected item goes.
    const bool wasSelected = channels->currentIndex() == parametricItem;
    channels->removeItem(parametricItem);
    if (wasSelected) {
      if (ComboSelectExact(channels, -1, ChannelsText(kMonoIndex)) < 0) channels->setCurrentIndex(0);
      m_channels = kMonoIndex;
    }
  }

  const std::u16string remembered = ComboText(kSampleRateList);
  const bool dv = format == kAudioFormatNellyMoser && m_devices.isDvDevice(m_audioDevice);
  std::vector<int> rates;
  for (int rate : AudioSampleRates(format)) {
    // DV audio is not offered at these rates.
    if (dv && (rate == 5512 || rate == 16000)) continue;
    rates.push_back(rate);
  }
  std::vector<std::u16string> texts = NumberTexts(rates);
  // NellyMoser is held at mono with the channel list disabled. Other formats enable the list
  // again, but only while the audio box is ticked.
  if (format == kAudioFormatNellyMoser) {
    channels->setCurrentIndex(kMonoIndex);
    Enable(kChannelsList, false);
    Enable(kChannelsLabel, false);
  } else if (Checked(kAudioBox)) {
    Enable(kChannelsList, true);
    Enable(kChannelsLabel, true);
  }
  if (texts.empty()) {
    m_owner->ShowWarning(u"Audio Device Error",
                         FormatUtf16(u"The selected audio device \"%s\" does not provide any supported sample rate. "
                                     u"Taking default sample rate 44100 Hz.",
                                     m_audioDevice.c_str()),
                         MB_ICONINFORMATION, 0);
    // Keeps the list from being empty, so a sample rate can always be selected.
    texts.push_back(u"44100");
  }
  FillList(kSampleRateList, texts);
  // The old rate is kept when the new format has it; otherwise the nearest one is taken and stored
  // in m_sampleRate.
  if (ComboSelectExact(Combo(kSampleRateList), -1, remembered) < 0) {
    SelectNearestNumber(Combo(kSampleRateList), remembered);
    m_sampleRate = ComboText(kSampleRateList);
  }
}

void CTabSettings::OnSampleRateSelected() {
  const std::u16string before = m_sampleRate;
  // Brings m_audioFormat and m_channels up to date, which GetAudioFormatIndex and GetChannelMode
  // read for the bit-rate lookup below.
  UpdateData(true);
  int sampleRate = 0;
  StringToInt(ComboText(kSampleRateList), sampleRate);
  const std::u16string remembered = ComboText(kAudioBitrateList);
  FillList(kAudioBitrateList, NumberTexts(AllowedAudioBitrates(GetAudioFormatIndex(), GetChannelMode(), sampleRate)));
  QComboBox* bitrates = Combo(kAudioBitrateList);
  // Without bit rates for the combination the audio bit rate stays as it was.
  if (bitrates->count() > 0 && ComboSelectExact(bitrates, -1, remembered) < 0) {
    SelectNearestNumber(bitrates, remembered);
    // Stored before OnAudioBitrateSelected runs, so that handler sees no change and a refill alone
    // does not select the custom preset there.
    m_audioBitrate = ComboText(kAudioBitrateList);
  }
  OnAudioBitrateSelected();
  if (!m_applying) {
    m_sampleRate = ComboText(kSampleRateList);
    if (m_sampleRate != before) SelectCustomPreset();
  }
}

void CTabSettings::OnAudioBitrateSelected() {
  if (!HasSelection(kAudioBitrateList)) return;
  const std::u16string before = m_audioBitrate;
  // Stored before the total is updated. The preset switches only if the text differs from the
  // earlier one and no programmatic update is running.
  m_audioBitrate = ComboText(kAudioBitrateList);
  UpdateTotalBandwidth();
  if (!m_applying && m_audioBitrate != before) SelectCustomPreset();
}

void CTabSettings::OnAudioClicked() {
  const bool audioOn = Checked(kAudioBox);
  auto* meters = qobject_cast<CheckBox*>(m_owner->OwnerControl(kOwnerAudioMetersBox));
  if (meters != nullptr) meters->setEnabled(audioOn);
  TabSettingsPreview* preview = m_owner->Preview();
  // The meters show only when audio is on and the owner's meter box is ticked as well.
  if (preview != nullptr) preview->SetShowAudioMeters(audioOn && meters != nullptr && meters->GetCheck() == 1, false);
  if (!m_applying) {
    Apply();
    // Only switching audio on selects the custom preset; switching it off leaves the preset as it
    // is.
    if (audioOn) SelectCustomPreset();
  }
  UpdateTotalBandwidth();
  const bool deviceSelected = HasSelection(kAudioDeviceList);
  if (audioOn && deviceSelected) SendVolume(*m_owner, m_volume, m_audioDevice);
  EnableAudioControls(audioOn, audioOn && deviceSelected);
}

void CTabSettings::OnAudioDeviceProperties() {
  VDCore::ICoreSettings* settings = CoreSettings();
  ComPtr<IBaseFilter> filter;
  if (settings != nullptr) settings->GetAudioSourceFilter(&filter.p());
  // The volume is checked again only after the property pages report success, since they may have
  // changed what the device accepts.
  if (!ShowDeviceProperties(filter.get())) return;
  // For a DV device the && stops early, so no volume is sent and the slider ends up disabled.
  const bool allowed = !m_devices.isDvDevice(m_audioDevice) && m_owner->SetAudioVolume(m_volume) >= 0;
  const bool wasAllowed = m_owner->VolumeAllowed();
  // Logged only when the state flips, so opening the pages repeatedly does not repeat the message.
  if (allowed && !wasAllowed) {
    m_owner->LogMessage(FormatUtf16(u"The selected audio device \"%s\" now allows setting volume intensity. Enabling "
                                    u"the volume slider control.",
                                    m_audioDevice.c_str()),
                        false);
  } else if (!allowed && wasAllowed) {
    m_owner->LogMessage(VolumeRefused(m_audioDevice), false);
  }
  m_owner->SetVolumeAllowed(allowed);
  Enable(kVolume, allowed);
  if (!allowed) return;
  int volume = 0;
  if (m_owner->SetAudioDeviceOption(&volume) < 0) return;
  // Saves what the controls hold first, because UpdateData(false) below writes every field back
  // and would undo newer edits. m_volume is set after this read, or the slider's old position
  // would replace it.
  UpdateData(true);
  m_volume = volume;
  m_owner->SetAudioVolume(m_volume);
  UpdateData(false);
  Item(kVolume)->update();
}

void CTabSettings::OnHScroll(int id) {
  if (id != kVolume) return;
  // Stores the slider position and passes it straight on; neither Apply nor SelectCustomPreset is
  // called for a volume move.
  m_volume = static_cast<VolumeSlider*>(Item(kVolume))->value();
  m_owner->SetAudioVolume(m_volume);
}
