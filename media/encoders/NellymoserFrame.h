#pragma once

#include <cstdint>

#include "media/encoders/NellymoserBitStream.h"

namespace nellymoser {

// The source of the random signs of zero-bit coefficients: uniform over 0..32767, one per
// decoder so that decoders on different threads share no state.
class SignSource {
 public:
  int Next() {
    m_state = m_state * 1103515245u + 12345u;
    return int((m_state >> 16) & 0x7FFF);
  }

 private:
  uint32_t m_state = 1;
};

// One frame of 256 samples into a packet at the stream's position; history[64] holds the
// folded last 128 samples of the previous frame.
void EncodeFrame(const int16_t pcm[256], float history[64], NellymoserBitStream& stream);

// One packet at the stream's position into 256 samples; overlap[64] holds the previous half.
void DecodeFrame(NellymoserBitStream& stream, float overlap[64], SignSource& signs, int16_t pcm[256]);

// The index of the n-bit dequantisation group's entry nearest to e; an exact midpoint takes the
// lower entry.
int QuantiseCoefficient(float e, int n);

// The band exponents coded into a packet's header for the given targets (1024 times the
// base-2 logarithm of each band's mean energy), with the table indices written.
void CodeExponents(const int32_t target[23], int32_t coded[23], int indices[23]);

}  // namespace nellymoser
