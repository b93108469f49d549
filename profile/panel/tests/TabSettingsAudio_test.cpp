// The audio half of the panel: the formats each video format and the AAC encoder allow, the
// channels, the sample rates and bit rates of each format with the nearest remembered value, and
// the devices whose volume cannot be set.
#include <QSlider>

#include "engine/IVendaroCore.h"
#include "engine/IVendaroCoreSink.h"
#include "media/capture/CaptureDevices.h"
#include "platform/com/Apartment.h"
#include "platform/dshow/SystemClasses.h"
#include "profile/panel/tests/LoadedPanel.h"

namespace {

using namespace tabsettings;

using AudioSettingsTest = LoadedPanelTest;

// AAC and HE-AAC need an encoder answer of 2 and, with the Video box ticked, H.264 as the video
// format. NellyMoser is missing only while video is on with H.264. In the first case the box is
// clear, so VP6 still standing in the video list does not hold AAC back.
TEST_F(AudioSettingsTest, TheFormatsFollowTheVideoFormatAndTheAacEncoder) {
  const struct {
    bool video;
    const char16_t* videoFormat;
    int aacEncoder;
    std::vector<std::u16string> formats;
  } cases[] = {
      {false, u"VP6", 2, {u"Mp3", u"NellyMoser", u"AAC", u"HE-AAC"}},
      {false, u"VP6", 0, {u"Mp3", u"NellyMoser"}},
      {true, u"VP6", 2, {u"Mp3", u"NellyMoser"}},
      {true, u"VP6", 0, {u"Mp3", u"NellyMoser"}},
      {true, u"H.264", 2, {u"Mp3", u"AAC", u"HE-AAC"}},
      {true, u"H.264", 0, {u"Mp3"}},
  };
  for (const auto& c : cases) {
    Load(c.aacEncoder);
    Choose(kVideoFormatList, c.videoFormat);
    // The box is set directly and not clicked, so the list is refilled by the explicit
    // FillAudioFormats call that follows.
    Box(kVideoBox)->SetCheck(c.video ? 1 : 0);
    panel->FillAudioFormats();
    EXPECT_EQ(Items(kAudioFormatList), c.formats) << c.video << " " << Utf16ToUtf8(c.videoFormat) << " " << c.aacEncoder;
    // Mp3 is in every one of the six lists, so the selection made at loading survives each refill.
    EXPECT_EQ(Selected(kAudioFormatList), u"Mp3");
  }
}

// The selected format disappears from the list under the user, so everything that hangs on it has
// to move to Mp3 together: sample rates, bit rates, the channels list and the stored field.
TEST_F(AudioSettingsTest, NellyMoserGivesWayToMp3WhenH264IsChosen) {
  Load();
  Choose(kAudioFormatList, u"NellyMoser");
  // These two checks pin the starting state, a single rate of 44 and a locked channels list, so
  // that the later expectations prove a real change.
  ASSERT_EQ(Items(kAudioBitrateList), Numbers({44}));
  ASSERT_FALSE(Enabled(kChannelsList));
  Choose(kVideoFormatList, u"H.264");
  EXPECT_EQ(Items(kAudioFormatList), (std::vector<std::u16string>{u"Mp3", u"AAC", u"HE-AAC"}));
  EXPECT_EQ(Selected(kAudioFormatList), u"Mp3");
  EXPECT_EQ(Items(kSampleRateList), Numbers({44100, 22050, 11025}));
  EXPECT_EQ(Selected(kSampleRateList), u"22050");
  EXPECT_EQ(Items(kAudioBitrateList), Numbers({48, 40, 32}));
  EXPECT_TRUE(Enabled(kChannelsList));
  // The field has to follow the list, because a selection corrected only on screen would leave
  // NellyMoser stored.
  EXPECT_EQ(panel->m_audioFormat, u"Mp3");
}

TEST_F(AudioSettingsTest, ParametricStereoComesWithHeAacAndLeavesWithIt) {
  Load();
  Choose(kVideoFormatList, u"H.264");
  Choose(kAudioFormatList, u"HE-AAC");
  EXPECT_EQ(Items(kChannelsList), (std::vector<std::u16string>{u"Mono", u"Stereo", u"Parametric Stereo"}));
  EXPECT_EQ(Items(kSampleRateList), Numbers({48000, 44100, 32000, 22050}));
  Choose(kChannelsList, u"Parametric Stereo");
  // The mode is not the list index: the entry stands third, at index 2, while its mode is 3.
  EXPECT_EQ(panel->GetChannelMode(), 3);
  EXPECT_EQ(Items(kAudioBitrateList), Numbers({48, 40, 32, 28, 24, 20, 16, 14, 12, 10}));

  // Mp3 has no third channel entry, so the selection has to fall back to Mono and the bit rates
  // have to be those of Mp3 again, not the HE-AAC ones running down to 10.
  Choose(kAudioFormatList, u"Mp3");
  EXPECT_EQ(Items(kChannelsList), (std::vector<std::u16string>{u"Mono", u"Stereo"}));
  EXPECT_EQ(Selected(kChannelsList), u"Mono");
  EXPECT_EQ(panel->m_channels, 0);
  EXPECT_EQ(Items(kAudioBitrateList), Numbers({48, 40, 32}));
}

// Each case replays user choices on a freshly loaded panel, then compares the whole bit-rate list
// and the rate picked from it. A remembered rate that the new list still has is kept, as 48 is for
// AAC; otherwise the nearest one is taken. For Mp3 stereo at 11025 Hz, 18 is remembered and the
// list is 32, 24, 20: the distances are 14, 6 and 2, so 20 is selected.
TEST_F(AudioSettingsTest, TheBitRatesOfEachFormatAndTheNearestRememberedOne) {
  const struct {
    const char* what;
    // Applied in this order, which matters: H.264 has to come before AAC, which VP6 with video on
    // does not offer, and 18 has to be picked before Stereo, whose list lacks it.
    std::vector<std::pair<int, std::u16string>> choices;
    std::vector<int> bitrates;
    const char16_t* selected;
  } cases[] = {
      {"NellyMoser at 22050 Hz, 48 remembered", {{kAudioFormatList, u"NellyMoser"}}, {44}, u"44"},
      {"AAC mono at 8000 Hz",
       {{kVideoFormatList, u"H.264"}, {kAudioFormatList, u"AAC"}, {kSampleRateList, u"8000"}},
       {128, 112, 96, 80, 64, 56, 48, 40, 32, 28, 24, 20, 16},
       u"48"},
      {"AAC stereo at 8000 Hz",
       {{kVideoFormatList, u"H.264"}, {kAudioFormatList, u"AAC"}, {kSampleRateList, u"8000"},
        {kChannelsList, u"Stereo"}},
       {256, 224, 192, 160, 128, 112, 96, 80, 64, 56, 48, 40, 32, 28, 24, 20, 16},
       u"48"},
      {"Mp3 stereo at 11025 Hz, 18 remembered",
       {{kSampleRateList, u"11025"}, {kAudioBitrateList, u"18"}, {kChannelsList, u"Stereo"}},
       {32, 24, 20},
       u"20"},
      {"HE-AAC stereo at 32000 Hz", {{kVideoFormatList, u"H.264"}, {kAudioFormatList, u"HE-AAC"},
                                     {kSampleRateList, u"32000"}, {kChannelsList, u"Stereo"}},
       {80, 64, 56, 48, 40, 32, 24}, u"48"},
  };
  for (const auto& c : cases) {
    Load();
    for (const auto& [id, item] : c.choices) Choose(id, item);
    std::vector<std::u16string> expected;
    for (int rate : c.bitrates) expected.push_back(Utf8ToUtf16(std::to_string(rate)));
    EXPECT_EQ(Items(kAudioBitrateList), expected) << c.what;
    EXPECT_EQ(Selected(kAudioBitrateList), c.selected) << c.what;
    // The field holds the selected text, so it is compared with the same string as the list.
    EXPECT_EQ(panel->m_audioBitrate, c.selected) << c.what;
  }
}

// Switching to the DV device removes 5512 and leaves the other four rates. The channels list was
// already locked on Mono by NellyMoser, and the refill for the new device must not unlock it.
TEST_F(AudioSettingsTest, ADvDeviceHasNoNellyMoserRateOf5512) {
  Load();
  Choose(kAudioFormatList, u"NellyMoser");
  EXPECT_EQ(Items(kSampleRateList), Numbers({44100, 22050, 11025, 8000, 5512}));
  Choose(kAudioDeviceList, kDvCamera);
  EXPECT_EQ(Items(kSampleRateList), Numbers({44100, 22050, 11025, 8000}));
  EXPECT_EQ(Selected(kChannelsList), u"Mono");
  EXPECT_FALSE(Enabled(kChannelsList));
  EXPECT_FALSE(Enabled(kChannelsLabel));
}

TEST_F(AudioSettingsTest, AUserChangeAppliesAndSelectsCustomButADeviceChangeDoesNotSelectIt) {
  Load();
  ASSERT_EQ(Selected(kPresetList), u"Low Bandwidth (100 kbps)");
  Choose(kSampleRateList, u"44100");
  EXPECT_EQ(Selected(kPresetList), u"Custom");
  EXPECT_EQ(panel->m_sampleRate, u"44100");
  // A new sample rate only changes the fields and the preset; unlike the channels and the device
  // below, it does not make the owner apply the device selection.
  EXPECT_EQ(owner.Count("ApplyDeviceSelection"), 0);

  // Moves the preset off Custom again, since otherwise the next check would pass on the result of
  // the previous change.
  Combo(kPresetList)->setCurrentIndex(1);
  Choose(kChannelsList, u"Stereo");
  EXPECT_EQ(Selected(kPresetList), u"Custom");
  EXPECT_EQ(owner.Count("ApplyDeviceSelection 1"), 1);

  Combo(kPresetList)->setCurrentIndex(1);
  // Drops the ApplyDeviceSelection call left by the channels change, so the count of 1 below
  // belongs to the device alone.
  owner.Clear();
  Choose(kAudioDeviceList, kDvCamera);
  EXPECT_NE(Selected(kPresetList), u"Custom");
  EXPECT_EQ(owner.CallsStartingWith("LogMessage Selected audio input device: "),
            std::vector<std::string>{"LogMessage Selected audio input device: DV Camera"});
  EXPECT_EQ(owner.Count("ApplyDeviceSelection 1"), 1);
  // The new device is sent the panel's current volume, which is 75 after loading.
  EXPECT_EQ(owner.Count("SetAudioVolume 75"), 1);
}

// Opening the list reads the device names again. If exactly one is found it is selected as if the
// user had chosen it, with the log line, the stored name and the end of the preview's mute.
TEST_F(AudioSettingsTest, ADropDownWithOneDeviceSelectsItAndANewDeviceEndsTheMute) {
  Load();
  StandIns().audioNames = {kDvCamera};
  owner.previewMute = true;
  panel->OnAudioDeviceDropDown();
  EXPECT_EQ(Items(kAudioDeviceList), std::vector<std::u16string>{kDvCamera});
  EXPECT_EQ(owner.CallsStartingWith("LogMessage Selected"),
            std::vector<std::string>{"LogMessage Selected audio input device: DV Camera"});
  EXPECT_EQ(owner.Count("Preview.ClearMute"), 1);
  EXPECT_EQ(panel->m_audioDevice, kDvCamera);

  // With two devices the drop-down only refills the list.
  StandIns().audioNames = {kMicrophone, kDvCamera};
  // The earlier calls are cleared so that an empty record proves the second drop-down neither
  // selected nor applied anything.
  owner.Clear();
  panel->OnAudioDeviceDropDown();
  EXPECT_EQ(Selected(kAudioDeviceList), kDvCamera);
  EXPECT_TRUE(owner.calls.empty());
}

// The exact call lists also fix the order: the meters change first, then the selection is applied,
// and only when audio comes on is the volume sent and allowed after that. The total shows the
// audio share, 200 kbps without it and 248 with the 48 of the audio rate.
TEST_F(AudioSettingsTest, TheAudioSwitchDrivesTheMetersTheTotalsAndTheVolume) {
  Load();
  owner.Clear();
  Click(kAudioBox);
  EXPECT_EQ(owner.calls, (std::vector<std::string>{"Preview.SetShowAudioMeters 0 0", "ApplyDeviceSelection 1"}));
  EXPECT_FALSE(owner.OwnerControl(kOwnerAudioMetersBox)->isEnabled());
  EXPECT_FALSE(Enabled(kAudioDeviceList));
  EXPECT_EQ(Text(kTotalValue[0]), u"200 kbps");
  owner.Clear();
  Click(kAudioBox);
  EXPECT_EQ(owner.calls, (std::vector<std::string>{"Preview.SetShowAudioMeters 1 0", "ApplyDeviceSelection 1",
                                                   "SetAudioVolume 75", "SetVolumeAllowed 1"}));
  EXPECT_EQ(Text(kTotalValue[0]), u"248 kbps");
  EXPECT_TRUE(Enabled(kVolume));
}

// The engine on the built-in "Test Tone", so that the device's property pages come from a real
// capture filter.
class ToneEngine : public VDCore::IVendaroCoreSink {
 public:
  // COM is initialized first, then the classes are registered, and only then is the core created
  // and its graph built. Video is switched off so that the graph consists of the tone device
  // alone.
  ToneEngine() {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    RegisterSystemClasses();
    RegisterCaptureDevices();
    CreateVendaroCore(&core, this);
    CaptureSettings settings;
    core->GetDefaultSettings(settings);
    settings.videoEnabled = false;
    settings.audioEnabled = true;
    settings.audiodevice = u"Test Tone";
    core->SetSettings(settings);
    core->Initialize();
    int video = 0, audio = 0;
    core->BuildSourceGraph(false, &video, &audio);
  }
  // The core goes before CoUninitialize, because COM objects have to be released while COM is
  // still initialized on the thread.
  ~ToneEngine() override {
    DestroyVendaroCore(core);
    CoUninitialize();
  }
  void OnEvent(const char16_t*, const char16_t*, const char16_t*, const char16_t*) override {}

