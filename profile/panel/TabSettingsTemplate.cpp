/*
 * Holds the panel's layout, tool tip texts and starting list items as constant tables and hands
 * them out through three accessors. The tables are joined only by control id: a control's layout
 * row, its tip and its items share no other link, so a changed id must change in each table that
 * uses it. A layout row carries the function that makes its control, which lets the code that
 * builds the panel walk the rows without a switch on the kind of control. The layout and the items
 * are returned by reference to shared objects, a tip as a copy.
 */
#include "profile/panel/TabSettingsTemplate.h"

#include "platform/ui/BitmapButton.h"
#include "platform/ui/Button.h"
#include "platform/ui/CCustomStaticText.h"
#include "platform/ui/CGroupBox.h"
#include "platform/ui/CSpinControl.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/RadioButton.h"
#include "platform/ui/VolumeSlider.h"
#include "profile/panel/PanelControls.h"
#include "profile/panel/TabSettingsControls.h"

using namespace tabsettings;

namespace {
// These short names are pointers to instances of one maker template, each for a different control
// class. A pointer is the first value of a layout row, next to makers such as MakePanelCombo and
// MakeDigitsEdit, so a new maker has to fit the same field. Texts serve as captions and units; the
// rows for the totals start with an empty value text, which UpdateTotalBandwidth fills in later.
constexpr auto Text = &MakeControl<CCustomStaticText>;
// The caption is part of the control, except for the three bit rate rows: their boxes have an
// empty text, and a separate number label stands to the left, at 10 with the box at 18.
constexpr auto Check = &MakeControl<CheckBox>;
// Only the first radio row, kDropFrames, carries WS_GROUP and the tab stop. By the Win32
// convention the rows after it belong to its group, so kDegradeQuality must stay directly behind
// it for the two to exclude each other.
constexpr auto Radio = &MakeControl<RadioButton>;
// Every row made with this is a 13 by 13 button with an empty caption, so its entry in kStrings is
// the only wording that tells the user what it opens. A new one needs a tip as well.
constexpr auto Small = &MakeControl<BitmapButton>;
// For the buttons with a caption, Connect and Browse, which share one size of 50 by 14.
constexpr auto Push = &MakeControl<Button>;
// A spin row follows its edit row and sits one unit to the right of it at the same height:
// kCropTop starts at 34 and is 26 wide, so it ends at 60 and its spin starts at 61. Moving or
// widening an edit means moving its spin too. Spins have no tab stop, since the edit takes the
// keyboard focus.
constexpr auto Spin = &MakeControl<CSpinControl>;
// Marks the rows the Tab key stops at; captions and spins go without it. By the Win32 convention
// the tab order is the order of the rows, so a row moved within the table also moves in the
// keyboard order, even when its position on the panel stays the same. The crop edits combine it
// with WS_DISABLED, so they join the tab order once they are enabled.
constexpr DWORD T = WS_TABSTOP;

// Positions in dialog units; the video column at the left, audio in the middle, the output page
// (or the metadata page) at the right.
const DialogTemplate kTemplate{
    kTemplateId,
    u"",
    635,
    219,
    u"MS Shell Dlg",
    8,
    WS_CHILD,
    {
        {Text, kPresetLabel, u"Preset:", 6, 7, 28, 9, 0},
        {&MakePanelComboFlag0, kPresetList, u"", 36, 5, 170, 120, T},
        {Text, kPanelOptionsLabel, u"Panel Options:", 414, 7, 52, 9, 0},
        {&MakePanelComboFlag0, kPanelOptionsList, u"", 468, 5, 80, 60, T},
        // Video.
        {Check, kVideoBox, u"Video", 8, 28, 48, 10, T},
        {Text, kVideoDeviceLabel, u"Device:", 10, 43, 42, 9, 0},
        {&MakePanelCombo, kVideoDeviceList, u"", 54, 41, 124, 120, T},
        {Small, kVideoDeviceSettings, u"", 181, 40, 13, 13, T},
        {Text, kVideoFormatLabel, u"Format:", 10, 58, 42, 9, 0},
        {&MakePanelCombo, kVideoFormatList, u"", 54, 56, 62, 60, T},
        {Small, kAdvancedSettings, u"", 119, 55, 13, 13, T},
        {Text, kFrameRateLabel, u"Frame Rate:", 10, 73, 42, 9, 0},
        {&MakePanelCombo, kFrameRateList, u"", 54, 71, 62, 120, T},
        {Text, kFpsLabel, u"fps", 119, 73, 14, 9, 0},
        {Text, kInputSizeLabel, u"Input Size:", 10, 88, 42, 9, 0},
        {&MakePanelCombo, kInputSizeList, u"", 54, 86, 62, 120, T},
        {Check, kMaintainAspectBox, u"Maintain Aspect Ratio", 120, 87, 84, 10, T},
        {Text, kBitrateLabel, u"Bit Rate:", 32, 102, 40, 9, 0},
        {Text, kOutputSizeLabel, u"Output Size:", 104, 102, 50, 9, 0},
        {Text, kRowNumber[0], u"1", 10, 116, 6, 9, 0},
        {Check, kRowBox[0], u"", 18, 116, 11, 10, T},
        {&MakeEditablePanelComboFlag0, kRowBitrate[0], u"", 32, 114, 44, 120, T},
        {Text, kRowKbps[0], u"Kbps", 79, 116, 20, 9, 0},
        {&MakeDigitsEdit, kRowWidth[0], u"", 104, 114, 30, 12, T},
        {Text, kRowTimes[0], u"x", 137, 116, 6, 9, 0},
        {&MakeDigitsEdit, kRowHeight[0], u"", 145, 114, 30, 12, T},
        {Text, kRowNumber[1], u"2", 10, 131, 6, 9, 0},
        {Check, kRowBox[1], u"", 18, 131, 11, 10, T},
        {&MakeEditablePanelComboFlag0, kRowBitrate[1], u"", 32, 129, 44, 120, T},
        {Text, kRowKbps[1], u"Kbps", 79, 131, 20, 9, 0},
        {&MakeDigitsEdit, kRowWidth[1], u"", 104, 129, 30, 12, T},
        {Text, kRowTimes[1], u"x", 137, 131, 6, 9, 0},
        {&MakeDigitsEdit, kRowHeight[1], u"", 145, 129, 30, 12, T},
        {Text, kRowNumber[2], u"3", 10, 146, 6, 9, 0},
        {Check, kRowBox[2], u"", 18, 146, 11, 10, T},
        {&MakeEditablePanelComboFlag0, kRowBitrate[2], u"", 32, 144, 44, 120, T},
        {Text, kRowKbps[2], u"Kbps", 79, 146, 20, 9, 0},
        {&MakeDigitsEdit, kRowWidth[2], u"", 104, 144, 30, 12, T},
        {Text, kRowTimes[2], u"x", 137, 146, 6, 9, 0},
        {&MakeDigitsEdit, kRowHeight[2], u"", 145, 144, 30, 12, T},
        // The edges follow the "Crop" box, which starts cleared.
        {Check, kCropBox, u"Crop", 8, 162, 40, 10, T},
        {Text, kCropTopLabel, u"Top", 10, 177, 22, 9, WS_DISABLED},
        {&MakeDigitsEdit, kCropTop, u"", 34, 175, 26, 12, T | WS_DISABLED},
        {Spin, kCropTopSpin, u"", 61, 175, 9, 12, WS_DISABLED},
        {Text, kCropBottomLabel, u"Bottom", 80, 177, 26, 9, WS_DISABLED},
        {&MakeDigitsEdit, kCropBottom, u"", 108, 175, 26, 12, T | WS_DISABLED},
        {Spin, kCropBottomSpin, u"", 135, 175, 9, 12, WS_DISABLED},
        {Text, kCropLeftLabel, u"Left", 10, 192, 22, 9, WS_DISABLED},
        {&MakeDigitsEdit, kCropLeft, u"", 34, 190, 26, 12, T | WS_DISABLED},
        {Spin, kCropLeftSpin, u"", 61, 190, 9, 12, WS_DISABLED},
        {Text, kCropRightLabel, u"Right", 80, 192, 26, 9, WS_DISABLED},
        {&MakeDigitsEdit, kCropRight, u"", 108, 190, 26, 12, T | WS_DISABLED},
        {Spin, kCropRightSpin, u"", 135, 190, 9, 12, WS_DISABLED},
        {Check, kDeinterlaceBox, u"Deinterlace", 154, 162, 50, 10, T},
        {Check, kTimecodeBox, u"Timecode", 154, 192, 46, 10, T},
        {Small, kTimecodeSettings, u"", 201, 190, 13, 13, T},
        // Audio.
        {Check, kAudioBox, u"Audio", 208, 28, 48, 10, T},
        {Text, kAudioDeviceLabel, u"Device:", 210, 43, 44, 9, 0},
        {&MakePanelCombo, kAudioDeviceList, u"", 256, 41, 128, 120, T},
        {Small, kAudioDeviceSettings, u"", 387, 40, 13, 13, T},
        {Text, kAudioFormatLabel, u"Format:", 210, 58, 44, 9, 0},
        {&MakePanelCombo, kAudioFormatList, u"", 256, 56, 70, 80, T},
        {Text, kChannelsLabel, u"Channels:", 210, 73, 44, 9, 0},
        {&MakePanelCombo, kChannelsList, u"", 256, 71, 70, 60, T},
        {Text, kSampleRateLabel, u"Sample Rate:", 210, 88, 44, 9, 0},
        {&MakePanelCombo, kSampleRateList, u"", 256, 86, 70, 100, T},
        {Text, kHzLabel, u"Hz", 329, 88, 14, 9, 0},
        {Text, kAudioBitrateLabel, u"Bit Rate:", 210, 103, 44, 9, 0},
        {&MakePanelCombo, kAudioBitrateList, u"", 256, 101, 70, 120, T},
        {Text, kAudioKbpsLabel, u"Kbps", 329, 103, 20, 9, 0},
        {Text, kVolumeLabel, u"Volume:", 210, 119, 44, 9, 0},
        {Text, kVolumeMinus, u"-", 256, 119, 6, 9, 0},
        {&MakeControl<VolumeSlider>, kVolume, u"", 263, 117, 110, 14, T},
        {Text, kVolumePlus, u"+", 376, 119, 8, 9, 0},
        {Text, kTotalLabel[0], u"Total Video 1 + Audio Bit Rate:", 210, 142, 130, 9, 0},
        {Text, kTotalValue[0], u"", 342, 142, 58, 9, 0},
        {Text, kTotalLabel[1], u"Total Video 2 + Audio Bit Rate:", 210, 155, 130, 9, 0},
        {Text, kTotalValue[1], u"", 342, 155, 58, 9, 0},
        {Text, kTotalLabel[2], u"Total Video 3 + Audio Bit Rate:", 210, 168, 130, 9, 0},
        {Text, kTotalValue[2], u"", 342, 168, 58, 9, 0},
        {Text, kTotalLabel[3], u"Total bandwidth required to stream:", 210, 181, 130, 9, 0},
        {Text, kTotalValue[3], u"", 342, 181, 58, 9, 0},
        // Output page.
        {Check, kStreamBox, u"Stream to Orbanth", 414, 28, 90, 10, T},
        {Text, kUrlLabel, u"OBQ URL:", 416, 43, 46, 9, 0},
        {&MakeTextEdit, kUrl, u"", 464, 41, 164, 12, T},
        {Text, kBackupUrlLabel, u"Backup URL:", 416, 58, 46, 9, 0},
        {&MakeTextEdit, kBackupUrl, u"", 464, 56, 164, 12, T},
        {Text, kStreamLabel, u"Stream:", 416, 73, 46, 9, 0},
        {&MakeTextEdit, kStream, u"", 464, 71, 110, 12, T},
        {Push, kConnect, u"Connect", 578, 70, 50, 14, T},
        {&MakeControl<CGroupBox>, kAutoAdjustGroup, u"", 410, 88, 220, 18, 0},
        {Check, kAutoAdjustBox, u"Auto Adjust", 414, 92, 56, 10, T},
        {Radio, kDropFrames, u"Drop Frames", 474, 92, 56, 10, T | WS_GROUP},
        {Radio, kDegradeQuality, u"Degrade Quality", 532, 92, 66, 10, 0},
        {Small, kAutoAdjustSettings, u"", 602, 90, 13, 13, T},
        {Check, kSaveBox, u"Save to File:", 414, 112, 64, 10, T},
        {&MakeTextEdit, kFile, u"", 416, 126, 158, 12, T},
        {Push, kBrowse, u"Browse...", 578, 125, 50, 14, T},
        {Check, kLimitSizeBox, u"Limit By Size", 414, 145, 66, 10, T},
        {&MakeEditablePanelCombo, kLimitSize, u"", 488, 143, 46, 100, T},
        {Text, kMbLabel, u"MB", 537, 145, 14, 9, 0},
        {Check, kLimitDurationBox, u"Limit By Duration", 414, 162, 72, 10, T},
        {&MakeDigitsEdit, kHours, u"", 488, 160, 24, 12, T},
        {Spin, kHoursSpin, u"", 513, 160, 9, 12, 0},
        {Text, kHrsLabel, u"hrs", 524, 162, 14, 9, 0},
        {&MakeDigitsEdit, kMinutes, u"", 542, 160, 20, 12, T},
        {Spin, kMinutesSpin, u"", 563, 160, 9, 12, 0},
        {Text, kMinLabel, u"min", 574, 162, 16, 9, 0},
    }};

// The lookup is by exact id, so an edit and its spin each need an entry although the text is the
// same, as with kHours and kHoursSpin. Captions have no entry and therefore get an empty text.
// kDisconnectToolTip has no layout row: it is a second text that can be fetched by number. A
// repeated id is no error for std::map, which keeps the first entry and silently drops the later
// one. The map is filled during static initialization, so initializers of static objects in other
// source files must not rely on it.
const std::map<int, std::u16string> kStrings = {
    {kPresetList, u"Select Encoding Preset"},
    {kVideoBox, u"Enable Video Encoding"},
    {kVideoDeviceList, u"Select Video Capture Device"},
    {kVideoDeviceSettings, u"Video Capture Device Settings"},
    {kVideoFormatList, u"Select Video Encoding Format"},
    {kAdvancedSettings, u"Advanced Encoder Settings"},
    {kFrameRateList, u"Select Video Capture Frame Rate"},
    {kInputSizeList, u"Select Video Capture Size"},
    {kMaintainAspectBox, u"Maintain Output Video Aspect Ratio"},
    {kRowBox[0], u"Enable Video Bitrate and Output Size Controls"},
    {kRowBox[1], u"Enable Video Bitrate and Output Size Controls"},
    {kRowBox[2], u"Enable Video Bitrate and Output Size Controls"},
    {kRowBitrate[0], u"Set Output Video Bitrate"},
    {kRowBitrate[1], u"Set Output Video Bitrate"},
    {kRowBitrate[2], u"Set Output Video Bitrate"},
    {kRowWidth[0], u"Set Output Video Width"},
    {kRowWidth[1], u"Set Output Video Width"},
    {kRowWidth[2], u"Set Output Video Width"},
    {kRowHeight[0], u"Set Output Video Height"},
    {kRowHeight[1], u"Set Output Video Height"},
    {kRowHeight[2], u"Set Output Video Height"},
    {kCropBox, u"Enable Video Cropping"},
    {kCropTop, u"Set Top Edge Cropping"},
    {kCropTopSpin, u"Set Top Edge Cropping"},
    {kCropBottom, u"Set Bottom Edge Cropping"},
    {kCropBottomSpin, u"Set Bottom Edge Cropping"},
    {kCropLeft, u"Set Left Edge Cropping"},
    {kCropLeftSpin, u"Set Left Edge Cropping"},
    {kCropRight, u"Set Right Edge Cropping"},
    {kCropRightSpin, u"Set Right Edge Cropping"},
    {kDeinterlaceBox, u"Enable Deinterlacing"},
    {kTimecodeBox, u"Enable Timecode"},
    {kTimecodeSettings, u"Advanced Timecode Settings"},
    {kAudioBox, u"Enable Audio Encoding"},
    {kAudioDeviceList, u"Select Audio Capture Device"},
    {kAudioDeviceSettings, u"Audio Capture Device Settings"},
    {kAudioFormatList, u"Select Audio Encoding Format"},
    {kChannelsList, u"Select Audio Capture Channels"},
    {kSampleRateList, u"Select Audio Capture Sample Rate"},
    {kAudioBitrateList, u"Select Audio Capture Bitrate"},
    {kVolume, u"Set Audio Volume"},
    {kPanelOptionsList, u"Select Output Or Metadata Page Display"},
    {kStreamBox, u"Enable Orbanth Streaming"},
    {kUrl, u"Set Primary Orbanth"},
    {kBackupUrl, u"Set Backup Orbanth"},
    {kStream, u"Set Parameterized Orbanth Stream Name"},
    {kConnect, u"Connect to Orbanth"},
    {kDisconnectToolTip, u"Disconnect from Orbanth"},
    {kAutoAdjustBox, u"Enable Auto Adjust"},
    {kAutoAdjustSettings, u"Auto Adjust Settings"},
    {kDropFrames, u"Enable Frame Drop for AutoAdjust"},
    {kDegradeQuality, u"Enable Quality Degradation for AutoAdjust"},
    {kSaveBox, u"Enable Saving To File"},
    {kFile, u"Set Parameterized Output File Name"},
    {kBrowse, u"Browse for Output File"},
    {kLimitSizeBox, u"Enable Limit By Size"},
    {kLimitSize, u"Set Limit By Size Value(In MBs)"},
    {kLimitDurationBox, u"Enable Limit By Duration"},
    {kHours, u"Set Limit By Duration Value(In Hours)"},
    {kHoursSpin, u"Set Limit By Duration Value(In Hours)"},
    {kMinutes, u"Set Limit By Duration Value(In Minutes)"},
    {kMinutesSpin, u"Set Limit By Duration Value(In Minutes)"},
};
}  // namespace

