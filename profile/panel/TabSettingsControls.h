/*
 * Names the numbers by which the panel's code looks up its controls, so handlers can say kCropLeft
 * instead of 1031. The values have to agree with the dialog template, since a lookup by id is the
 * only link between the two. Controls that repeat are kept as parallel arrays: one index picks the
 * matching entry from each array, and loops run to kRowCount or kTotalCount.
 */
#pragma once
// The control ids of the Encoding Options panel (template 135).
namespace tabsettings {

constexpr int kTemplateId = 135;

// Top line.
constexpr int kPresetLabel = 1150, kPresetList = 1096, kPanelOptionsLabel = 1151, kPanelOptionsList = 1017;

// Video.
constexpr int kVideoBox = 1009, kVideoDeviceLabel = 1117, kVideoDeviceList = 1000, kVideoDeviceSettings = 1001,
              kVideoFormatLabel = 1173, kVideoFormatList = 1172, kAdvancedSettings = 1010, kFrameRateLabel = 1088,
              kFpsLabel = 1283, kFrameRateList = 1008, kInputSizeLabel = 1085, kInputSizeList = 1005,
              kMaintainAspectBox = 1338, kBitrateLabel = 1091, kOutputSizeLabel = 1289;
// The bit-rate rows. Index 0 of the arrays below gives the first row: box 1292, bit rate 1296,
// width 1297 and height 1298. The numbers follow no common step from row to row, so take them from
// the arrays and never compute them.
constexpr int kRowCount = 3;
constexpr int kRowNumber[kRowCount] = {1334, 1335, 1336};
constexpr int kRowBox[kRowCount] = {1292, 1293, 1294};
constexpr int kRowBitrate[kRowCount] = {1296, 1325, 1290};
constexpr int kRowKbps[kRowCount] = {1304, 1305, 1306};
constexpr int kRowWidth[kRowCount] = {1297, 1299, 1301};
constexpr int kRowTimes[kRowCount] = {1308, 1309, 1310};
constexpr int kRowHeight[kRowCount] = {1298, 1300, 1302};
constexpr int kCropBox = 1113;
// Each crop edge has a label, an edit that holds the margin and a spin that moves it. The crop
// code pairs them in its own table, kEdges.
constexpr int kCropTopLabel = 1086, kCropTop = 1029, kCropTopSpin = 1028;
constexpr int kCropBottomLabel = 1089, kCropBottom = 1025, kCropBottomSpin = 1024;
constexpr int kCropLeftLabel = 1087, kCropLeft = 1031, kCropLeftSpin = 1030;
constexpr int kCropRightLabel = 1090, kCropRight = 1027, kCropRightSpin = 1026;
constexpr int kDeinterlaceBox = 1007, kTimecodeBox = 1161, kTimecodeSettings = 1158;

// Audio.
constexpr int kAudioBox = 1012, kAudioDeviceLabel = 1074, kAudioDeviceList = 1002, kAudioDeviceSettings = 1003,
              kAudioFormatLabel = 1077, kAudioFormatList = 1013, kChannelsLabel = 1080, kChannelsList = 1015,
              kSampleRateLabel = 1079, kHzLabel = 1284, kSampleRateList = 1014, kAudioBitrateLabel = 1081,
              kAudioKbpsLabel = 1285, kAudioBitrateList = 1048, kVolumeLabel = 1288, kVolumeMinus = 1287,
              kVolumePlus = 1286, kVolume = 1004;

// Totals: label and value of each pair.
constexpr int kTotalCount = 4;
// Entry i here captions entry i of kTotalValue, so both arrays must keep the same order.
constexpr int kTotalLabel[kTotalCount] = {1159, 1169, 1323, 1330};
constexpr int kTotalValue[kTotalCount] = {1160, 1170, 1324, 1331};

// Output page.
constexpr int kStreamBox = 1018, kUrlLabel = 1093, kUrl = 1019, kBackupUrlLabel = 1094, kBackupUrl = 1020,
              kStreamLabel = 1095, kStream = 1021, kConnect = 1016, kAutoAdjustBox = 1224, kAutoAdjustSettings = 1225,
              kAutoAdjustGroup = 1235, kDropFrames = 1229, kDegradeQuality = 1230, kSaveBox = 1032, kFile = 1033,
              kBrowse = 1034, kLimitSizeBox = 1263, kLimitSize = 1260, kMbLabel = 1264, kLimitDurationBox = 1236,
              kHours = 1256, kHoursSpin = 1257, kHrsLabel = 1262, kMinutes = 1258, kMinutesSpin = 1259,
              kMinLabel = 1261;

// The string number of the Connect button's tool tip while a server is connected.
constexpr int kDisconnectToolTip = 2000;

// The small square buttons' bitmaps (normal and three further states).
constexpr int kSmallButtonBitmaps[4] = {206, 207, 208, 209};

}  // namespace tabsettings
