#pragma once
// The panel as the window leaves it after loading the defaults: the profile's texts put into
// their lists, the lists refreshed and the devices selected with the applying flag set, the
// controls enabled and the totals shown. Devices: a camera, a microphone and a DV camera that brings its own audio. The
// owner's calls up to here are cleared.
#include "profile/panel/tests/PanelFixture.h"

class LoadedPanelTest : public PanelTest {
 protected:
  static constexpr char16_t kCamera[] = u"Camera";
  static constexpr char16_t kMicrophone[] = u"Microphone";
  static constexpr char16_t kDvCamera[] = u"DV Camera";

  // programFolder: where "presets.xml" is read; the shipped presets by default, the second of them
  // ("Low Bandwidth (100 kbps)") selected.
  CTabSettings& Load(int aacEncoder = 2, const std::u16string& programFolder = Utf8ToUtf16(LV_SHIPPED_PRESETS_FOLDER "/")) {
    StandIns().videoNames = {kCamera, kDvCamera};
    StandIns().audioNames = {kMicrophone, u"", kDvCamera};
    StandIns().sizes[kCamera] = {{320, 240}, {640, 480}};
    StandIns().rates[kCamera] = {30.0, 25.0, 15.0};
    StandIns().dvDevices = {kDvCamera};
    owner.aacEncoder = aacEncoder;
    owner.programFolder = programFolder;
    Start();
    panel->SetApplying(true);
    // The rows first: the totals read them back from the row controls.
    panel->RefreshVideoBitrateRows();
    for (const auto& [id, text] : {std::pair{tabsettings::kSampleRateList, u"22050"},
                                   std::pair{tabsettings::kAudioBitrateList, u"48"}}) {
      Combo(id)->addItem(ToQString(text));
      Combo(id)->setCurrentIndex(Combo(id)->count() - 1);
    }
    panel->OnVideoDeviceSelected();
    panel->OnAudioDeviceSelected();
    panel->FillAudioFormats();
    panel->SetApplying(false);
    panel->EnableControls(true);
    panel->UpdateTotalBandwidth();
    owner.Clear();
    return *panel;
  }

  void SetText(int id, const std::u16string& text) { SetWindowText(Item(id), text); }
  bool Enabled(int id) const { return Item(id)->isEnabled(); }
  std::vector<std::u16string> Numbers(std::initializer_list<int> numbers) const {
    std::vector<std::u16string> texts;
    for (int number : numbers) texts.push_back(Utf8ToUtf16(std::to_string(number)));
    return texts;
  }
};
