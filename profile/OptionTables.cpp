/*
 * Defines the constant tables behind the encoder's choices and the linear searches that turn an
 * index, name, level or sample rate into an entry. The H.264 tables are parallel: one position
 * means the same level in the names, values, limits and bit rates, and callers carry a position
 * from one to another. The bit-rate tables are filled by a function during static initialisation,
 * so initialisers of globals in other sources must not rely on their contents. Lookups that return
 * a pointer or a span refer to data that lives as long as the program.
 */
#include "profile/OptionTables.h"

#include <algorithm>

#include "media/framework/TextFunctions.h"

const std::array<const char16_t*, 10> KeyframeFrequencyNames = {
    u"1 Second",  u"2 Seconds", u"3 Seconds", u"4 Seconds", u"5 Seconds",
    u"6 Seconds", u"7 Seconds", u"8 Seconds", u"9 Seconds", u"10 Seconds"};
const std::array<const char16_t*, 10> KeyframeFrequencyDisplayNames = {
    u"1 second",  u"2 seconds", u"3 seconds", u"4 seconds", u"5 seconds",
    u"6 seconds", u"7 seconds", u"8 seconds", u"9 seconds", u"10 seconds"};
const std::array<const char16_t*, 5> Vp6QualityNames = {
    u"Best Quality - Lower Framerate", u"Great Quality - Avg Framerate", u"Good Quality - Good Framerate",
    u"Avg Quality - Great Framerate", u"Lower Quality - Best Framerate"};
const std::array<const char16_t*, 5> Vp6NoiseReductionNames = {u"None", u"Slight", u"Low", u"Average", u"Extreme"};
const std::array<const char16_t*, 5> Vp6DatarateWindowNames = {u"Tiny", u"Small", u"Medium", u"Large", u"Huge"};
const std::array<const char16_t*, 4> Vp6CpuUsageNames = {u"Very Low", u"Low", u"Average", u"Dedicated"};
const std::array<const char16_t*, 2> H264ProfileNames = {u"Baseline", u"Main"};
const std::array<const char16_t*, 3> TimecodeRowNames = {u"Bottom", u"Middle", u"Top"};
const std::array<const char16_t*, 3> TimecodeColumnNames = {u"Left", u"Center", u"Right"};
const std::array<const char16_t*, 10> TimecodeLineNumberNames = {u"11", u"12", u"13", u"14", u"15",
                                                                 u"16", u"17", u"18", u"19", u"20"};
const std::array<const char16_t*, 30> TimecodeFrameIntervalNames = {
    u"1",  u"2",  u"3",  u"4",  u"5",  u"6",  u"7",  u"8",  u"9",  u"10", u"11", u"12", u"13", u"14", u"15",
    u"16", u"17", u"18", u"19", u"20", u"21", u"22", u"23", u"24", u"25", u"26", u"27", u"28", u"29", u"30"};

// Returns a copy of the text, so the caller owns it. For a table of five names, 4 is the last
// valid index; 5 and -1 both give the empty text.
std::u16string NameAt(NameTable table, int index) {
  return index >= 0 && std::size_t(index) < table.size() ? table[std::size_t(index)] : std::u16string();
}

// Positions belong to one table: "average" is 3 in Vp6NoiseReductionNames but 2 in
// Vp6CpuUsageNames, so an index must go back to NameAt with the table it came from.
int IndexOfName(NameTable table, const std::u16string& name) {
  for (std::size_t i = 0; i < table.size(); ++i)
    if (StringEqualsNoCase(name, table[i])) return int(i);
  return -1;
}

// A new level needs an entry at the same position in all the H.264 tables and a larger
// kH264LevelCount. An initialiser that is too short still compiles and leaves null names or zero
// limits at the end.
const std::array<const char16_t*, kH264LevelCount> H264LevelNames = {
    u"1.0", u"1b", u"1.1", u"1.2", u"1.3", u"2.0", u"2.1", u"2.2",
    u"3.0", u"3.1", u"3.2", u"4.0", u"4.1", u"4.2", u"5.0", u"5.1"};
