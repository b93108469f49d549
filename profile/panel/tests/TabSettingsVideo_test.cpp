// The video half of the panel: device list and selection, sizes and frame rates with the nearest
// offered value, deinterlacing, the format codes and the H.264 level, the property pages and the
// driver's own dialogs, the advanced settings, the Video switch and timecode.
#include "engine/ICoreSettings.h"
#include "engine/testsupport/FakeVendaroCore.h"
#include "platform/com/Apartment.h"
#include "platform/com/ClassRegistry.h"
#include "platform/dshow/SystemClasses.h"
#include "profile/OptionTables.h"
#include "profile/panel/testsupport/VfwDialogsFilter.h"
#include "profile/panel/tests/PanelFixture.h"

using namespace tabsettings;

namespace {

// The macro has to expand to a string literal, because the trailing slash is joined to it at
// compile time.
std::u16string ShippedPresetsFolder() { return Utf8ToUtf16(LV_SHIPPED_PRESETS_FOLDER "/"); }

using Calls = std::vector<std::string>;

// Drives the real path: the size is picked on the old device, then the new device refills the list
// and the panel looks for the closest entry. For 720x480, 640x480 is 80 off in width while 720x576
// is 96 off in height, so 640x480 wins although the other width matches exactly.
TEST_F(PanelTest, ARememberedInputSizeTheNewDeviceLacksBecomesTheNearest) {
  struct Case {
    std::list<FrameSize> offered;
    const char16_t* remembered;
    const char16_t* expected;
  };
  const Case cases[] = {
      {{{320, 240}, {640, 480}}, u"640x480", u"640x480"},
      {{{320, 240}, {640, 480}}, u"352x288", u"320x240"},
      {{{640, 480}, {720, 576}}, u"720x480", u"640x480"},
      // Two equally near sizes: the earlier one in the list wins.
      {{{300, 240}, {340, 240}}, u"320x240", u"300x240"},
      {{{340, 240}, {300, 240}}, u"320x240", u"340x240"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.remembered));
    ResetDeviceStandIns();
    StandIns().videoNames = {u"Old", u"New"};
    // The old device offers each remembered size in the table; without that the size could not be
    // chosen before the switch.
    StandIns().sizes[u"Old"] = {{320, 240}, {352, 288}, {640, 480}, {720, 480}};
    StandIns().sizes[u"New"] = c.offered;
    Start();
    Choose(kVideoDeviceList, u"Old");
    Choose(kInputSizeList, c.remembered);
    Choose(kVideoDeviceList, u"New");
    EXPECT_EQ(Selected(kInputSizeList), c.expected);
    // The member must follow the list. If it kept the remembered size, the panel would hold a size
    // the new device does not offer.
    EXPECT_EQ(panel->m_inputSize, c.expected);
    EXPECT_EQ(Combo(kInputSizeList)->count(), static_cast<int>(c.offered.size()));
  }
}

// The first fill of an empty size list must not overwrite a size that came from the profile.
// 640x480 is the last of three sizes here, so falling back to the first entry would show up as
// 160x120.
TEST_F(PanelTest, TheFirstSizesOfADeviceKeepTheStoredSize) {
  StandIns().videoNames = {u"Camera"};
  StandIns().sizes[u"Camera"] = {{160, 120}, {320, 240}, {640, 480}};
  Start(false);
  panel->m_inputSize = u"640x480";  // from the profile, before the list holds any size
  panel->UpdateData(false);
  // Called directly because the device is not picked through the list here; this handler is what
  // fills the sizes.
  panel->OnVideoDeviceSelected();
  EXPECT_EQ(Selected(kInputSizeList), u"640x480");
  EXPECT_EQ(panel->m_inputSize, u"640x480");
}

