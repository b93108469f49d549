#pragma once

#include "media/encoders/NellymoserTables.h"

namespace nellymoser {

// Field widths of the 124 coded coefficients from their band exponents, in the fixed-point
// steps encoder and decoder share so that both derive the same widths. Returns the bits of the
// 198-bit budget left unused.
int nciAllocateBits(const float exponent[kCodedCoefficients], int bits[kCodedCoefficients]);

}  // namespace nellymoser
