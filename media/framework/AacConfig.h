#pragma once
// The AAC AudioSpecificConfig (ISO/IEC 14496-3), as carried in an FLV AAC sequence header.
#include <cstdint>

// The sampling-frequency index of the nominal range that holds `rate` (0: 96 kHz ... 11: 8 kHz).
int AacSampleRateIndex(int rate);

// Writes the config into buffer (zeroed first) and returns its length: 2 bytes, or 5 with
// explicit backward-compatible SBR signalling (only for core rates of 16 kHz and up). Returns 0
// for a null or too small (4 bytes or less) buffer, an object type of 32 or more, a rate or
// channel count of 0 or less, or more than 14 channels. Parametric stereo signals one channel.
int MakeAacAudioSpecificConfig(std::uint8_t* buffer, int size, int objectType, int sampleRate, int channels,
                               bool explicitSbr, bool parametricStereo);
