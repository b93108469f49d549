#pragma once

namespace nellymoser {

// The type-IV cosine transform of 128 values, out[k] = scale * sum in[n] cos(pi/128 (n+0.5)(k+0.5)),
// computed through a 64-point complex FFT with pre- and post-rotation. in and out may alias.
void DctIV(const float in[128], float out[128], float scale);

// The forward MDCT of a 256-sample window (sine window, scale 1/8), taking the window's first
// half already windowed and folded into 64 values (a[m] w[m] - a[127-m] w[127-m]). Returns the
// fold of the second half, which becomes the next window's first half.
void ForwardMdct(const float foldedFirst[64], const float second[128], float out[128], float foldedSecond[64]);

// The inverse transform of one half: 128 output values from 128 coefficients, overlapped with
// the previous half, whose second part is kept in overlap[64] and replaced.
void InverseMdct(const float coefficients[128], float overlap[64], float out[128]);

}  // namespace nellymoser
