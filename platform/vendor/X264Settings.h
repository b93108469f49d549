#pragma once
// The settings record in x264's terms: the presets, the check, and the parameters an instance
// opens with.

#include <cstdint>

#include <x264.h>

namespace kestavc {

void LoadX264Preset(std::uint8_t* record, int preset);
// 0 accepted as it is, 4 accepted after adjusting fields of our own, 1 refused.
int CheckX264Settings(std::uint8_t* record);
// False when the record cannot drive x264.
bool MakeX264Param(const std::uint8_t* record, x264_param_t* param);

// The most B-frames and encoder threads an instance uses: x264's frame delay stays below the
// program's ring of 10 picture slots.
inline constexpr int kMaxBFrames = 2;
inline constexpr int kMaxThreads = 2;
inline constexpr int kLookahead = 3;

}  // namespace kestavc
