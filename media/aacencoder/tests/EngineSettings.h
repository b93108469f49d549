#pragma once
// Configures the AAC encoder as the engine does for AAC: the seven parameters in order, with the
// bit-rate index last, then the commit. The first failing HRESULT, else S_OK.
#include "media/aacencoder/IAacEncoderParameters.h"

namespace lvtest {

inline HRESULT ConfigureAsTheEngine(IAacEncoderParameters* parameters, LONG bitrateIndex) {
  namespace P = AacEncoderParameter;
  const std::pair<GUID, LONG> values[] = {{P::kFirst, 0},
                                          {P::kSecond, 0},
                                          {P::kThird, 1},
                                          {P::kFourth, 0},
                                          {P::kSpectralBandReplication, 0},
                                          {P::kParametricStereo, 0},
                                          {P::kBitrateIndex, bitrateIndex}};
  for (const auto& [parameter, number] : values) {
    VARIANT value;
    value.vt = VT_I4;
    value.lVal = number;
    const HRESULT hr = parameters->SetParameter(&parameter, &value);
    if (FAILED(hr)) return hr;
  }
  return parameters->CommitParameters(nullptr);
}

}  // namespace lvtest