// Rates are compared as numbers and written back with two decimals. For a stored 15.00, 14.98 is
// 0.02 away and 20.00 is 5 away; for 100, 29.97 is 70.03 away and 25.00 is 75 away, so a value
// beyond the range lands on the closest end.
TEST_F(PanelTest, TheStoredFrameRateSelectsTheNearestOffered) {
  struct Case {
    std::list<double> offered;
    const char16_t* stored;
    const char16_t* expected;
  };
  const Case cases[] = {
      {{20.0, 14.98}, u"15.00", u"14.98"},
      {{30.0, 25.0, 15.0}, u"15.00", u"15.00"},
      {{30.0, 10.0}, u"20.00", u"30.00"},  // a tie keeps the earlier
      {{29.97, 25.0}, u"100", u"29.97"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.stored));
    ResetDeviceStandIns();
    StandIns().videoNames = {u"Camera"};
    StandIns().rates[u"Camera"] = c.offered;
    Start();
    // Set after Start and before the handler, so the refill has this rate to match against the
    // offered ones.
    panel->m_frameRate = c.stored;
    panel->OnVideoDeviceSelected();
    EXPECT_EQ(Selected(kFrameRateList), c.expected);
    EXPECT_EQ(panel->m_frameRate, c.expected);
    EXPECT_EQ(Combo(kFrameRateList)->count(), static_cast<int>(c.offered.size()));
  }
}

// Both dimensions count: 560x480 fails on width alone and 640x360 on height alone. The widths
// tried leave a gap between 560 and 640, so these cases do not pin the exact limit of 576.
TEST_F(PanelTest, DeinterlacingIsOfferedFrom576By480) {
  StandIns().videoNames = {u"Camera"};
  StandIns().sizes[u"Camera"] = {{720, 576}, {720, 480}, {640, 480}, {560, 480}, {640, 360}, {1280, 720}};
  Start();
  Choose(kVideoDeviceList, u"Camera");
  const std::pair<const char16_t*, bool> cases[] = {{u"720x576", true}, {u"720x480", true},  {u"640x480", true},
                                                    {u"560x480", false}, {u"640x360", false}, {u"1280x720", true}};
  for (const auto& [size, offered] : cases) {
    SCOPED_TRACE(Utf16ToUtf8(size));
    // Ticked again before each size, so the check shows both effects: a size that qualifies leaves
    // the tick alone, and one that does not clears it as well as disabling the box.
    Box(kDeinterlaceBox)->SetCheck(1);
    Choose(kInputSizeList, size);
    EXPECT_EQ(Item(kDeinterlaceBox)->isEnabled(), offered);
    EXPECT_EQ(Box(kDeinterlaceBox)->GetCheck() == 1, offered);
  }
}

// Choosing the current size again is ignored in normal use, but while applying it is still
// processed and logged. ApplyDeviceSelection is held back while applying, so the size handler then
// does no more than log towards the owner.
TEST_F(PanelTest, TheSameInputSizeAgainDoesNothingUnlessApplying) {
  StandIns().videoNames = {u"Camera"};
  StandIns().sizes[u"Camera"] = {{320, 240}, {640, 480}};
  owner.programFolder = ShippedPresetsFolder();
  Start();
  panel->SetApplying(true);  // as the owner does after loading a profile
  panel->OnVideoDeviceSelected();
  panel->SetApplying(false);
  // Makes 320x240 the current size; the calls this may cause are cleared, so that the next choice
  // is a true repeat.
  Choose(kInputSizeList, u"320x240");
  owner.Clear();
  Choose(kInputSizeList, u"320x240");
  EXPECT_EQ(owner.calls, Calls{});
  panel->SetApplying(true);
  Choose(kInputSizeList, u"320x240");
  EXPECT_EQ(owner.calls, Calls{"LogMessage Video size changed."});
  panel->SetApplying(false);
  owner.Clear();
  Choose(kInputSizeList, u"640x480");
  // The inner parentheses keep the commas of the braced list from being read as separate macro
  // arguments.
  EXPECT_EQ(owner.calls, (Calls{"LogMessage Video size changed.", "ApplyDeviceSelection 1"}));
  EXPECT_EQ(Selected(kPresetList), u"Custom");
  // The unticked rows start at the new size.
  EXPECT_EQ(Text(kRowWidth[1]), u"640");
  EXPECT_EQ(Text(kRowHeight[2]), u"480");
}

