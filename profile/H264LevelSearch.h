#pragma once
// The search for the lowest H.264 level that admits a frame size, a macroblock rate and a bit
// rate, shared by the engine's encoder configuration and the validator.

// 16x16 macroblocks of a frame, each dimension rounded up; kept within the int range.
int GetMacroblockCount(int width, int height);

// The lowest level (a value of H264LevelValues) whose frame size and macroblock rate admit the
// stream and, from that level on, whose bit rate admits bitrate (kbit/s). 0 when none does, when
// bitrate is not above 0, or when the profile key (profile index + 1) has no bit-rate table.
float FindNearestH264Level(int profileKey, int frameMacroblocks, int macroblocksPerSecond, int bitrate);