// The order is by level, not by number: 1.6 stands between 1.0 and 1.1. Comparing two values with
// < therefore does not tell which level is lower; compare positions instead.
const std::array<float, kH264LevelCount> H264LevelValues = {1.0f, 1.6f, 1.1f, 1.2f, 1.3f, 2.0f, 2.1f, 2.2f,
                                                            3.0f, 3.1f, 3.2f, 4.0f, 4.1f, 4.2f, 5.0f, 5.1f};
// Neither limit falls from one row to the next. FindNearestH264Level depends on this: once a row
// admits the frame size and rate, it takes the later rows to admit them too.
const std::array<H264LevelLimits, kH264LevelCount> H264LevelLimitsTable = {{
    {1.0f, 99, 1485},      {1.6f, 99, 1485},      {1.1f, 396, 3000},     {1.2f, 396, 6000},
    {1.3f, 396, 11880},    {2.0f, 396, 11880},    {2.1f, 792, 19800},    {2.2f, 1620, 20250},
    {3.0f, 1620, 40500},   {3.1f, 3600, 108000},  {3.2f, 5120, 216000},  {4.0f, 8192, 245760},
    {4.1f, 8192, 245760},  {4.2f, 8704, 522240},  {5.0f, 22080, 589824}, {5.1f, 36864, 983040},
}};

namespace {

H264BitrateTable MakeBitrateTable() {
  const int maxBitrates[kH264LevelCount] = {64,    128,   192,   384,   768,   2000,  4000,   4000,
                                            10000, 14000, 20000, 20000, 50000, 50000, 135000, 240000};
  H264BitrateTable table;
  for (int i = 0; i < kH264LevelCount; ++i) {
    const std::string text = std::to_string(maxBitrates[i]);
    // Widening the text char by char works because std::to_string yields only ASCII digits here.
    // Position 9 becomes {3.1, 14000, "14000"}.
    table[std::size_t(i)] = {H264LevelValues[std::size_t(i)], maxBitrates[i], std::u16string(text.begin(), text.end())};
  }
  return table;
}

}  // namespace

const H264BitrateTable H264BaselineBitrates = MakeBitrateTable();
// Filled with the same numbers as the Baseline table but a separate object, so keys 1 and 2
// currently lead to the same level.
const H264BitrateTable H264MainBitrates = MakeBitrateTable();
// Holds only addresses, so these rows are valid whether or not the two tables have been filled
// yet.
const std::array<H264ProfileBitrateTable, 2> H264ProfileBitrateTables = {{{1, &H264BaselineBitrates},
                                                                          {2, &H264MainBitrates}}};

const H264BitrateTable* FindH264BitrateTable(int key) {
  for (const auto& entry : H264ProfileBitrateTables)
    if (entry.key == key) return entry.table;
  return nullptr;
}

std::u16string H264LevelName(float level) {
  // The float comparison is exact, which suits values taken from H264LevelValues; a value reached
  // by arithmetic may miss. The 0 that FindNearestH264Level returns for "no level" gives the empty
  // name.
  for (int i = 0; i < kH264LevelCount; ++i)
    if (H264LevelValues[std::size_t(i)] == level) return H264LevelNames[std::size_t(i)];
  return std::u16string();
}

float H264LevelValue(const std::u16string& name) {
  // "1B" is found at position 1 and gives 1.6. The -1.0 for an unknown name differs from the 0 of
  // a failed level search.
  const int index = IndexOfName(H264LevelNames, name);
  return index < 0 ? -1.0f : H264LevelValues[std::size_t(index)];
}

