#pragma once
// The presets file ("presets.xml" beside the programs, root "lumivex_preset"): ready-made video
// and audio settings that the Encoding Options panel offers.
#include <cstdio>
#include <string>
#include <vector>

#include "profile/H264AdvancedSettings.h"
#include "profile/VP6AdvancedSettings.h"

// One output stream of a preset.
struct PresetStream {
  std::u16string bitrate;
  std::u16string width;
  std::u16string height;
};

// One preset as read; empty texts are values the preset does not set.
struct EncodingPreset {
  std::u16string name;
  std::u16string description;
  std::u16string videoFormat;
  std::u16string frameSize;  // "%dx%d" of size's width and height; empty without size
  std::u16string frameRate;
  std::vector<PresetStream> streams;
  VP6AdvancedSettings vp6Advanced;
  H264AdvancedSettings h264Advanced;
  std::u16string audioSampleRate;
  std::u16string audioChannels;
  std::u16string audioFormat;
  std::u16string audioDataRate;
};

// Appends one preset per "preset" element of the open file (read from where it stands; neither
// opened nor closed here). -1 and nothing added when the root is not "lumivex_preset"; a parse
// error is not looked at: what was read before it counts.
int LoadPresets(std::vector<EncodingPreset>& presets, std::FILE* file);
