// Applying a preset (one apply at the end, the values neither applied one by one nor switching to
// "Custom"), the changes that do switch to "Custom", and the bandwidth totals.
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <functional>

#include "profile/panel/tests/LoadedPanel.h"

namespace {

using namespace tabsettings;

// Presets for the cases the shipped file has none of.
constexpr char kPresets[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<lumivex_preset>
  <preset><name>Custom</name></preset>
  <preset><name>Three Streams</name>
    <video><format>VP6</format><datarate>100;200;300</datarate><outputsize>160x120;320x240;640x480</outputsize></video>
  </preset>
  <preset><name>Level 1b</name>
    <video><format>H.264</format><advanced><profile>Main</profile><level>1b</level>
      <keyframe_frequency>2 Seconds</keyframe_frequency></advanced></video>
  </preset>
  <preset><name>Video Only</name>
    <video><format>VP6</format><size><width>640</width><height>480</height></size><frame_rate>25.00</frame_rate></video>
  </preset>
  <preset><name>No Channels</name><audio><sample_rate>44100</sample_rate></audio></preset>
</lumivex_preset>
)";

// Applies presets to a loaded panel and checks what reaches the lists, the rows, the stored fields
// and the owner. Most tests use the shipped presets; those needing unusual ones write the text
// above to a temporary folder and load the panel from there. Choosing a preset goes through the
// same handlers as a user's choice, so the tests watch both for a single apply and for the
// selection staying on the preset. The bandwidth tests set the rows and audio directly, ask for
// the totals, and read the label pairs.
class PresetsTest : public LoadedPanelTest {
 protected:
  // The panel over the presets above instead of the shipped ones.
  void LoadOwnPresets() {
    QFile file(QDir(folder.path()).filePath("presets.xml"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kPresets);
    // Closing writes out the buffered text; the panel opens the same file by its path during
    // Load() and would otherwise find it incomplete.
    file.close();
    Load(2, FromQString(folder.path()) + u"/");
  }

  // Asks whether the control would be visible with the panel shown, so the answer does not depend
  // on the state of the panel's window.
  bool Shown(int id) const { return Item(id)->isVisibleTo(panel.get()); }

  // The folder and the presets file in it are deleted with the fixture, so each test starts with
  // an empty one.
  QTemporaryDir folder;
};

TEST_F(PresetsTest, CustomChangesNothing) {
  Load();
  Choose(kPresetList, u"Custom");
  EXPECT_TRUE(owner.calls.empty()) << ::testing::PrintToString(owner.calls);
  EXPECT_EQ(Selected(kVideoFormatList), u"VP6");
  EXPECT_EQ(Selected(kSampleRateList), u"22050");
  EXPECT_EQ(Text(kRowBitrate[0]), u"200");
}

// A preset changes many lists, and each of them would on its own apply the devices and switch the
// selection to "Custom". Exactly one apply and an unchanged selection show that both were held
// back until the end. The applying flag must be off again afterwards, or later user changes would
// be ignored.
TEST_F(PresetsTest, EveryShippedPresetIsAppliedOnceAndStaysSelected) {
  Load();
  ASSERT_GE(panel->Presets().size(), 4u);
  for (const EncodingPreset& preset : panel->Presets()) {
    // "Custom" carries no values to compare and triggers no apply.
    if (preset.name == u"Custom") continue;
    owner.Clear();
    Choose(kPresetList, preset.name);
    EXPECT_EQ(owner.CallsStartingWith("ApplyDeviceSelection"), std::vector<std::string>{"ApplyDeviceSelection 1"})
        << Utf16ToUtf8(preset.name);
    EXPECT_EQ(Selected(kPresetList), preset.name);
    EXPECT_FALSE(panel->IsApplying());
    EXPECT_EQ(Selected(kVideoFormatList), preset.videoFormat) << Utf16ToUtf8(preset.name);
    EXPECT_EQ(Selected(kInputSizeList), preset.frameSize) << Utf16ToUtf8(preset.name);
    EXPECT_EQ(Selected(kFrameRateList), preset.frameRate) << Utf16ToUtf8(preset.name);
    EXPECT_EQ(Selected(kSampleRateList), preset.audioSampleRate) << Utf16ToUtf8(preset.name);
    EXPECT_EQ(Selected(kAudioBitrateList), preset.audioDataRate) << Utf16ToUtf8(preset.name);
    // The stored channels value is an index, not a count: a preset with "2" channels stores 1, and
    // anything else stores 0.
    EXPECT_EQ(panel->m_channels, preset.audioChannels == u"2" ? 1 : 0) << Utf16ToUtf8(preset.name);
    ASSERT_EQ(panel->m_bitrateRows.size(), preset.streams.size()) << Utf16ToUtf8(preset.name);
    EXPECT_EQ(Text(kRowBitrate[0]), preset.streams[0].bitrate) << Utf16ToUtf8(preset.name);
  }
}

// Auto-adjust is switched on first with a single row, where it is allowed. The preset then adds
// two rows, yet the user must see one warning, not one for each added row.
TEST_F(PresetsTest, ThreeRowsTurnAutoAdjustOffWithOneWarning) {
  LoadOwnPresets();
  Click(kAutoAdjustBox);
  ASSERT_EQ(panel->m_autoAdjust, 1);
  owner.Clear();
  Choose(kPresetList, u"Three Streams");
  EXPECT_EQ(owner.CallsStartingWith("ShowWarning"),
            std::vector<std::string>{"ShowWarning Auto Adjust Not Supported : AutoAdjust is not supported if you "
                                     "stream multiple bit rates. (64)"});
  EXPECT_EQ(panel->m_autoAdjust, 0);
  EXPECT_EQ(Box(kAutoAdjustBox)->GetCheck(), 0);
  ASSERT_EQ(panel->m_bitrateRows.size(), 3u);
  for (int row = 0; row < kRowCount; ++row) EXPECT_EQ(Box(kRowBox[row])->GetCheck(), 1) << row;
  EXPECT_EQ(Text(kRowBitrate[2]), u"300");
  EXPECT_EQ(owner.Count("ApplyDeviceSelection"), 1);
  // The audio's 48 kbps goes out with each of the three streams: (100 + 48) + (200 + 48) + (300 +
  // 48) = 744.
  EXPECT_EQ(Text(kTotalValue[3]), u"744 kbps");
}

TEST_F(PresetsTest, H264ValuesAndLevel1b) {
  LoadOwnPresets();
  Choose(kPresetList, u"Level 1b");
  EXPECT_EQ(Selected(kVideoFormatList), u"H.264");
  EXPECT_EQ(panel->m_h264Level, 1);
  // "1b" is not a number, so the level at index 1 is reported as 1.6.
  EXPECT_FLOAT_EQ(panel->GetH264Level(), 1.6f);
  EXPECT_EQ(panel->m_h264Profile, 1);
  EXPECT_EQ(panel->m_h264KeyframeFrequency, 1);
  // The H.264 bit rates of level 1b: the presets below 128 and 128 itself.
  EXPECT_EQ(panel->VideoBitrateChoices(), (std::vector<std::u16string>{u"50", u"100", u"128"}));
}

TEST_F(PresetsTest, APresetWithoutAudioKeepsTheAudioAndOneWithoutChannelsShowsMonoOnly) {
  LoadOwnPresets();
  Choose(kSampleRateList, u"44100");
  Choose(kChannelsList, u"Stereo");
  Choose(kAudioBitrateList, u"128");
  // Kept for comparison: this is the list offered for stereo at 44100, before a preset touches the
  // channels.
  const std::vector<std::u16string> stereo = Items(kAudioBitrateList);
  Choose(kPresetList, u"Video Only");
  EXPECT_EQ(Selected(kSampleRateList), u"44100");
  EXPECT_EQ(Selected(kAudioBitrateList), u"128");
  EXPECT_EQ(Selected(kInputSizeList), u"640x480");
  EXPECT_EQ(Selected(kFrameRateList), u"25.00");
  // Without a channels text the list shows mono, and its handler does not run: the stereo bit
  // rates stay.
  EXPECT_EQ(Selected(kChannelsList), u"Mono");
  EXPECT_EQ(Items(kAudioBitrateList), stereo);

  // Its sample rate reads the list as it stands: mono.
  Choose(kPresetList, u"No Channels");
  EXPECT_EQ(Selected(kChannelsList), u"Mono");
  EXPECT_EQ(Selected(kSampleRateList), u"44100");
  EXPECT_EQ(Items(kAudioBitrateList), Numbers({224, 192, 160, 128, 112, 96, 80, 64, 56}));
  EXPECT_EQ(Selected(kPresetList), u"No Channels");
}

// Each entry makes one change to a freshly loaded panel and states whether the preset selection
// must move to "Custom". Encoding values do that; devices, picture corrections, volume and output
// settings do not.
TEST_F(PresetsTest, TheChangesThatSelectCustomAndThoseThatDoNot) {
  // Ticking a box again is the change under test, so the box is first cleared and the second
  // preset is selected again by index, which does not apply it. If "Custom" is selected at the
  // end, the second click caused it.
  const auto retick = [this](int id) {
    Click(id);
    Combo(kPresetList)->setCurrentIndex(1);
    Click(id);
  };
  const struct {
    const char* what;
    std::function<void()> change;
    bool custom;
  } cases[] = {
      {"the input size", [this] { Choose(kInputSizeList, u"640x480"); }, true},
      {"the frame rate", [this] { Choose(kFrameRateList, u"30.00"); }, true},
      {"the video format", [this] { Choose(kVideoFormatList, u"H.264"); }, true},
      {"the VP6 advanced values", [this] {
         // The dialog has to return changed values, so the edit sets the quality to 0.
         owner.editVp6 = [](Vp6AdvancedValues& values) { values.quality = 0; };
         Click(kAdvancedSettings);
       }, true},
      {"the Video box ticked", [&] { retick(kVideoBox); }, true},
      {"the Audio box ticked", [&] { retick(kAudioBox); }, true},
      {"the audio format", [this] { Choose(kAudioFormatList, u"NellyMoser"); }, true},
      {"the channels", [this] { Choose(kChannelsList, u"Stereo"); }, true},
      {"the sample rate", [this] { Choose(kSampleRateList, u"44100"); }, true},
      {"the audio bit rate", [this] { Choose(kAudioBitrateList, u"32"); }, true},
      {"a row box", [this] { Click(kRowBox[1]); }, true},
      {"a row's bit rate chosen", [this] { Choose(kRowBitrate[0], u"500"); }, true},
      {"a row's bit rate typed", [this] {
         QLineEdit* edit = Combo(kRowBitrate[0])->lineEdit();
         edit->setFocus();
         // With the old text selected, the typed 450 replaces it and is not added to it.
         edit->selectAll();
         QTest::keyClicks(edit, "450");
       }, true},
      {"a row's width", [this] { Type(kRowWidth[0], "160"); }, true},
      {"a row's height", [this] { Type(kRowHeight[0], "120"); }, true},
      {"the video device", [this] { Choose(kVideoDeviceList, kDvCamera); }, false},
      {"the audio device", [this] { Choose(kAudioDeviceList, kDvCamera); }, false},
      {"crop", [this] { Click(kCropBox); }, false},
      {"deinterlace", [this] { Click(kDeinterlaceBox); }, false},
      {"timecode", [this] { Click(kTimecodeBox); }, false},
      {"the volume", [this] { qobject_cast<QSlider*>(Item(kVolume))->setValue(20); }, false},
      {"the Stream box", [this] { Click(kStreamBox); }, false},
      {"the server address", [this] { Type(kUrl, "rtmp://other/live"); }, false},
      {"the Save box", [this] { Click(kSaveBox); }, false},
      {"the file name", [this] { Type(kFile, "other.flv"); }, false},
      {"a limit", [this] { Click(kLimitDurationBox); }, false},
      {"auto-adjust", [this] { Click(kAutoAdjustBox); }, false},
      {"the auto-adjust mode", [this] {
         // The mode buttons are enabled only after auto-adjust is on.
         Click(kAutoAdjustBox);
         Click(kDegradeQuality);
       }, false},
  };
  for (const auto& c : cases) {
    Load();
    // Without this check a case that expects "Custom" could pass because it was selected from the
    // start.
    ASSERT_EQ(Selected(kPresetList), u"Low Bandwidth (100 kbps)");
    c.change();
    EXPECT_EQ(Selected(kPresetList) == u"Custom", c.custom) << c.what;
  }
}

// Audio is counted once per stream: 200 + 48 = 248 and 500 + 48 = 548, and the total is their sum,
// 796. The total takes the pair right after the last stream, so with two streams the fourth pair
// is hidden.
TEST_F(PresetsTest, TheTotals) {
  Load();
  Click(kRowBox[1]);
  SetText(kRowBitrate[1], u"500");
  // Called explicitly so that the totals do not depend on whether setting the text runs the row's
  // handler.
  panel->UpdateTotalBandwidth();
  const struct {
    int pair;
    const char16_t* label;
    const char16_t* value;
  } twoStreams[] = {
      {0, u"Total Video 1 + Audio Bit Rate:", u"248 kbps"},
      {1, u"Total Video 2 + Audio Bit Rate:", u"548 kbps"},
      {2, u"Total bandwidth required to stream:", u"796 kbps"},
  };
  for (const auto& c : twoStreams) {
    EXPECT_TRUE(Shown(kTotalLabel[c.pair]) && Shown(kTotalValue[c.pair])) << c.pair;
    EXPECT_EQ(Text(kTotalLabel[c.pair]), c.label) << c.pair;
    EXPECT_EQ(Text(kTotalValue[c.pair]), c.value) << c.pair;
  }
  EXPECT_FALSE(Shown(kTotalLabel[3]) || Shown(kTotalValue[3]));

  Click(kRowBox[1]);
  Choose(kSampleRateList, u"44100");
  Choose(kAudioBitrateList, u"64");
  // Without video the first row still has its line, now holding the audio's 64 kbps alone, and the
  // total moves up to the second pair.
  Box(kVideoBox)->SetCheck(0);
  panel->UpdateTotalBandwidth();
  EXPECT_EQ(Text(kTotalLabel[0]), u"Total Video 1 + Audio Bit Rate:");
  EXPECT_EQ(Text(kTotalValue[0]), u"64 kbps");
  EXPECT_EQ(Text(kTotalLabel[1]), u"Total bandwidth required to stream:");
  EXPECT_EQ(Text(kTotalValue[1]), u"64 kbps");
  EXPECT_FALSE(Shown(kTotalLabel[2]) || Shown(kTotalValue[2]) || Shown(kTotalLabel[3]));

  // With neither video nor audio there is no stream line left, so the total itself takes the first
  // pair and reads 0.
  Box(kAudioBox)->SetCheck(0);
  panel->UpdateTotalBandwidth();
  EXPECT_TRUE(Shown(kTotalLabel[0]) && Shown(kTotalValue[0]));
  EXPECT_EQ(Text(kTotalLabel[0]), u"Total bandwidth required to stream:");
  EXPECT_EQ(Text(kTotalValue[0]), u"0 kbps");
  for (int pair = 1; pair < kTotalCount; ++pair) EXPECT_FALSE(Shown(kTotalLabel[pair]) || Shown(kTotalValue[pair]));
}

// Twenty digits do not fit an int, so each row counts as 2147483647. Adding 48 for audio gives
// 2147483695, already beyond a signed 32-bit value, and three of those give 6442451085, beyond an
// unsigned one. The sums therefore have to be made in a wider type.
TEST_F(PresetsTest, TypedBitRatesOfTwentyDigitsCannotWrapTheTotals) {
  Load();
  Click(kRowBox[1]);
  Click(kRowBox[2]);
  for (int row = 0; row < kRowCount; ++row) SetText(kRowBitrate[row], u"99999999999999999999");
  panel->UpdateTotalBandwidth();
  // Each reads as the largest int; the streams and their sum are kept whole.
  for (int pair = 0; pair < kRowCount; ++pair) EXPECT_EQ(Text(kTotalValue[pair]), u"2147483695 kbps") << pair;
  EXPECT_EQ(Text(kTotalValue[3]), u"6442451085 kbps");
}

}  // namespace