// Choosing 15.00 makes no call and leaves the preset, so it counts as the rate already in use.
// 30.00 is a real change: it applies the device and moves the preset to Custom. Unlike a size
// change, it writes no log line.
TEST_F(PanelTest, AnotherFrameRateAppliesAndSwitchesToCustom) {
  StandIns().videoNames = {u"Camera"};
  StandIns().rates[u"Camera"] = {30.0, 15.0};
  owner.programFolder = ShippedPresetsFolder();
  Start();
  panel->OnVideoDeviceSelected();
  owner.Clear();
  Choose(kFrameRateList, u"15.00");
  EXPECT_EQ(owner.calls, Calls{});
  EXPECT_NE(Selected(kPresetList), u"Custom");
  Choose(kFrameRateList, u"30.00");
  EXPECT_EQ(owner.calls, Calls{"ApplyDeviceSelection 1"});
  EXPECT_EQ(panel->m_frameRate, u"30.00");
  EXPECT_EQ(Selected(kPresetList), u"Custom");
}

// These getters return codes, not positions, and IsVP6Selected is not a boolean: 1 stands for VP6
// and 2 for H.264, so testing it for non-zero would accept both.
TEST_F(PanelTest, FormatCodesProfileCodesAndLevels) {
  Start();
  // The match ignores case but needs the dot: "h.264" gives 2, while "H264" and an empty format
  // fall back to 1.
  const std::pair<const char16_t*, int> formats[] = {{u"VP6", 1}, {u"H.264", 2}, {u"h.264", 2}, {u"H264", 1}, {u"", 1}};
  for (const auto& [format, code] : formats) {
    panel->m_videoFormat = format;
    EXPECT_EQ(panel->IsVP6Selected(), code) << Utf16ToUtf8(format);
  }
  // The code is the list position plus one for 0 to 2. With nothing selected, position -1, the
  // result is 3, the same as for the last profile.
  const std::pair<int, int> profiles[] = {{0, 1}, {1, 2}, {2, 3}, {-1, 3}};
  for (const auto& [index, code] : profiles) {
    panel->m_h264Profile = index;
    EXPECT_EQ(panel->GetH264Profile(), code) << index;
  }
  // Level 1b has no number of its own and travels as 1.6, although it sits between 1.0 and 1.1 in
  // the list. H264LevelName has to turn 1.6 back into "1b". The floats are compared exactly, which
  // holds as long as the getter returns the same constants without arithmetic.
  const std::tuple<int, float, const char16_t*> levels[] = {
      {0, 1.0f, u"1.0"}, {1, 1.6f, u"1b"}, {2, 1.1f, u"1.1"}, {9, 3.1f, u"3.1"}, {15, 5.1f, u"5.1"}};
  for (const auto& [index, level, name] : levels) {
    panel->m_h264Level = index;
    EXPECT_EQ(panel->GetH264Level(), level) << index;
    EXPECT_EQ(H264LevelName(panel->GetH264Level()), name) << index;
  }
  // Position 15 is level 5.1; one past it yields -1.0 as the mark for no level.
  panel->m_h264Level = 16;
  EXPECT_EQ(panel->GetH264Level(), -1.0f);
}

// Follows one device change from the list to the owner: log line, refilled sizes and rates, then
// apply. While applying, the log line remains and the apply is left out.
TEST_F(PanelTest, ANewDeviceIsLoggedMeasuredAndAppliedUnlessApplying) {
  StandIns().videoNames = {u"", u"First", u"Second"};
  StandIns().sizes[u"Second"] = {{640, 480}};
  StandIns().rates[u"Second"] = {25.0};
  Start();
  // The device with the empty name is skipped, so list positions need not match positions in the
  // device enumeration.
  EXPECT_EQ(Items(kVideoDeviceList), (std::vector<std::u16string>{u"First", u"Second"}));
  EXPECT_EQ(Selected(kVideoDeviceList), u"First");
  owner.Clear();
  Choose(kVideoDeviceList, u"Second");
  EXPECT_EQ(owner.calls, (Calls{"LogMessage Selected video input device: Second", "ApplyDeviceSelection 1"}));
  EXPECT_EQ(Items(kInputSizeList), std::vector<std::u16string>{u"640x480"});
  EXPECT_EQ(Items(kFrameRateList), std::vector<std::u16string>{u"25.00"});
  EXPECT_EQ(panel->m_videoDevice, u"Second");
  owner.Clear();
  panel->SetApplying(true);
  Choose(kVideoDeviceList, u"First");
  EXPECT_EQ(owner.calls, Calls{"LogMessage Selected video input device: First"});
  // A device that cannot be probed leaves the sizes as they were listed.
  EXPECT_EQ(Items(kInputSizeList), std::vector<std::u16string>{u"640x480"});
}

