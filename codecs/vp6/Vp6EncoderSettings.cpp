/*
 * Converts encoder settings between Vp6SettingsBlock and two stored forms, a binary record with
 * fixed offsets and a text record of decimal numbers. The readers fill a separate result and
 * return false for input they refuse, so a caller should use the result only on success.
 * ReadBinaryRecord starts from the current settings, and WriteStateRecord writes through the same
 * offset table. Text takes two steps: ReadTextRecord parses and checks, then ApplyTextNumbers and
 * ApplyTextAlpha copy the numbers into the colour and alpha blocks.
 */
#include "codecs/vp6/Vp6EncoderSettings.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

namespace vp6 {

namespace {

// Builds the value from little-endian bytes, so neither the record's alignment nor the machine's
// byte order matters: 2A 01 00 00 reads as 298. Each byte is widened to unsigned first, because
// shifting one of 0x80 or more by 24 would overflow an int.
std::int32_t ReadWord(const std::uint8_t* p) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                   (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
}

// The inverse of ReadWord. Going through unsigned gives negative values a defined byte pattern.
void WriteWord(std::uint8_t* p, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

// Reads words of a record of known size; words past its end read as `fallback`.
struct RecordReader {
  const std::uint8_t* bytes;
  std::size_t size;
  // All four bytes must lie inside the record, so a word cut off by the end also reads as the
  // fallback.
  int operator()(std::size_t offset, int fallback = 0) const {
    return offset + 4 <= size ? ReadWord(bytes + offset) : fallback;
  }
  // The buffer is cleared first and at most kPathBytes - 1 bytes are copied, so the result is
  // terminated even when the record's path is not. A path that starts past the end reads as empty.
  void Path(std::size_t offset, char (&path)[kPathBytes]) const {
    std::memset(path, 0, kPathBytes);
    if (offset >= size) return;
    std::memcpy(path, bytes + offset, std::min<std::size_t>(kPathBytes - 1, size - offset));
  }
};

// Sharpness is pulled into range where quality indexes are refused: 12 becomes 10, and -3 becomes
// 0.
int ClampSharpness(int v) { return std::clamp(v, 0, 10); }
bool IsIndex(int v) { return v >= 0 && v <= 63; }
int Flag(int v) { return v != 0 ? 1 : 0; }

// Offsets of the binary record.
enum : std::size_t {
  // Byte offsets from the start of the record, header included. Per-stream arrays take ten words:
  // the bit rates start at 28 and the qualities at 28 + 40 = 68. The three paths lie 512 bytes
  // apart, so kPathBytes must not exceed that or writing one would run into the next.
  kWidth = 12, kHeight = 16, kStreams = 20, kPartitions = 24, kBitRates = 28, kQualities = 68, kRateNumerator = 108,
  kRateDenominator = 112, kKeyFrameFrequency = 116, kKeyFrameDataTarget = 120, kAutoKey = 124, kAutoThreshold = 128,
  kMinimumDistance = 132, kForceEvery = 136, kNoise = 140, kAllowDF = 144, kAllowResampling = 148, kHScale = 152,
  kHRatio = 156, kVScale = 160, kVRatio = 164, kScalingMode = 168, kQuickCompress = 172, kSpeed = 176, kFixedQ = 184,
  kStartingBuffer = 188, kOptimalBuffer = 192, kDropMark = 196, kResampleDownMark = 200, kResampleUpMark = 204,
  kOutputFrameRate = 208, kErrorResilient = 212, kBestAllowedQ = 228, kUnderShoot = 232, kMaxDatarate = 236,
  kMaxBuffer = 240, kTwoPassEnabled = 244, kTwoPassBias = 248, kTwoPassMax = 252, kTwoPassMin = 256, kMode = 264,
  kEndUsage = 268, kSharpness = 272, kFirstPass = 276, kSecondPath = 788, kThirdPath = 1300, kDeleteFiles = 1812,
  kAlphaBitRates = 1816, kAlphaQualities = 1856, kAlphaAllowDF = 1896, kAlphaNoise = 1936,
  kAlphaAllowResampling = 1976, kAlphaSharpness = 1980, kAlphaBestAllowedQ = 2020, kDivisor = 2060,
};

}  // namespace

// Adds half the denominator before dividing, which rounds positive rates to the nearest: (30000 +
// 500) / 1001 gives 30. A zero denominator gives 0.
int FrameRateOf(int numerator, int denominator) {
  if (denominator == 0) return 0;
  // The sum can exceed an int, and so can the quotient: INT_MIN over -1 is one more than INT_MAX
  // and is clamped.
  const long long rate = (static_cast<long long>(numerator) + denominator / 2) / denominator;
  return static_cast<int>(std::clamp<long long>(rate, INT_MIN, INT_MAX));
}

// The stream count is tested first because it bounds the loop below. Bit rates and qualities of
// streams beyond the count are not looked at.
bool SettingsInRange(const Vp6SettingsBlock& b) {
  if (b.streamCount < 1 || b.streamCount > kSettingsStreams) return false;
  if (b.partitions < 0 || b.partitions > kMaxPartitions) return false;
  if (b.AlignedWidth() > kMaxPictureSide || b.AlignedHeight() > kMaxPictureSide) return false;
  if (!IsIndex(b.bestAllowedQ)) return false;
  for (int s = 0; s < b.streamCount; ++s)
    if (b.targetBitRate[s] < 0 || !IsIndex(b.quality[s])) return false;
  return true;
}

// Fills out from a state record laid over the current settings. On a false return out may be
// partly filled and must not be applied.
bool ReadBinaryRecord(const std::uint8_t* record, std::size_t size, const Vp6SettingsBlock& current,
                      BinaryRecord& out) {
  if (record == nullptr || size < kStateHeaderSize + kStateBodySize) return false;
  const RecordReader word{record, size};
  out = BinaryRecord{};
  Vp6SettingsBlock& b = out.block;
  // Fields the record does not carry, such as the profile, keep their current values.
  b = current;
  out.width = word(kWidth);
  out.height = word(kHeight);
  // A negative height is a top-down picture of that height.
  if (out.width < 0 || out.width > kMaxPictureSide || out.height < -kMaxPictureSide || out.height > kMaxPictureSide)
    return false;
  // The block holds the aligned size as a positive height, while out.width and out.height keep the
  // record's own numbers and sign. The range test above comes first, so the negation cannot
  // overflow.
  b.frameSize = (static_cast<std::uint32_t>(AlignTo16(out.width)) << 16) |
                static_cast<std::uint32_t>(AlignTo16(out.height < 0 ? -out.height : out.height));
  b.streamCount = word(kStreams);
  b.partitions = word(kPartitions);
  // Checked before the loop, because the count indexes fixed arrays in both the block and the
  // result.
  if (b.streamCount < 1 || b.streamCount > kSettingsStreams) return false;
  for (int s = 0; s < b.streamCount; ++s) {
    b.targetBitRate[s] = word(kBitRates + 4 * s);
    b.quality[s] = word(kQualities + 4 * s);
    out.alphaTargetBitRate[s] = word(kAlphaBitRates + 4 * s);
    out.alphaQuality[s] = word(kAlphaQualities + 4 * s);
    // SettingsInRange sees only the colour block, so the alpha values have to be tested here.
    if (out.alphaTargetBitRate[s] < 0 || !IsIndex(out.alphaQuality[s])) return false;
  }
  b.frameRate = FrameRateOf(word(kRateNumerator), word(kRateDenominator));
  b.keyFrameFrequency = word(kKeyFrameFrequency);
  b.keyFrameDataTarget = word(kKeyFrameDataTarget);
  b.autoKeyFrameEnabled = word(kAutoKey);
  b.autoKeyFrameThreshold = word(kAutoThreshold);
  b.minimumDistanceToKeyFrame = word(kMinimumDistance);
  b.forceKeyFrameEvery = word(kForceEvery);
  b.noiseSensitivity = word(kNoise);
  b.allowDF = word(kAllowDF);
  b.allowSpatialResampling = word(kAllowResampling);
  b.hScale = word(kHScale);
  b.hRatio = word(kHRatio);
  b.vScale = word(kVScale);
  b.vRatio = word(kVRatio);
  b.scalingMode = word(kScalingMode);
  b.quickCompress = word(kQuickCompress);
  b.speed = word(kSpeed);
  b.fixedQ = word(kFixedQ);
  b.startingBufferLevel = word(kStartingBuffer);
  b.optimalBufferLevel = word(kOptimalBuffer);
  b.dropFramesWaterMark = word(kDropMark);
  b.resampleDownWaterMark = word(kResampleDownMark);
  b.resampleUpWaterMark = word(kResampleUpMark);
  b.outputFrameRate = word(kOutputFrameRate);
  b.errorResilientMode = word(kErrorResilient);
  b.bestAllowedQ = word(kBestAllowedQ);
  b.underShootPct = word(kUnderShoot);
  b.maxAllowedDatarate = word(kMaxDatarate);
  b.maximumBufferSize = word(kMaxBuffer);
  b.twoPassVBREnabled = word(kTwoPassEnabled);
  b.twoPassVBRBias = word(kTwoPassBias);
  b.twoPassVBRMaxSection = word(kTwoPassMax);
  b.twoPassVBRMinSection = word(kTwoPassMin);
  b.mode = word(kMode);
  b.endUsage = word(kEndUsage);
  b.sharpness = ClampSharpness(word(kSharpness));
  char path[kPathBytes];
  word.Path(kFirstPass, path);
  // An empty first-pass path means keep the current one. The second and third paths are replaced
  // even when empty.
  if (path[0] != '\0') std::memcpy(b.firstPassPath, path, kPathBytes);
  word.Path(kSecondPath, b.secondPath);
  word.Path(kThirdPath, b.thirdPath);
  b.deleteFirstPassFiles = word(kDeleteFiles);
  // The last word of the layout; a record that ends before offset 2064 keeps the current divisor.
  b.bufferUnitDivisor = word(kDivisor, current.bufferUnitDivisor);
  out.alphaAllowDF = word(kAlphaAllowDF);
  out.alphaNoiseSensitivity = word(kAlphaNoise);
  out.alphaAllowSpatialResampling = word(kAlphaAllowResampling);
  out.alphaSharpness = ClampSharpness(word(kAlphaSharpness));
  out.alphaBestAllowedQ = word(kAlphaBestAllowedQ);
  // The last test covers the whole block after all fields are in, including the qualities read in
  // the loop.
  return IsIndex(out.alphaBestAllowedQ) && SettingsInRange(b);
}

// The caller must supply kStateRecordSize bytes. Clearing them first leaves unused stream slots
// and anything not written below as zero; the alpha offsets are not filled in here.
void WriteStateRecord(const Vp6SettingsBlock& b, std::uint32_t fourcc, std::uint8_t* record) {
  std::memset(record, 0, kStateRecordSize);
  WriteWord(record, static_cast<std::int32_t>(fourcc));
  WriteWord(record + 4, 1);
  WriteWord(record + 8, kStateBodySize);
  // The aligned size is stored, so a picture's exact size and top-down sign do not survive a write
  // and a read.
  WriteWord(record + kWidth, b.AlignedWidth());
  WriteWord(record + kHeight, b.AlignedHeight());
  WriteWord(record + kStreams, b.streamCount);
  WriteWord(record + kPartitions, b.partitions);
  // The count is clamped for the loop only, so a bad value cannot index past the arrays.
  for (int s = 0; s < std::clamp(b.streamCount, 0, kSettingsStreams); ++s) {
    WriteWord(record + kBitRates + 4 * s, b.targetBitRate[s]);
    WriteWord(record + kQualities + 4 * s, b.quality[s]);
  }
  // The rate is already a whole number, so it is stored over 1 and FrameRateOf gives the same
  // number back.
  WriteWord(record + kRateNumerator, b.frameRate);
  WriteWord(record + kRateDenominator, 1);
  // Pairs an offset with a value, so a new plain word needs only one more entry. Flag stores any
  // non-zero switch as 1.
  const std::pair<std::size_t, int> fields[] = {
      {kKeyFrameFrequency, b.keyFrameFrequency}, {kKeyFrameDataTarget, b.keyFrameDataTarget},
      {kAutoKey, Flag(b.autoKeyFrameEnabled)}, {kAutoThreshold, b.autoKeyFrameThreshold},
      {kMinimumDistance, b.minimumDistanceToKeyFrame}, {kForceEvery, b.forceKeyFrameEvery},
      {kNoise, b.noiseSensitivity}, {kAllowDF, Flag(b.allowDF)}, {kAllowResampling, Flag(b.allowSpatialResampling)},
      {kHScale, b.hScale}, {kHRatio, b.hRatio}, {kVScale, b.vScale}, {kVRatio, b.vRatio},
      {kScalingMode, b.scalingMode}, {kQuickCompress, b.quickCompress}, {kSpeed, b.speed}, {kFixedQ, Flag(b.fixedQ)},
      {kStartingBuffer, b.startingBufferLevel}, {kOptimalBuffer, b.optimalBufferLevel},
      {kDropMark, b.dropFramesWaterMark}, {kResampleDownMark, b.resampleDownWaterMark},
      {kResampleUpMark, b.resampleUpWaterMark}, {kOutputFrameRate, b.outputFrameRate},
      {kErrorResilient, Flag(b.errorResilientMode)}, {kBestAllowedQ, b.bestAllowedQ},
      {kUnderShoot, b.underShootPct}, {kMaxDatarate, b.maxAllowedDatarate}, {kMaxBuffer, b.maximumBufferSize},
      {kTwoPassEnabled, b.twoPassVBREnabled}, {kTwoPassBias, b.twoPassVBRBias},
      {kTwoPassMax, b.twoPassVBRMaxSection}, {kTwoPassMin, b.twoPassVBRMinSection}, {kMode, b.mode},
      {kEndUsage, b.endUsage}, {kSharpness, b.sharpness}, {kDeleteFiles, b.deleteFirstPassFiles}};
  for (const auto& [offset, value] : fields) WriteWord(record + offset, value);
  // An empty path leaves the zeros in place, which ReadBinaryRecord takes as keep the current
  // path.
  if (b.firstPassPath[0] != '\0') std::memcpy(record + kFirstPass, b.firstPassPath, kPathBytes);
  std::memcpy(record + kSecondPath, b.secondPath, kPathBytes);
  std::memcpy(record + kThirdPath, b.thirdPath, kPathBytes);
}

namespace {

// Reads decimal integers separated by white space (the "%d" rule), refusing any that do not fit.
class NumberScanner {
 public:
  NumberScanner(const char* text, std::size_t length) : at_(text), end_(text + length) {}
  // Reads one number and moves past it only on success; on failure value is untouched. From " -12
  // 7" it gives -12, then 7, then false.
  bool Next(int& value) {
    while (at_ < end_ && std::isspace(static_cast<unsigned char>(*at_))) ++at_;
    const char* p = at_;
    bool negative = false;
    if (p < end_ && (*p == '+' || *p == '-')) negative = *p++ == '-';
    if (p == end_ || !std::isdigit(static_cast<unsigned char>(*p))) return false;
    long long v = 0;
    while (p < end_ && std::isdigit(static_cast<unsigned char>(*p))) {
      v = v * 10 + (*p++ - '0');
      // Stops before a long run of digits can overflow the accumulator. One above INT_MAX is let
      // through because -2147483648 needs that magnitude; the same digits without a minus sign are
      // refused after the sign is applied.
      if (v > static_cast<long long>(INT_MAX) + 1) return false;
    }
    v = negative ? -v : v;
    if (v > INT_MAX || v < INT_MIN) return false;
    value = static_cast<int>(v);
    at_ = p;
    return true;
  }

