// The panel's start and structure: the template, the preset list from the presets file, the page
// list and the ranges, the keys and messages that must not close it, the page switch, the
// enabling rules, tool tips, colours and painting.
#include <QAbstractItemView>
#include <QCloseEvent>
#include <QDir>
#include <QTemporaryDir>
#include <map>
#include <random>
#include <set>

#include "engine/testsupport/FakeVendaroCore.h"
#include "platform/ui/CSpinControl.h"
#include "platform/ui/VolumeSlider.h"
#include "profile/OptionTables.h"
#include "profile/panel/tests/PanelFixture.h"

using namespace tabsettings;

namespace {

std::u16string ShippedPresetsFolder() { return Utf8ToUtf16(LV_SHIPPED_PRESETS_FOLDER "/"); }

TEST_F(PanelTest, IsTheTemplatesSizeInPixels) {
  Start();
  // The expected size is worked out from the panel's own base units, so the test holds for
  // whatever font the panel runs with.
  const QRect expected = DialogUnitsToPixels(QRect(0, 0, 635, 219), panel->BaseUnits());
  EXPECT_EQ(panel->size(), expected.size());
  EXPECT_GT(panel->width(), 635);  // dialog units are larger than pixels
}

// With no entries there is no "Custom" to pick, so SelectCustomPreset() must leave the list alone:
// it adds nothing, and the index stays at -1, Qt's value for no selection.
TEST_F(PanelTest, WithoutAPresetsFileThePresetListIsEmptyAndStaysSo) {
  QTemporaryDir folder;
  owner.programFolder = FromQString(folder.path() + "/");
  Start();
  EXPECT_EQ(Combo(kPresetList)->count(), 0);
  EXPECT_TRUE(panel->Presets().empty());
  panel->SelectCustomPreset();
  EXPECT_EQ(Combo(kPresetList)->count(), 0);
  EXPECT_EQ(Combo(kPresetList)->currentIndex(), -1);
}

TEST_F(PanelTest, TheShippedPresetsFileSelectsItsSecondPresetWithoutApplyingIt) {
  StandIns().videoNames = {u"Camera"};
  // The camera does have sizes to offer. The empty size list at the end therefore shows that the
  // preset was not applied, not that there was nothing to list.
  StandIns().sizes[u"Camera"] = {{320, 240}, {640, 480}};
  owner.programFolder = ShippedPresetsFolder();
  // Started without the defaults, so that the fields are still empty and a value coming from the
  // preset would be noticed.
  Start(false);
  ASSERT_GE(panel->Presets().size(), 2u);
  EXPECT_EQ(Items(kPresetList).size(), panel->Presets().size());
  EXPECT_EQ(Items(kPresetList)[0], panel->Presets()[0].name);
  EXPECT_EQ(Combo(kPresetList)->currentIndex(), 1);
  EXPECT_EQ(Selected(kPresetList), panel->Presets()[1].name);
  // Nothing of it reached the fields, the lists or the engine.
  EXPECT_EQ(owner.Count("ApplyDeviceSelection"), 0);
  EXPECT_TRUE(panel->m_bitrateRows.empty());
  EXPECT_EQ(panel->m_frameRate, u"");
  EXPECT_EQ(Combo(kInputSizeList)->count(), 0);
}

// While a preset is being applied its own changes also ask for "Custom"; the applying flag makes
// that request do nothing. The second preset, index 1, therefore stays selected until the flag is
// cleared.
TEST_F(PanelTest, SelectCustomPresetPicksCustomOnlyWhileNotApplying) {
  owner.programFolder = ShippedPresetsFolder();
  Start();
  panel->SetApplying(true);
  panel->SelectCustomPreset();
  EXPECT_EQ(Combo(kPresetList)->currentIndex(), 1);
  panel->SetApplying(false);
  panel->SelectCustomPreset();
  EXPECT_EQ(Selected(kPresetList), u"Custom");
}

TEST_F(PanelTest, StartsOnTheOutputPageWithTheRanges) {
  Start();
  EXPECT_EQ(Selected(kPanelOptionsList), u"Output");
  EXPECT_TRUE(panel->IsInitialised());
  EXPECT_FALSE(panel->IsApplying());
  // A spin holds its position inside its range.
  const std::map<int, int> upper = {{kCropLeftSpin, 320}, {kCropRightSpin, 320}, {kCropTopSpin, 240},
                                    {kCropBottomSpin, 240}, {kHoursSpin, 999},   {kMinutesSpin, 59}};
  for (const auto& [id, top] : upper) {
    SCOPED_TRACE(id);
    // The cast is unchecked, so the table above may name spin controls only.
    auto* spin = static_cast<CSpinControl*>(Item(id));
    // Positions far outside the range are pulled to its ends: 100000 becomes 320 for the left
    // crop, and -5 becomes 0.
    spin->SetPos(100000);
    EXPECT_EQ(spin->GetPos(), top);
    spin->SetPos(-5);
    EXPECT_EQ(spin->GetPos(), 0);
  }
  auto* volume = static_cast<VolumeSlider*>(Item(kVolume));
  EXPECT_EQ(volume->minimum(), 0);
  EXPECT_EQ(volume->maximum(), 100);
  // The group box of the auto-adjust mode is never shown.
  EXPECT_FALSE(Item(kAutoAdjustGroup)->isVisible());
}

// A Qt dialog closes on Escape, and Enter may press its default button. The panel is a page inside
// its owner's window and must ignore both, along with a close request, without telling the owner
// anything.
TEST_F(PanelTest, EnterEscapeAndTheCloseMessageDoNothing) {
  Start();
  owner.Clear();
  Item(kStream)->setFocus();
  QTest::keyClick(panel.get(), Qt::Key_Escape);
  QTest::keyClick(panel.get(), Qt::Key_Return);
  // This Enter is sent to the edit field itself, from where an unhandled key would travel up to
  // the panel.
  QTest::keyClick(Edit(kStream), Qt::Key_Enter);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->result(), 0);
  // close() returns false when the close event was refused.
  EXPECT_FALSE(panel->close());
  EXPECT_TRUE(panel->isVisible());
  EXPECT_TRUE(owner.calls.empty());
}

