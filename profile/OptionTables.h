#pragma once
// The encoder's fixed option tables: the names of the advanced settings, the H.264 levels with
// their limits, the video bit-rate presets, the timecode positions and the audio bit-rate lists.
// An index is a position in the table's order, counted from 0; names are looked up ignoring case.
#include <array>
#include <span>
#include <string>

using NameTable = std::span<const char16_t* const>;

extern const std::array<const char16_t*, 10> KeyframeFrequencyNames;
// The same positions as the advanced settings dialogs show them ("1 second" and on).
extern const std::array<const char16_t*, 10> KeyframeFrequencyDisplayNames;
extern const std::array<const char16_t*, 5> Vp6QualityNames;
extern const std::array<const char16_t*, 5> Vp6NoiseReductionNames;
extern const std::array<const char16_t*, 5> Vp6DatarateWindowNames;
extern const std::array<const char16_t*, 4> Vp6CpuUsageNames;
extern const std::array<const char16_t*, 2> H264ProfileNames;
extern const std::array<const char16_t*, 3> TimecodeRowNames;
extern const std::array<const char16_t*, 3> TimecodeColumnNames;
// The timecode dialog's lists: the vertical line numbers of VITC (11 to 20) and the frame
// intervals (1 to 30).
extern const std::array<const char16_t*, 10> TimecodeLineNumberNames;
extern const std::array<const char16_t*, 30> TimecodeFrameIntervalNames;

// The name at index; an empty text for an index outside the table.
std::u16string NameAt(NameTable table, int index);
// The first index whose name equals name ignoring case, or -1.
int IndexOfName(NameTable table, const std::u16string& name);

// One row of the H.264 level limits (Table A-1 of H.264): frame size and rate in macroblocks.
struct H264LevelLimits {
  float level;
  int maxFrameSize;
  int maxMacroblocksPerSecond;
};

// One row of an H.264 level bit-rate table: the maximum in kbit/s, also as its text.
struct H264LevelBitrate {
  float level;
  int maxBitrate;
  std::u16string text;
};

constexpr int kH264LevelCount = 16;
using H264BitrateTable = std::array<H264LevelBitrate, kH264LevelCount>;

extern const std::array<const char16_t*, kH264LevelCount> H264LevelNames;
// Level 1b is held as 1.6.
extern const std::array<float, kH264LevelCount> H264LevelValues;
extern const std::array<H264LevelLimits, kH264LevelCount> H264LevelLimitsTable;
extern const H264BitrateTable H264BaselineBitrates;
extern const H264BitrateTable H264MainBitrates;

// Profile key (the H.264 profile index + 1) to its bit-rate table.
struct H264ProfileBitrateTable {
  int key;
  const H264BitrateTable* table;
};
extern const std::array<H264ProfileBitrateTable, 2> H264ProfileBitrateTables;
// Null for a key without a table.
const H264BitrateTable* FindH264BitrateTable(int key);

// The level name whose value equals level exactly (empty when none), and the value of a name
// (-1.0 when none matches).
std::u16string H264LevelName(float level);
float H264LevelValue(const std::u16string& name);

struct VideoBitratePreset {
  int kbps;
  const char16_t* text;
};
extern const std::array<VideoBitratePreset, 14> VideoBitratePresets;

// An audio bit-rate table: per sample rate (Hz) a list of bit rates in kbit/s, largest first.
struct AudioBitrateList {
  int sampleRate;
  std::span<const int> bitrates;
};
using AudioBitrateTable = std::span<const AudioBitrateList>;

extern const std::array<AudioBitrateList, 3> Mp3MonoBitrates;
extern const std::array<AudioBitrateList, 3> Mp3StereoBitrates;
extern const std::array<AudioBitrateList, 5> NellymoserBitrates;
extern const std::array<AudioBitrateList, 4> HeAacMonoBitrates;
extern const std::array<AudioBitrateList, 4> HeAacStereoBitrates;
extern const std::array<AudioBitrateList, 4> HeAacParametricStereoBitrates;
// AAC has one list; a sample rate admits the rates no higher than its 16-bit PCM rate.
extern const std::array<int, 18> AacBitrates;

// The list of the table whose key equals sampleRate; empty when it is not a key.
std::span<const int> FindAudioBitrates(AudioBitrateTable table, int sampleRate);

// The server URL a session gets when none is set: the local machine's "live" application.
inline constexpr char16_t DefaultServerUrl[] = u"rtmp://localhost/live";