  // Stays null if creation fails, which the test checks before handing it to the owner.
  VDCore::IVendaroCore* core = nullptr;
};

TEST_F(AudioSettingsTest, ADeviceWithoutVolumeDisablesTheSliderUntilItsPagesAllowIt) {
  ToneEngine engine;
  ASSERT_NE(engine.core, nullptr);
  owner.engine = engine.core;
  Load();
  // Set after Load, so the refusal is first met when the microphone is chosen and the slider goes
  // from enabled to disabled.
  owner.volumeResult = -1;
  Choose(kAudioDeviceList, kMicrophone);
  EXPECT_EQ(owner.Count("LogMessage The selected audio device \"Microphone\" doesn't allow setting volume intensity. "
                        "Disabling the volume slider control."),
            1);
  EXPECT_FALSE(owner.volumeAllowed);
  EXPECT_FALSE(Enabled(kVolume));

  // From here the owner accepts a volume and reports 40 as the device's own, which differs from
  // the panel's 75 so that the two can be told apart.
  owner.volumeResult = 0;
  owner.deviceVolume = 40;
  owner.Clear();
  Click(kAudioDeviceSettings);
  ASSERT_EQ(owner.Count("ShowPropertySheet"), 1) << ::testing::PrintToString(owner.calls);
  EXPECT_EQ(owner.CallsStartingWith("LogMessage"),
            std::vector<std::string>{"LogMessage The selected audio device \"Microphone\" now allows setting volume "
                                     "intensity. Enabling the volume slider control."});
  // The panel's old 75 is sent first. Once that succeeds the slider takes over the device's 40,
  // which is sent in turn, and slider and field both end at 40.
  EXPECT_EQ(owner.CallsStartingWith("SetAudio"),
            (std::vector<std::string>{"SetAudioVolume 75", "SetAudioDeviceOption", "SetAudioVolume 40"}));
  EXPECT_TRUE(owner.volumeAllowed);
  EXPECT_TRUE(Enabled(kVolume));
  EXPECT_EQ(qobject_cast<QSlider*>(Item(kVolume))->value(), 40);
  EXPECT_EQ(panel->m_volume, 40);

  // The pages of a DV device never allow it.
  Choose(kAudioDeviceList, kDvCamera);
  owner.Clear();
  Click(kAudioDeviceSettings);
  // volumeResult is still 0 here, so the refusal comes from the device being DV and not from a
  // failed volume call.
  EXPECT_EQ(owner.Count("LogMessage The selected audio device \"DV Camera\" doesn't allow"), 1);
  EXPECT_FALSE(Enabled(kVolume));
}

TEST_F(AudioSettingsTest, TheVolumeSliderSendsItsPosition) {
  Load();
  // QSlider::setValue emits valueChanged when the value differs, so this stands for the user
  // moving the slider.
  qobject_cast<QSlider*>(Item(kVolume))->setValue(30);
  EXPECT_EQ(panel->m_volume, 30);
  EXPECT_EQ(owner.CallsStartingWith("SetAudioVolume"), std::vector<std::string>{"SetAudioVolume 30"});
  owner.Clear();
  // The scroll handler is given a control's id, and one that is not the volume slider's must not
  // send a volume.
  panel->OnHScroll(kCropLeftSpin);
  EXPECT_TRUE(owner.calls.empty());
}

}  // namespace
