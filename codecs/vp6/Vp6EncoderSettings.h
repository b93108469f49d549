#pragma once
// The codec's settings block and the forms of its state record: binary (4,400 bytes written, at
// least 1,768 read), control (16 bytes) and text (decimal numbers).

#include <cstddef>
#include <cstdint>

namespace vp6 {

inline constexpr int kSettingsStreams = 10;
inline constexpr int kPathBytes = 512;
inline constexpr int kStateHeaderSize = 8;
inline constexpr int kStateBodySize = 1760;
inline constexpr int kStateRecordSize = 4400;   // what ICM_GETSTATE writes
inline constexpr int kStateAllocationSize = 4504;  // what a caller allocates
inline constexpr int kTextRecordMinimum = 256;
inline constexpr int kControlRecordSize = 16;
inline constexpr int kMaxPictureSide = 4080;  // 255 macroblocks, what a frame header can carry
inline constexpr int kMaxPartitions = 64;

// One block for the colour encoder and one for the alpha encoder.
struct Vp6SettingsBlock {
  std::uint32_t frameSize = 0;  // aligned width << 16 | aligned height
  int streamCount = 1;
  int partitions = 0;
  int targetBitRate[kSettingsStreams] = {300, 300, 300, 300, 300, 300, 300, 300, 300, 300};  // kbit/s
  int frameRate = 0;
  int keyFrameFrequency = 360;
  int keyFrameDataTarget = 0;  // kbit
  int quality[kSettingsStreams] = {56, 56, 56, 56, 56, 56, 56, 56, 56, 56};
  int allowDF = 0;
  int quickCompress = -999;
  int autoKeyFrameEnabled = 1;
  int autoKeyFrameThreshold = 80;
  int minimumDistanceToKeyFrame = 4;
  int forceKeyFrameEvery = 360;
  int noiseSensitivity = 0;
  int allowSpatialResampling = 0;
  int hScale = 1, hRatio = 1, vScale = 1, vRatio = 1;
  int scalingMode = 0;
  int reserved0 = 0;
  int fixedQ = 0;
  int startingBufferLevel = 4;
  int optimalBufferLevel = 5;
  int dropFramesWaterMark = 20;
  int resampleDownWaterMark = 35;
  int resampleUpWaterMark = 45;
  int outputFrameRate = 30;
  int speed = 4;
  int errorResilientMode = 0;
  int profile = 0;
  int errorResilience = 0;
  int variableRate = -999;
  int bestAllowedQ = 4;
  int underShootPct = 90;
  int maxAllowedDatarate = 100;
  int maximumBufferSize = 6;
  int twoPassVBREnabled = -999;
  int twoPassVBRBias = 70;
  int twoPassVBRMaxSection = 400;
  int twoPassVBRMinSection = 40;
  int pass = -999;  // -999: from Mode
  int mode = 1;
  int endUsage = 0;
  char firstPassPath[kPathBytes] = "firstpass.fpf";
  char secondPath[kPathBytes] = {};
  char thirdPath[kPathBytes] = {};
  int reserved1 = 0;
  int deleteFirstPassFiles = 0;
  int sharpness = 7;
  int bufferUnitDivisor = 1;

  int AlignedWidth() const { return static_cast<int>(frameSize >> 16); }
  int AlignedHeight() const { return static_cast<int>(frameSize & 0xFFFF); }
};

// A binary record as read: the colour fields, the picture size and the alpha fields.
struct BinaryRecord {
  Vp6SettingsBlock block;  // with the fields the record carries applied
  int width = 0;
  int height = 0;
  int alphaTargetBitRate[kSettingsStreams] = {};
  int alphaQuality[kSettingsStreams] = {};
  int alphaAllowDF = 0;
  int alphaNoiseSensitivity = 0;
  int alphaAllowSpatialResampling = 0;
  int alphaSharpness = 0;
  int alphaBestAllowedQ = 0;
};

// Reads a binary record of `size` bytes over `current`. False when it is too short or carries a
// value the codec cannot use (nothing is then applied).
bool ReadBinaryRecord(const std::uint8_t* record, std::size_t size, const Vp6SettingsBlock& current,
                      BinaryRecord& out);
// Writes FourCC, 1, 1760 and the fields of `block` into 4,400 bytes.
void WriteStateRecord(const Vp6SettingsBlock& block, std::uint32_t fourcc, std::uint8_t* record);

// The numbers of a text record.
struct TextRecord {
  int numbers[35] = {};
  bool hasAlpha = false;
  int alpha[7] = {};
};
// Parses a text record of `size` bytes whose first number must be `fourcc`; false when it does not
// start so, is shorter than 256 bytes, lacks its 35 numbers or carries values out of range. Returns
// the text's length in `length`.
bool ReadTextRecord(const char* text, std::size_t size, std::uint32_t fourcc, TextRecord& out, std::size_t& length);
// Stores the 35 numbers (1 and 20 are discarded).
void ApplyTextNumbers(const TextRecord& text, Vp6SettingsBlock& block);
// Stores the seven alpha numbers into the alpha block.
void ApplyTextAlpha(const TextRecord& text, Vp6SettingsBlock& alpha);

// Copies the colour block into the alpha block, keeping the alpha block's first-pass path.
void CopyIntoAlphaBlock(const Vp6SettingsBlock& colour, Vp6SettingsBlock& alpha);

// Whether the values that index tables or arrays lie in their ranges (Sharpness is clamped, not
// checked).
bool SettingsInRange(const Vp6SettingsBlock& block);

// FrameRate = (numerator + denominator / 2) / denominator; 0 without a denominator.
int FrameRateOf(int numerator, int denominator);
// (v + 15) rounded down to a multiple of 16.
inline int AlignTo16(int v) { return (v + 15) & ~15; }

}  // namespace vp6
