#pragma once
// What an audio format offers: its sample rates, and the bit rates a format, channel layout and
// sample rate allow. The validator and the Encoding Options panel both ask here.
#include <span>
#include <vector>

// Sample rates in Hz, in list order, of an audio format code (kAudioFormat...); empty for an
// unknown format.
std::span<const int> AudioSampleRates(int audioFormat);

// Bit rates in kbit/s, in list order, for a format code, a channel code (kChannels...) and a
// sample rate; empty for a combination the tables do not hold (AAC with parametric stereo too).
std::vector<int> AllowedAudioBitrates(int audioFormat, int channels, int sampleRate);