// The messages name the control that the focus is leaving. Two steps forward lead from the preset
// list over the page list to the Video box, and two steps back return along the same way.
TEST_F(PanelTest, TheOwnerDrawnControlsMessagesMoveTheFocusAlongTheTabChain) {
  Start();
  Item(kPresetList)->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), Item(kPresetList));
  panel->OnMessage(WM_FOCUS_NEXT_TAB_STOP, kPresetList, 0);
  EXPECT_EQ(QApplication::focusWidget(), Item(kPanelOptionsList));
  panel->OnMessage(WM_FOCUS_NEXT_TAB_STOP, kPanelOptionsList, 0);
  EXPECT_EQ(QApplication::focusWidget(), Item(kVideoBox));
  panel->OnMessage(WM_FOCUS_PREVIOUS_TAB_STOP, kVideoBox, 0);
  panel->OnMessage(WM_FOCUS_PREVIOUS_TAB_STOP, kPanelOptionsList, 0);
  EXPECT_EQ(QApplication::focusWidget(), Item(kPresetList));
}

// The controls with an id that are hidden.
std::set<int> HiddenControls(const CTabSettings& panel) {
  std::set<int> hidden;
  for (QWidget* control : panel.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // isHidden() tells whether the control itself was hidden, whatever the state of its parents.
    // Children with no control id are left out.
    if (GetDlgCtrlID(control) != 0 && control->isHidden()) hidden.insert(GetDlgCtrlID(control));
  }
  return hidden;
}