// The captions here stay the originals while the panel rewrites its labels. UpdateTotalBandwidth
// depends on that: with a single bit rate row it puts the caption of the last total label into the
// second one, and on its next run it restores the second label's own caption from this table.
const DialogTemplate& TabSettingsTemplate() { return kTemplate; }

// Takes any number, not just ids that have a tip: kPresetLabel, for example, has no entry and
// gives an empty string.
std::u16string TabSettingsString(int number) {
  // Uses find because the map is const and so has no operator[], and because at() would throw for
  // an id without a text.
  const auto found = kStrings.find(number);
  // Both branches produce a string object, so the caller owns the result and may change it without
  // touching the table.
  return found == kStrings.end() ? std::u16string() : found->second;
}

// The order of the items is relied on elsewhere, because handlers use positions.
// OnAdvancedSettings takes position 1 of the video format list as VP6, and OnPresetSelected sets
// the channels list to 1, "Stereo", for a preset with "2" channels and to 0, "Mono", for anything
// else. An item inserted in front of these would shift them without any compile error. "Custom" is
// found by its text instead, so its spelling must match the one the handlers search for. The table
// is built at the first call, not during static initialization.
const std::vector<TemplateComboItems>& TabSettingsComboItems() {
  // The format list is sorted: "H.264" before "VP6".
  static const std::vector<TemplateComboItems> items = {
      {kPresetList, {u"Low Bandwidth (100 kbps)", u"Medium Bandwidth (256 kbps)", u"High Bandwidth (750 kbps)", u"Custom"}},
      {kVideoFormatList, {u"H.264", u"VP6"}},
      {kAudioFormatList, {u"Mp3", u"NellyMoser", u"AAC", u"HE-AAC"}},
      {kChannelsList, {u"Mono", u"Stereo", u"Parametric Stereo"}},
      {kPanelOptionsList, {u"Output", u"Metadata"}},
      {kLimitSize, {u"1", u"5", u"10", u"50", u"100", u"300", u"500", u"1024"}},
  };
  // The vector is static, so the reference stays valid after the call and each caller reads the
  // same object.
  return items;
}