// Opening the list enumerates the devices again. With a single device, opening alone is handled as
// a choice, including the log line and the apply, without an entry being picked.
TEST_F(PanelTest, ADeviceListDroppedDownWithOneDeviceSelectsIt) {
  StandIns().videoNames = {u"Only"};
  Start();
  owner.Clear();
  Combo(kVideoDeviceList)->showPopup();
  // Closing the popup lets the next showPopup count as a fresh opening.
  Combo(kVideoDeviceList)->hidePopup();
  EXPECT_EQ(owner.calls, (Calls{"LogMessage Selected video input device: Only", "ApplyDeviceSelection 1"}));
  // With two devices the list only refills and keeps the selection.
  StandIns().videoNames = {u"Other", u"Only"};
  owner.Clear();
  Combo(kVideoDeviceList)->showPopup();
  Combo(kVideoDeviceList)->hidePopup();
  EXPECT_EQ(owner.calls, Calls{});
  // The selection is kept by name, not by position: "Only" has moved from the first place to the
  // second.
  EXPECT_EQ(Selected(kVideoDeviceList), u"Only");
  // A device gone from the list gives way to the first.
  StandIns().videoNames = {u"Other", u"Third"};
  panel->FillVideoDevices();
  EXPECT_EQ(Selected(kVideoDeviceList), u"Other");
  StandIns().videoNames = {};
  panel->FillVideoDevices();
  // An empty device list must clear the member too, or the panel would go on naming a device that
  // is gone.
  EXPECT_EQ(Combo(kVideoDeviceList)->currentIndex(), -1);
  EXPECT_EQ(panel->m_videoDevice, u"");
}