// Compares the hidden controls before and after the switch, so those that were hidden all along,
// such as the auto-adjust group box, do not count as part of the output page.
TEST_F(PanelTest, TheMetadataPageTakesExactlyTheOutputPagesPlace) {
  Start();
  QWidget* page = panel->GetMetadataPage()->Window();
  // The rectangle has no size because only its corner is needed, converted from dialog units to
  // pixels.
  EXPECT_EQ(page->pos(), DialogUnitsToPixels(QRect(409, 22, 0, 0), panel->BaseUnits()).topLeft());
  EXPECT_TRUE(page->isHidden());
  const std::set<int> before = HiddenControls(*panel);
  Choose(kPanelOptionsList, u"Metadata");
  EXPECT_TRUE(page->isVisible());
  EXPECT_TRUE(panel->m_metadataPageShown);
  std::set<int> newlyHidden;
  for (int id : HiddenControls(*panel)) {
    if (before.count(id) == 0) newlyHidden.insert(id);
  }
  // The sets must match exactly, so a control added to or taken off the output page has to be
  // changed here as well.
  const std::set<int> outputPage = {1018, 1093, 1019, 1094, 1020, 1095, 1021, 1016, 1224, 1229, 1230, 1225, 1032,
                                    1033, 1034, 1263, 1260, 1264, 1236, 1256, 1257, 1262, 1258, 1259, 1261};
  EXPECT_EQ(newlyHidden, outputPage);
  // The same page again changes nothing; "Output" brings the page back.
  Choose(kPanelOptionsList, u"Metadata");
  EXPECT_TRUE(page->isVisible());
  Choose(kPanelOptionsList, u"Output");
  EXPECT_TRUE(page->isHidden());
  EXPECT_FALSE(panel->m_metadataPageShown);
  // Showing exactly the earlier set again means that returning to the page does not reveal
  // controls that were hidden before.
  EXPECT_EQ(HiddenControls(*panel), before);
}

// The page list is used once before the defaults are loaded. Loading must leave the remembered
// page in step with the one on screen; otherwise the next choice of "Metadata" could be taken for
// a repeat and change nothing.
TEST_F(PanelTest, AfterLoadingTheDefaultsMetadataShowsAtOnce) {
  Start();
  Choose(kPanelOptionsList, u"Metadata");
  Choose(kPanelOptionsList, u"Output");
  panel->LoadDefaults(true);
  panel->UpdateData(false);
  EXPECT_FALSE(panel->m_metadataPageShown);
  Choose(kPanelOptionsList, u"Metadata");
  EXPECT_TRUE(panel->GetMetadataPage()->Window()->isVisible());
  EXPECT_TRUE(Item(kStreamBox)->isHidden());
}

TEST_F(PanelTest, LoadDefaultsPutsTheDefaultsIntoTheFields) {
  Start(false);
  // A metadata entry and a crop value are planted first, so that finding them gone shows that
  // loading resets fields and does not merely fill empty ones.
  panel->m_metadataEntries = {{u"title", u"x"}};
  panel->m_cropLeft = 8;
  panel->LoadDefaults(true);
  EXPECT_EQ(panel->m_inputSize, u"320x240");
  EXPECT_EQ(panel->m_frameRate, u"15.00");
  EXPECT_EQ(panel->m_videoFormat, u"VP6");
  ASSERT_EQ(panel->m_bitrateRows.size(), 1u);
  EXPECT_EQ(panel->m_bitrateRows[0].bitrate, u"200");
  EXPECT_EQ(panel->m_bitrateRows[0].width, u"320");
  EXPECT_EQ(panel->m_bitrateRows[0].height, u"240");
  EXPECT_EQ(panel->m_h264Level, 9);
  EXPECT_EQ(panel->m_vitcLine, 16);
  EXPECT_EQ(panel->m_frameInterval, 15);
  EXPECT_EQ(panel->m_systemTimecode, 1);
  EXPECT_EQ(panel->m_cropLeft, 0);
  EXPECT_EQ(panel->m_audioFormat, u"Mp3");
  EXPECT_EQ(panel->m_audioBitrate, u"48");
  EXPECT_EQ(panel->m_sampleRate, u"22050");
  EXPECT_EQ(panel->m_volume, 75);
  EXPECT_EQ(panel->m_url, DefaultServerUrl);
  EXPECT_EQ(panel->m_stream, u"livestream");
  EXPECT_EQ(panel->m_file, u"sample.flv");
  EXPECT_TRUE(panel->m_metadataEntries.empty());
  // The argument of LoadDefaults() sets the main switches: true gives 1 for all five, and after
  // false the video and save switches read 0.
  for (int* main : {&panel->m_videoOn, &panel->m_audioOn, &panel->m_streamOn, &panel->m_saveToFile,
                    &panel->m_maintainAspect}) {
    EXPECT_EQ(*main, 1);
  }
  panel->LoadDefaults(false);
  EXPECT_EQ(panel->m_videoOn, 0);
  EXPECT_EQ(panel->m_saveToFile, 0);
}

