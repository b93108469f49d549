#pragma once
// The decoder's output step for a picture coded at a reduced size: scaled up into the display
// frame by the fixed-ratio kernels, or copied into its middle unscaled.
//
// The ratios are the frame header's: each direction is enlarged by scale / ratio, selected by the
// key 30 x ratio / scale: 15 (2/1), 18 (5/3), 20 (3/2), 24 (5/4), 30 (1/1). With any other key in
// either direction nothing is written. A plane of n samples scales to
// (n x outputs + inputs - 1) / inputs of the kernel's groups; chroma planes are half the luma
// sizes, rounded up, in the picture and in the display frame alike.
//
// The picture sits at the centring offsets ((display - picture) / 2; the luma offsets halved for
// chroma). Every write stays inside the display frame's width x height: in a direction where the
// picture is larger than the display its offset is 0 and it is clipped at the right or bottom,
// which keeps the picture's top-left (where the encoder put its content) at the display's.
// Right of and below a scaled picture the samples up to the next multiple of 8 of its width and
// height (of 3 rows for key 20, whose bands are three rows) are set to 0, as far as the display
// frame reaches; the rest of the display frame keeps what it held.

#include <cstdint>

#include "codecs/vp6/PictureResampler.h"

namespace vp6 {

struct DisplayRatios {
  int hScale = 1;
  int hRatio = 1;
  int vScale = 1;
  int vRatio = 1;
};

struct DisplayFrame {
  std::uint8_t* planes[3] = {};
  int strides[3] = {};
  int width = 0;
  int height = 0;
};

// Modes of the decoder options.
inline constexpr int kDisplayCopyCentred = 2;

enum class DisplayResult { Untouched, Scaled, CopiedCentred };

// Mode below 0: nothing; 0 or 1: scale; 2: copy centred; any other mode, an unknown key, an empty
// picture or display, or a stride below its plane's width: nothing.
DisplayResult ShowInDisplayFrame(const PlanarSource& decoded, const DisplayRatios& ratios, const DisplayFrame& display,
                                 int mode);

}  // namespace vp6