// ShowDeviceProperties takes one of two routes. A plain filter goes to the owner's property sheet,
// and the result tells whether there were pages. A filter with driver dialogs gets its source
// dialog instead; that route returns false even when the dialog was shown, so false does not by
// itself mean failure.
TEST_F(PanelTest, DevicePropertyPagesAndTheirWarnings) {
  FakeVendaroCore engine;
  owner.engine = &engine;
  Start();
  // One row gives the filter, whether the owner's sheet finds pages, and what must follow: the
  // return value, the owner's calls and the driver dialogs that ran.
  struct Case {
    const char* title;
    ComPtr<VfwDialogsFilter> filter;
    bool pages;
    bool result;
    Calls calls;
    std::vector<int> shown;
  };
  const std::vector<Case> cases = {
      {"a plain filter with pages", VfwDialogsFilter::Create(0, false), true, true, {"ShowPropertySheet Settings 1"}, {}},
      {"a plain filter without pages",
       VfwDialogsFilter::Create(0, false),
       false,
       false,
       {"ShowPropertySheet Settings 1",
        "ShowWarning Device Settings : Selected device does not expose any property pages. (64)"},
       {}},
      {"the driver's source dialog", VfwDialogsFilter::Create(VfwCaptureDialog_Source), true, false, {}, {1}},
      {"a driver without a source dialog", VfwDialogsFilter::Create(VfwCaptureDialog_Format), true, false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    ASSERT_TRUE(c.filter);
    owner.Clear();
    owner.sheetHasPages = c.pages;
    // The engine's log keeps growing across the cases, so the length before the call marks where
    // this case's entries begin.
    const std::size_t engineBefore = engine.Calls().size();
    EXPECT_EQ(panel->ShowDeviceProperties(c.filter.get()), c.result);
    EXPECT_EQ(owner.calls, c.calls);
    EXPECT_EQ(c.filter->shown, c.shown);
    const Calls all = engine.Calls();
    // The engine is stopped before the driver's dialog and started after it. When no dialog is
    // shown, the engine is left running undisturbed.
    EXPECT_EQ(Calls(all.begin() + static_cast<std::ptrdiff_t>(engineBefore), all.end()),
              c.shown.empty() ? Calls{} : (Calls{"Stop", "Start"}));
    if (!c.shown.empty()) {
      // The panel's address merely serves as an identity to compare here; it is not a real window
      // handle.
      EXPECT_EQ(c.filter->lastParent, reinterpret_cast<HWND>(panel.get()));
    }
  }
  owner.Clear();
  // A null filter is answered with its own warning before any property sheet is tried, which is
  // why no ShowPropertySheet call appears.
  EXPECT_FALSE(panel->ShowDeviceProperties(nullptr));
  EXPECT_EQ(owner.calls, Calls{"ShowWarning Unable to show device property page : The selected device is either busy "
                               "or not connected. (64)"});
  // The button with no filter from the engine gives the same warning and applies nothing.
  owner.Clear();
  Click(kVideoDeviceSettings);
  EXPECT_EQ(owner.Count("ShowWarning Unable to show device property page"), 1);
  EXPECT_EQ(owner.Count("ApplyDeviceSelection"), 0);
}

// The preset position tells the cases apart: 1 is the preset in use, and a move to Custom is the
// mark of a user's change. Choosing the format already in use is no change, and a change while
// applying updates m_videoFormat but keeps the preset.
TEST_F(PanelTest, AFormatChangeSelectsCustomOnlyWhenNotApplying) {
  StandIns().videoNames = {u"Camera"};
  owner.programFolder = ShippedPresetsFolder();
  Start();
  EXPECT_EQ(Items(kVideoFormatList), (std::vector<std::u16string>{u"H.264", u"VP6"}));
  Choose(kVideoFormatList, u"VP6");
  EXPECT_EQ(Combo(kPresetList)->currentIndex(), 1);  // the same format
  panel->SetApplying(true);
  Choose(kVideoFormatList, u"H.264");
  EXPECT_EQ(Combo(kPresetList)->currentIndex(), 1);
  EXPECT_EQ(panel->m_videoFormat, u"H.264");
  panel->SetApplying(false);
  Choose(kVideoFormatList, u"VP6");
  EXPECT_EQ(Selected(kPresetList), u"Custom");
  // The rows' choices follow the format.
  EXPECT_EQ(Items(kRowBitrate[0]).front(), u"100");
}

// The owner stands in for the dialogs: it records the values it was given, lets the edit hook
// change them as a user would, and returns dialogResult. The panel must compare on OK to see
// whether anything changed, and ignore the edited values on cancel.
TEST_F(PanelTest, AdvancedSettingsStoreChangedValuesAndSwitchToCustom) {
  StandIns().videoNames = {u"Camera"};
  owner.programFolder = ShippedPresetsFolder();
  Start();
  Choose(kVideoFormatList, u"VP6");
  // Stays on through the VP6 part to show that, unlike a format change, an edit in the advanced
  // dialog selects Custom even while applying.
  panel->SetApplying(true);
  // Unchanged: nothing.
  Click(kAdvancedSettings);
  EXPECT_EQ(owner.vp6Given, (Vp6AdvancedValues{4, 2, 0, 2, 3}));
  EXPECT_EQ(Combo(kPresetList)->currentIndex(), 1);
  // Changed, also while applying.
  owner.editVp6 = [](Vp6AdvancedValues& values) { values.quality = 0; };
  Click(kAdvancedSettings);
  EXPECT_EQ(panel->m_vp6Quality, 0);
  EXPECT_EQ(Selected(kPresetList), u"Custom");
  // Cancel keeps the values.
  owner.editVp6 = [](Vp6AdvancedValues& values) { values.cpuUsage = 0; };
  owner.dialogResult = IDCANCEL;
  Click(kAdvancedSettings);
  // The hook did set cpuUsage to 0, so the 3 shows that the edited copy was thrown away.
  EXPECT_EQ(panel->m_vp6CpuUsage, 3);
  panel->SetApplying(false);

  owner.dialogResult = IDOK;
  Choose(kVideoFormatList, u"H.264");
  // Moves the preset off Custom first; otherwise the last check for Custom would pass without the
  // dialog having done anything.
  Combo(kPresetList)->setCurrentIndex(1);
  owner.editH264 = [](H264AdvancedValues& values) { values.level = 0; };
  Click(kAdvancedSettings);
  EXPECT_EQ(owner.h264Given, (H264AdvancedValues{0, 9, 4}));
  EXPECT_EQ(panel->m_h264Level, 0);
  // Position 0 is level 1.0, and the row's bitrate choices are rebuilt for it, which leaves just
  // 50 and 64.
  EXPECT_EQ(Items(kRowBitrate[0]), (std::vector<std::u16string>{u"50", u"64"}));
  EXPECT_EQ(Selected(kPresetList), u"Custom");
  // Three VP6 runs: unchanged, changed and cancelled. The dialog opens each time, whatever comes
  // of it.
  EXPECT_EQ(owner.Count("RunAdvancedDialog"), 3);
  EXPECT_EQ(owner.Count("RunAdvancedH264Dialog"), 1);
}

// Switching video off and on is not symmetric for the preset: off leaves it alone, on selects
// Custom.
TEST_F(PanelTest, TheVideoSwitchDrivesThePreviewAndApplies) {
  StandIns().videoNames = {u"Camera"};
  owner.programFolder = ShippedPresetsFolder();
  Start();
  // Unticks one of the two preview boxes, so the test can tell whether switching video back on
  // restores each box's own state (input 1, output 0) rather than turning both on.
  static_cast<CheckBox*>(owner.OwnerControl(kOwnerOutputVideoBox))->SetCheck(0);
  owner.Clear();
  Click(kVideoBox);
  EXPECT_EQ(owner.calls, (Calls{"Preview.SetShowInputVideo 0 0", "Preview.SetShowOutputVideo 0 0",
                                "ApplyDeviceSelection 1"}));
  EXPECT_FALSE(owner.OwnerControl(kOwnerInputVideoBox)->isEnabled());
  EXPECT_FALSE(Item(kVideoDeviceList)->isEnabled());
  EXPECT_FALSE(Item(kInputSizeList)->isEnabled());
  EXPECT_EQ(Combo(kPresetList)->currentIndex(), 1);  // switching video off is no preset change
  owner.Clear();
  Click(kVideoBox);
  EXPECT_EQ(owner.calls, (Calls{"Preview.SetShowInputVideo 1 0", "Preview.SetShowOutputVideo 0 0",
                                "ApplyDeviceSelection 1"}));
  // The output box is usable again although it is unticked; being enabled and being ticked are
  // separate states.
  EXPECT_TRUE(owner.OwnerControl(kOwnerOutputVideoBox)->isEnabled());
  EXPECT_TRUE(Item(kInputSizeList)->isEnabled());
  EXPECT_EQ(Selected(kPresetList), u"Custom");
}

TEST_F(PanelTest, TimecodeSettingsGoThroughTheDialogsListPositions) {
  StandIns().videoNames = {u"Camera"};
  Start();
  Click(kTimecodeBox);
  EXPECT_TRUE(Item(kTimecodeSettings)->isEnabled());
  panel->m_frameInterval = 99;  // not in the list: position 0
  // With both sources off the dialog would open with nothing selected, so the panel offers system
  // timecode as the default.
  panel->m_systemTimecode = 0;
  panel->m_deviceTimecode = 0;
  owner.Clear();
  owner.editTimecode = [](TimecodeDialogValues& values) {
    values.lineNumberIndex = 9;
    values.frameIntervalIndex = 29;
    values.row = 2;
    values.deviceTimecode = true;
  };
  Click(kTimecodeSettings);
  EXPECT_EQ(owner.timecodeGiven.lineNumberIndex, 5);  // line 16
  EXPECT_EQ(owner.timecodeGiven.frameIntervalIndex, 0);
  EXPECT_TRUE(owner.timecodeGiven.systemTimecode);  // switched on, as neither source was
  EXPECT_EQ(panel->m_vitcLine, 20);
  EXPECT_EQ(panel->m_frameInterval, 30);
  EXPECT_EQ(panel->m_burnRow, 2);
  EXPECT_EQ(panel->m_deviceTimecode, 1);
  EXPECT_EQ(owner.calls, (Calls{"RunTimecodeDialog", "ApplyDeviceSelection 1"}));
  // The box stays ticked because at least one source is on when the dialog closes.
  EXPECT_EQ(Box(kTimecodeBox)->GetCheck(), 1);
}

// Timecode without a source cannot stay on. The panel warns, clears the box and the member, and
// then applies, so that the owner also learns that timecode is now off.
TEST_F(PanelTest, TimecodeClosedWithBothSourcesOffSwitchesTimecodeOffAndStillApplies) {
  StandIns().videoNames = {u"Camera"};
  Start();
  Click(kTimecodeBox);
  panel->m_timecodeOn = 1;
  owner.Clear();
  owner.editTimecode = [](TimecodeDialogValues& values) {
    values.systemTimecode = false;
    values.deviceTimecode = false;
  };
  Click(kTimecodeSettings);
  EXPECT_EQ(owner.calls, (Calls{"RunTimecodeDialog",
                                "ShowMessageBox Timecode Warning !!. : Neither Device timecode nor System timecode "
                                "selected. Disabled timecode feature. (64)",
                                "ApplyDeviceSelection 1"}));
  EXPECT_EQ(Box(kTimecodeBox)->GetCheck(), 0);
  EXPECT_EQ(panel->m_timecodeOn, 0);
  EXPECT_FALSE(Item(kTimecodeSettings)->isEnabled());
  // Cancel changes nothing and applies nothing.
  Click(kTimecodeBox);
  owner.Clear();
  owner.dialogResult = IDCANCEL;
  owner.editTimecode = [](TimecodeDialogValues& values) { values.lineNumberIndex = 0; };
  Click(kTimecodeSettings);
  EXPECT_EQ(owner.calls, Calls{"RunTimecodeDialog"});
  EXPECT_EQ(panel->m_vitcLine, 16);
  // The box itself applies always, also while applying.
  panel->SetApplying(true);
  owner.Clear();
  Click(kTimecodeBox);
  EXPECT_EQ(owner.calls, Calls{"ApplyDeviceSelection 1"});
  EXPECT_FALSE(Item(kTimecodeSettings)->isEnabled());
}

// An engine whose capture filter is the test's and whose capture graph builder is the system's;
// it records Stop and Start and has no graph to run.
class VfwEngine final : public VDCore::IVendaroCore, public VDCore::ICoreSettings {
 public:
  // COM must be initialised and the system classes registered before construction. The result of
  // CoCreateInstance is not kept: on failure builder_ stays empty, and GetCaptureGraphBuilder
  // reports that later.
  explicit VfwEngine(IBaseFilter* filter) : filter_(filter) {
    CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                     builder_.ppv());
  }
  Calls calls;

  // Offers the settings interface and nothing else. The cast matters because the class has two
  // interface bases, whose pointers can differ. No reference is added, as the counts here are
  // constant.
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == uuidof<VDCore::ICoreSettings>()) {
      *ppv = static_cast<VDCore::ICoreSettings*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The engine lives on the test's stack, so its lifetime does not depend on references and
  // Release must never delete it.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT GetDefaultSettings(CaptureSettings&) override { return S_OK; }
  HRESULT SetSettings(const CaptureSettings&) override { return S_OK; }
  HRESULT Initialize() override { return S_OK; }
  HRESULT BuildSourceGraph(bool, int*, int*) override { return S_OK; }
  HRESULT Prepare() override { return S_OK; }
  HRESULT Stop() override {
    calls.push_back("Stop");
    return S_OK;
  }
  HRESULT Start() override {
    calls.push_back("Start");
    return S_OK;
  }
  HRESULT SendCommand(DWORD, void*) override { return E_NOTIMPL; }
  HRESULT Shutdown() override { return S_OK; }
  // Adds a reference for the caller, who is expected to release it. The engine itself holds none.
  HRESULT GetVideoSourceFilter(IBaseFilter** filter) override {
    *filter = filter_;
    filter_->AddRef();
    return S_OK;
  }
  HRESULT GetAudioSourceFilter(IBaseFilter** filter) override {
    *filter = nullptr;
    return E_FAIL;
  }
  HRESULT FindFilter(const char16_t*, IBaseFilter**) override { return E_FAIL; }
  HRESULT GetGraphBuilder(IGraphBuilder**) override { return E_FAIL; }
  // Passes on the pointer held by builder_ without adding a reference, unlike
  // GetVideoSourceFilter.
  HRESULT GetCaptureGraphBuilder(ICaptureGraphBuilder2** builder) override {
    *builder = builder_.get();
    return builder_ ? S_OK : E_FAIL;
  }
  HRESULT GetTimecodeCapabilities(bool capabilities[2]) override {
    capabilities[0] = capabilities[1] = false;
    return S_OK;
  }
  HRESULT GetStatistics(EncodingStatistics*) override { return E_NOTIMPL; }
  HRESULT GetConnectionStates(publish::StatisticsTable&) override { return E_NOTIMPL; }
  HRESULT SetAudioVolume(LONG) override { return E_NOTIMPL; }
  HRESULT GetAudioVolume(int*) override { return E_NOTIMPL; }

 private:
  // Not owned: the test's ComPtr has to keep the filter alive for as long as the engine is used.
  IBaseFilter* filter_;
  ComPtr<ICaptureGraphBuilder2> builder_;
};