// The enabled state of the controls the video and audio rules govern.
std::map<int, bool> GovernedStates(CTabSettings& panel) {
  std::map<int, bool> states;
  for (int id : {kPresetList, kVideoBox, kVideoDeviceList, kVideoDeviceLabel, kVideoFormatList, kVideoFormatLabel,
                 kAdvancedSettings, kInputSizeList, kInputSizeLabel, kFrameRateList, kFrameRateLabel, kFpsLabel,
                 kVideoDeviceSettings, kMaintainAspectBox, kCropBox, kTimecodeBox, kTimecodeSettings, kCropLeft,
                 kCropLeftSpin, kCropTopLabel, kDeinterlaceBox, kBitrateLabel, kOutputSizeLabel, kRowBox[0],
                 kRowBitrate[0], kRowWidth[0], kRowBox[1], kRowBitrate[1], kAutoAdjustBox, kDropFrames,
                 kAudioBox, kAudioDeviceList, kAudioDeviceLabel, kAudioFormatList, kAudioBitrateList,
                 kSampleRateList, kHzLabel, kAudioDeviceSettings, kChannelsList, kChannelsLabel, kVolume,
                 kVolumeLabel}) {
    // Keyed by control id, so two results can be compared as a whole and a difference can be
    // traced to its control.
    states[id] = panel.GetDlgItem(id)->isEnabled();
  }
  return states;
}

// The enabled states must follow from the stored switches alone. For each combination a fresh
// panel gives the expected states; a second one has its controls enabled and disabled at random,
// is disabled as a whole and then enabled, and must arrive at the same states.
TEST_F(PanelTest, EnableControlsRestoresWhatTheStoredSwitchesGiveWhateverTheControlsShowed) {
  StandIns().videoNames = {u"Camera"};
  StandIns().audioNames = {u"Microphone"};
  StandIns().sizes[u"Camera"] = {{640, 480}};
  struct Case {
    int video, audio, crop, timecode, autoAdjust;
  };
  const Case cases[] = {{1, 1, 0, 0, 0}, {1, 0, 1, 1, 1}, {0, 1, 1, 0, 0}, {0, 0, 0, 1, 1}};
  // The fixed seed gives the same sequence on each run, so a failure can be repeated.
  std::mt19937 random(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "video " << c.video << " audio " << c.audio << " crop " << c.crop);
    // Starts a new panel each time, so nothing carries over from the first measurement. The
    // switches go into the fields first, and UpdateData(false) then shows them in the controls.
    const auto prepare = [&] {
      Start();
      panel->m_videoOn = c.video;
      panel->m_audioOn = c.audio;
      panel->m_cropOn = c.crop;
      panel->m_timecodeOn = c.timecode;
      panel->m_autoAdjust = c.autoAdjust;
      panel->UpdateData(false);
    };
    prepare();
    panel->EnableControls(true);
    const std::map<int, bool> expected = GovernedStates(*panel);

    prepare();
    for (QWidget* control : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      // Leaves a mixture that no normal use would produce; a rule that forgets to set one of the
      // governed controls leaves it in its random state.
      control->setEnabled(random() % 2 == 0);
    }
    panel->EnableControls(false);
    for (int id : {kPresetList, kVideoBox, kVideoDeviceList, kVideoFormatList, kAudioBox, kAudioDeviceList,
                   kCropLeft, kRowBitrate[0]}) {
      EXPECT_FALSE(Item(id)->isEnabled()) << id;
    }
    // The metadata editor belongs to the owner and has to be switched along with the panel's
    // controls.
    EXPECT_EQ(owner.metadataEditing, false);
    panel->EnableControls(true);
    EXPECT_EQ(GovernedStates(*panel), expected);
    EXPECT_EQ(owner.metadataEditing, true);
  }
}

// Enabling all audio controls must still respect the chosen format, which takes the channels list
// and its label out and leaves the format list usable. Going on to Mp3 and AAC shows that the two
// come back.
TEST_F(PanelTest, NellyMoserKeepsTheChannelsListDisabled) {
  StandIns().audioNames = {u"Microphone"};
  Start();
  for (const auto& [format, enabled] : {std::pair{u"NellyMoser", false}, std::pair{u"Mp3", true},
                                        std::pair{u"AAC", true}}) {
    SCOPED_TRACE(Utf16ToUtf8(format));
    Choose(kAudioFormatList, format);
    panel->EnableAudioControls(true, true);
    EXPECT_EQ(Item(kChannelsList)->isEnabled(), enabled);
    EXPECT_EQ(Item(kChannelsLabel)->isEnabled(), enabled);
    EXPECT_TRUE(Item(kAudioFormatList)->isEnabled());
  }
}