const std::array<VideoBitratePreset, 14> VideoBitratePresets = {{
    {50, u"50"},     {100, u"100"},   {200, u"200"},   {350, u"350"},   {500, u"500"},
    {650, u"650"},   {800, u"800"},   {950, u"950"},   {1000, u"1000"}, {1200, u"1200"},
    {1500, u"1500"}, {1800, u"1800"}, {2000, u"2000"}, {2500, u"2500"},
}};

namespace {

// The bit-rate tables below hold spans over these arrays rather than copies, so the arrays need
// static storage. Each array runs from largest to smallest.
constexpr int kMp3Mono44100[] = {224, 192, 160, 128, 112, 96, 80, 64, 56};
constexpr int kMp3Mono22050[] = {48, 40, 32};
constexpr int kMp3Mono11025[] = {20, 18};
constexpr int kMp3Stereo44100[] = {224, 192, 160, 128, 112, 96};
constexpr int kMp3Stereo22050[] = {80, 64, 56, 48, 40};
constexpr int kMp3Stereo11025[] = {32, 24, 20};
constexpr int kNelly44100[] = {88};
constexpr int kNelly22050[] = {44};
constexpr int kNelly11025[] = {22};
constexpr int kNelly8000[] = {16};
constexpr int kNelly5512[] = {11};
constexpr int kHeAacMono48000[] = {64, 56, 48, 40, 32, 28, 24, 20, 16};
constexpr int kHeAacMono32000[] = {56, 48, 40, 32, 28, 24, 20, 16};
constexpr int kHeAacMono22050[] = {48, 40, 32, 28, 24, 20, 16, 14, 12, 10};
constexpr int kHeAacStereo48000[] = {96, 80, 64, 56, 48, 40, 32};
constexpr int kHeAacStereo32000[] = {80, 64, 56, 48, 40, 32, 24};
constexpr int kHeAacStereo22050[] = {64, 56, 48, 40, 32, 28, 24, 20, 16};

}  // namespace

const std::array<AudioBitrateList, 3> Mp3MonoBitrates = {{{44100, kMp3Mono44100}, {22050, kMp3Mono22050},
                                                          {11025, kMp3Mono11025}}};
const std::array<AudioBitrateList, 3> Mp3StereoBitrates = {{{44100, kMp3Stereo44100}, {22050, kMp3Stereo22050},
                                                            {11025, kMp3Stereo11025}}};
const std::array<AudioBitrateList, 5> NellymoserBitrates = {
    {{44100, kNelly44100}, {22050, kNelly22050}, {11025, kNelly11025}, {8000, kNelly8000}, {5512, kNelly5512}}};
// 48000 and 44100 Hz share one array, so an edit to it changes both rates.
const std::array<AudioBitrateList, 4> HeAacMonoBitrates = {
    {{48000, kHeAacMono48000}, {44100, kHeAacMono48000}, {32000, kHeAacMono32000}, {22050, kHeAacMono22050}}};
const std::array<AudioBitrateList, 4> HeAacStereoBitrates = {
    {{48000, kHeAacStereo48000}, {44100, kHeAacStereo48000}, {32000, kHeAacStereo32000}, {22050, kHeAacStereo22050}}};
// Copies the rows but not the lists: the spans still point at the mono arrays. It must stay below
// HeAacMonoBitrates, which has to be initialised first.
const std::array<AudioBitrateList, 4> HeAacParametricStereoBitrates = HeAacMonoBitrates;
const std::array<int, 18> AacBitrates = {320, 256, 224, 192, 160, 128, 112, 96, 80,
                                         64,  56,  48,  40,  32,  28,  24,  20, 16};

std::span<const int> FindAudioBitrates(AudioBitrateTable table, int sampleRate) {
  // Sample rates match exactly, with no rounding to a neighbour: 22050 in Mp3StereoBitrates gives
  // 80 to 40, while 24000 gives an empty span.
  const auto found = std::find_if(table.begin(), table.end(),
                                  [&](const AudioBitrateList& list) { return list.sampleRate == sampleRate; });
  return found == table.end() ? std::span<const int>() : found->bitrates;
}
