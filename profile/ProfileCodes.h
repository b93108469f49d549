#pragma once
// The codes the profile record holds for its choices from fixed lists. The panel's audio format
// index and channel mode use the same numbers.

constexpr int kVideoFormatVP6 = 1;
constexpr int kVideoFormatH264 = 2;
constexpr int kVideoFormatUnknown = 3;

constexpr int kAudioFormatMp3 = 1;
constexpr int kAudioFormatNellyMoser = 2;
constexpr int kAudioFormatAac = 3;
constexpr int kAudioFormatHeAac = 4;
constexpr int kAudioFormatUnknown = 5;

constexpr int kChannelsMono = 1;
constexpr int kChannelsStereo = 2;
constexpr int kChannelsParametricStereo = 3;
constexpr int kChannelsUnknown = 4;