// The box needs video, a device and streaming. With all three it shows the stored value, and the
// mode controls follow its tick; with one missing the box and the modes are disabled and the tick
// is removed.
TEST_F(PanelTest, TheAutoAdjustBoxFollowsVideoDeviceAndStream) {
  StandIns().videoNames = {u"Camera"};
  Start();
  struct Case {
    bool video, stream;
    int stored;
    bool enabled, checked, modes;
  };
  const Case cases[] = {{true, true, 1, true, true, true},
                        {true, true, 0, true, false, false},
                        {true, false, 1, false, false, false},
                        {false, true, 1, false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.video << c.stream << c.stored);
    // The ticks are set without running the click handlers, so the outcome is the work of
    // EnableVideoControls() alone.
    Box(kVideoBox)->SetCheck(c.video);
    Box(kStreamBox)->SetCheck(c.stream);
    panel->m_autoAdjust = c.stored;
    panel->EnableVideoControls(true, true);
    EXPECT_EQ(Item(kAutoAdjustBox)->isEnabled(), c.enabled);
    EXPECT_EQ(Box(kAutoAdjustBox)->GetCheck() == 1, c.checked);
    for (int id : {kDropFrames, kDegradeQuality, kAutoAdjustSettings}) EXPECT_EQ(Item(id)->isEnabled(), c.modes);
    // The stored 1 must go as well: a disabled box whose field still said 1 would leave
    // auto-adjust on in the settings.
    if (!c.enabled) {
      EXPECT_EQ(panel->m_autoAdjust, 0);
    }
  }
}

// The text is looked up by control id, and an id with no text, such as the preset label or 0,
// gives an empty string. The Connect button is the exception, as its text depends on the state of
// the servers.
TEST_F(PanelTest, ToolTipsComeFromTheStringTableByControlId) {
  FakeVendaroCore engine;
  owner.engine = &engine;
  Start();
  const std::map<int, std::u16string> expected = {
      {kPresetList, u"Select Encoding Preset"},
      {kVideoDeviceSettings, u"Video Capture Device Settings"},
      {kCropTopSpin, u"Set Top Edge Cropping"},
      {kRowBitrate[2], u"Set Output Video Bitrate"},
      {kVolume, u"Set Audio Volume"},
      {kLimitSize, u"Set Limit By Size Value(In MBs)"},
      {kMinutesSpin, u"Set Limit By Duration Value(In Minutes)"},
      {kConnect, u"Connect to Orbanth"},
      {kPresetLabel, u""},
      {0, u""},
  };
  for (const auto& [id, text] : expected) EXPECT_EQ(panel->OnToolTipNeedText(id), text) << id;
  // While the primary or the backup server is connected the button disconnects.
  panel->m_url = u"rtmp://a/live";
  panel->m_backupUrl = u"rtmp://b/live";
  // State 1 counts as connected and 2 does not, and one connected server is enough. The backup
  // alone turns the text to "Disconnect", its change to 2 turns it back, and then the primary
  // alone has the same effect.
  engine.SetServerState("rtmp://b/live", 1);
  EXPECT_EQ(panel->OnToolTipNeedText(kConnect), u"Disconnect from Orbanth");
  engine.SetServerState("rtmp://b/live", 2);
  EXPECT_EQ(panel->OnToolTipNeedText(kConnect), u"Connect to Orbanth");
  engine.SetServerState("rtmp://a/live", 1);
  EXPECT_EQ(panel->OnToolTipNeedText(kConnect), u"Disconnect from Orbanth");
}