// Opening the size list of a driver with a format dialog leads through a question to that dialog,
// and the format set there replaces the sizes. The device offers just 320x240, so 720x576 can come
// from nowhere but the driver.
TEST_F(PanelTest, TheDriversFormatDialogChoosesTheInputSize) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // Has to come before the engine is constructed, because its constructor creates the capture
  // graph builder from these classes.
  ASSERT_EQ(RegisterSystemClasses(), S_OK);
  StandIns().videoNames = {u"Camera"};
  StandIns().sizes[u"Camera"] = {{320, 240}};
  ComPtr<VfwDialogsFilter> filter = VfwDialogsFilter::Create(VfwCaptureDialog_Format);
  filter->format = SIZE{720, 576};
  VfwEngine engine(filter.get());
  owner.engine = &engine;
  Start();
  // No input size yet: the list simply opens.
  Combo(kInputSizeList)->showPopup();
  Combo(kInputSizeList)->hidePopup();
  EXPECT_EQ(owner.calls, Calls{"CreateMetadataPage"});
  // Applying is on during the selection, so the panel gets its input size without asking the owner
  // to apply the device.
  panel->SetApplying(true);
  panel->OnVideoDeviceSelected();
  panel->SetApplying(false);

  // Cancel: nothing more.
  owner.Clear();
  owner.messageBoxResult = IDCANCEL;
  panel->OnInputSizeDropDown();
  ASSERT_EQ(owner.calls.size(), 1u);
  // Searching backwards from position 0 can match just at the start, so this checks the beginning
  // of the text.
  EXPECT_EQ(owner.calls[0].rfind("ShowMessageBox Select video size : This will take you to the Advanced Settings", 0), 0u);
  EXPECT_NE(owner.calls[0].find("used for encoding. (65)"), std::string::npos);
  // The engine must not be interrupted before the user has agreed.
  EXPECT_EQ(engine.calls, Calls{});

  // OK: the engine stops, the driver's dialog runs, its format becomes the only size.
  owner.Clear();
  owner.messageBoxResult = IDOK;
  panel->OnInputSizeDropDown();
  // No Start follows here, unlike with the source dialog; the panel asks the owner to apply the
  // device instead.
  EXPECT_EQ(engine.calls, Calls{"Stop"});
  EXPECT_EQ(filter->shown, std::vector<int>{VfwCaptureDialog_Format});
  EXPECT_EQ(filter->lastParent, reinterpret_cast<HWND>(panel.get()));
  EXPECT_EQ(Items(kInputSizeList), std::vector<std::u16string>{u"720x576"});
  EXPECT_EQ(panel->m_inputSize, u"720x576");
  // The first entry was checked above and is reused as it stands. Of the two applies, one belongs
  // to the size change, as with any newly chosen size, and the other to the drop-down itself.
  EXPECT_EQ(owner.calls, (Calls{owner.calls[0], "LogMessage Video size changed.", "ApplyDeviceSelection 1",
                                "ApplyDeviceSelection 1"}));
  // 720x576 is large enough for deinterlacing, so the new size went through the normal size
  // handling.
  EXPECT_TRUE(Item(kDeinterlaceBox)->isEnabled());

  // A driver without the format dialog: the list simply opens.
  ComPtr<VfwDialogsFilter> plain = VfwDialogsFilter::Create(VfwCaptureDialog_Source);
  VfwEngine other(plain.get());
  owner.engine = &other;
  owner.Clear();
  panel->OnInputSizeDropDown();
  EXPECT_EQ(owner.calls, Calls{});
  // The panel belongs to the fixture and would outlive the engines on this stack, so it is
  // destroyed while they still exist.
  panel.reset();
  CoUninitialize();
}

}  // namespace
