#pragma once
// The VP6 decoder behind the codec-interface registry ("VP60", "VP61", "VP62"): its own decoder
// core, or the encoder's frame states handed over by control 4 (the preview draws the encoder's
// reconstruction), converted into the caller's picture by the colour converter of the chosen
// output format.

#include <cstdint>

#include "codecs/vp6/DecoderOutput.h"
#include "codecs/vp6/DecoderRegistry.h"
#include "media/filters/ConversionFrame.h"

namespace vp6 {

struct Vp6Contexts;

inline constexpr int kDecoderCorrupt = -9;
inline constexpr int kDecoderBadParameter = -6;
inline constexpr int kDecoderBadFormat = -7;
inline constexpr int kDecoderInitFailed = -11;
// Control 4 hands the decoder an instance's encoder contexts (a Vp6Contexts pointer).
inline constexpr int kControlEncoderState = 4;

struct Vp6DecoderState {
  DecoderState* core = nullptr;  // own, or null while drawing the encoder's frames
  const Vp6Contexts* encoder = nullptr;
  bool frameDecoded = false;
  int option = 0;  // the post-processing level given as option value
  ryxds::OutputConverter converter = nullptr;
  std::int32_t outputFormat = 0;
  BorderedFrame scaled;  // display frame of an encoder stream coded smaller
  std::uint32_t conversionTimeAverage = 0;
  bool conversionTimed = false;
};

// The output formats in order of preference that have a registered converter.
int Vp6OutputFormats(const StreamDescription* description, std::uint32_t* buffer, std::uint32_t* size);
// Registers "VP60", "VP61" and "VP62" (undoing them on a failure), then the decoder's routines.
int RegisterVp6Decoders();
void UnregisterVp6Decoders();

}  // namespace vp6