 private:
  const char* at_;
  const char* end_;
};

}  // namespace

// Parses and checks a text record without touching any settings. length receives the text's length
// without its terminator.
bool ReadTextRecord(const char* text, std::size_t size, std::uint32_t fourcc, TextRecord& out, std::size_t& length) {
  if (text == nullptr || size < kTextRecordMinimum) return false;
  length = strnlen(text, size);
  if (length == size) return false;  // not terminated inside the record
  out = TextRecord{};
  NumberScanner scanner(text, length);
  for (int& n : out.numbers)
    if (!scanner.Next(n)) return false;
  // The first number is the codec's code, so text saved for a different code is refused.
  if (static_cast<std::uint32_t>(out.numbers[0]) != fourcc) return false;
  out.hasAlpha = out.numbers[34] != 0;
  if (out.hasAlpha)
    for (int& n : out.alpha)
      if (!scanner.Next(n)) {
        // A missing or unreadable alpha number does not fail the record; it is taken as one
        // without alpha, and the numbers already read are ignored.
        out.hasAlpha = false;
        break;
      }
  const int* n = out.numbers;
  // These are the bit rate, the quality and the best allowed index, which ApplyTextNumbers knows
  // as 2, 3 and 24 because it counts from 1.
  if (n[1] < 0 || !IsIndex(n[2]) || !IsIndex(n[23])) return false;
  if (out.hasAlpha && (out.alpha[0] < 0 || !IsIndex(out.alpha[1]) || !IsIndex(out.alpha[6]))) return false;
  return true;
}

// Copies a record that ReadTextRecord accepted. Only the first stream's rate and quality are set,
// and the paths, frame size and stream count stay as they were. Numbers 1 and 35 are the code and
// the alpha switch, and number 20 is not used.
void ApplyTextNumbers(const TextRecord& text, Vp6SettingsBlock& b) {
  auto n = [&text](int number) { return text.numbers[number - 1]; };  // numbered from 1
  b.targetBitRate[0] = n(2);
  b.quality[0] = n(3);
  b.keyFrameDataTarget = n(4);
  b.allowDF = n(5);
  b.quickCompress = n(6);
  b.autoKeyFrameEnabled = n(7);
  b.autoKeyFrameThreshold = n(8);
  b.minimumDistanceToKeyFrame = n(9);
  b.forceKeyFrameEvery = n(10);
  b.noiseSensitivity = n(11);
  b.allowSpatialResampling = n(12);
  b.fixedQ = n(13);
  b.startingBufferLevel = n(14);
  b.optimalBufferLevel = n(15);
  b.dropFramesWaterMark = n(16);
  b.resampleDownWaterMark = n(17);
  b.resampleUpWaterMark = n(18);
  b.speed = n(19);
  b.frameRate = n(21);
  b.errorResilientMode = n(22);
  b.sharpness = ClampSharpness(n(23));
  b.bestAllowedQ = n(24);
  b.endUsage = n(25);
  b.underShootPct = n(26);
  b.maximumBufferSize = n(27);
  b.maxAllowedDatarate = n(28);
  b.mode = n(29);
  b.twoPassVBREnabled = n(30);
  b.twoPassVBRBias = n(31);
  b.twoPassVBRMaxSection = n(32);
  b.twoPassVBRMinSection = n(33);
  b.deleteFirstPassFiles = n(34);
}

// Meant for records with hasAlpha set, which is not checked here; without it the numbers were not
// validated.
void ApplyTextAlpha(const TextRecord& text, Vp6SettingsBlock& alpha) {
  alpha.targetBitRate[0] = text.alpha[0];
  alpha.quality[0] = text.alpha[1];
  alpha.allowDF = text.alpha[2];
  alpha.noiseSensitivity = text.alpha[3];
  alpha.allowSpatialResampling = text.alpha[4];
  alpha.sharpness = ClampSharpness(text.alpha[5]);
  alpha.bestAllowedQ = text.alpha[6];
}

// Makes the alpha settings follow the colour ones apart from the first-pass path. That path is
// saved before the whole-block assignment, since otherwise both encoders would name the same
// statistics file.
void CopyIntoAlphaBlock(const Vp6SettingsBlock& colour, Vp6SettingsBlock& alpha) {
  char path[kPathBytes];
  std::memcpy(path, alpha.firstPassPath, kPathBytes);
  alpha = colour;
  std::memcpy(alpha.firstPassPath, path, kPathBytes);
}

}  // namespace vp6
