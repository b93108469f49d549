#pragma once
// The AAC encoder's bit rates in kbit/s, by index: what the encoder's bit-rate parameter selects.
#include <array>

inline constexpr std::array<int, 28> kAacBitratesKbps = {6,  7,  8,  10, 12,  14,  16,  20,  24,  28,
                                                         32, 40, 48, 56, 64,  80,  96,  112, 128, 160,
                                                         192, 224, 256, 320, 384, 448, 512, 1024};