// The answer depends on the control class, the kind of request and, for static texts, the id:
// labels on the bare panel get the 54 grey, those inside the rectangles the 45 grey. An edit field
// is asked for under two requests because Windows sends the static one for disabled and read-only
// fields; both must give the same colours.
TEST_F(PanelTest, ColoursGoByControlClass) {
  Start();
  struct Case {
    WindowClass window;
    UINT request;
    int id;
    QRgb text, background;
  };
  const Case cases[] = {
      {WindowClass::ComboBox, CTLCOLOR_STATIC, kVideoDeviceList, qRgb(255, 255, 255), qRgb(96, 96, 96)},
      {WindowClass::ComboLBox, CTLCOLOR_LISTBOX, kVideoDeviceList, qRgb(204, 204, 204), qRgb(74, 74, 74)},
      {WindowClass::Edit, CTLCOLOR_EDIT, kUrl, qRgb(204, 204, 204), qRgb(96, 96, 96)},
      {WindowClass::Edit, CTLCOLOR_STATIC, kUrl, qRgb(204, 204, 204), qRgb(96, 96, 96)},
      {WindowClass::Static, CTLCOLOR_STATIC, kPresetLabel, qRgb(204, 204, 204), qRgb(54, 54, 54)},
      {WindowClass::Static, CTLCOLOR_STATIC, kPanelOptionsLabel, qRgb(204, 204, 204), qRgb(54, 54, 54)},
      {WindowClass::Static, CTLCOLOR_STATIC, kVideoDeviceLabel, qRgb(204, 204, 204), qRgb(45, 45, 45)},
      {WindowClass::Button, CTLCOLOR_BTN, kVideoBox, qRgb(204, 204, 204), qRgb(45, 45, 45)},
      {WindowClass::Dialog, CTLCOLOR_DLG, 0, qRgb(204, 204, 204), qRgb(45, 45, 45)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const ControlColours colours = panel->OnCtlColor(c.window, c.request, c.id);
    EXPECT_EQ(colours.text, c.text);
    EXPECT_EQ(colours.background, c.background);  // written opaquely
    // The brush fills the area around the text, so a shade other than the text background would
    // show as a box behind the words.
    EXPECT_EQ(colours.brush, c.background);
  }
  // The controls carry them.
  EXPECT_EQ(Item(kPresetLabel)->palette().color(QPalette::Window), QColor(54, 54, 54));
  // Each kind of control paints its background from a different palette role: labels use Window, a
  // combo box Button, and lists and edit fields Base.
  EXPECT_EQ(Item(kVideoDeviceLabel)->palette().color(QPalette::Window), QColor(45, 45, 45));
  EXPECT_EQ(Combo(kVideoDeviceList)->palette().color(QPalette::Button), QColor(96, 96, 96));
  EXPECT_EQ(Combo(kVideoDeviceList)->view()->palette().color(QPalette::Base), QColor(74, 74, 74));
  EXPECT_EQ(Edit(kUrl)->palette().color(QPalette::Base), QColor(96, 96, 96));
}

TEST_F(PanelTest, PaintsTwoRoundedRectanglesOnThePanelColour) {
  Start();
  // Only the painting: the controls are left out of the picture.
  for (QWidget* control : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) control->hide();
  // Converted to one fixed format so that the pixels can be read the same way whatever the
  // platform's own picture format is.
  const QImage picture = panel->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const int w = picture.width(), h = picture.height();
  const QRgb outside = qRgb(54, 54, 54), inside = qRgb(45, 45, 45);
  // The points lie close to the borders on both sides. Along y = 200, x = 300 is inside the left
  // rectangle, 609 and 612 fall in the gap, and 616 is inside the right one. At the corners, (3,
  // 37) is cut off by the rounding while (10, 40) is already inside.
  const std::vector<std::pair<QPoint, QRgb>> probes = {
      {{1, 1}, outside},          {{300, 34}, outside},         {{1, h - 1}, outside},
      {{w - 2, h - 2}, outside},  {{609, 200}, outside},        {{612, 200}, outside},
      {{3, 37}, outside},         // a rounded corner
      {{10, 40}, inside},         {{300, 200}, inside},         {{600, h - 8}, inside},
      {{616, 200}, inside},       {{w - 4, 37}, outside},       {{w - 10, 44}, inside},
      {{w - 8, h - 8}, inside},
  };
  for (const auto& [point, colour] : probes) {
    // Compared as colour names, so a failure prints readable values such as #2d2d2d for the inner
    // grey.
    EXPECT_EQ(QColor(picture.pixel(point)).name().toStdString(), QColor(colour).name().toStdString())
        << point.x() << "," << point.y();
  }
}

}  // namespace
