#pragma once
// The private interface of the audio resampler. The engine fixes the output format through the
// output pin's IAMStreamConfig instead and uses neither call.
#include "media/framework/FunctorImpl.h"
#include "platform/com/Unknown.h"

namespace RyxReTrans {

struct IRetrans : public IUnknown {
  // A value above 0 is stored (S_OK); any other is ignored (S_FALSE).
  virtual HRESULT SetParameter(double value) = 0;
  // Called with true on the first sample after each start; held without a reference.
  virtual HRESULT SetFirstSampleSink(quenmark::functor::FunctorImpl* sink) = 0;

 protected:
  ~IRetrans() = default;
};

}  // namespace RyxReTrans

LV_DECLARE_UUID(RyxReTrans::IRetrans, "{BC7BB02D-26F7-4E41-9959-C4899D0C3401}");
inline constexpr IID IID_IRetrans = uuidof<RyxReTrans::IRetrans>();
