#pragma once
// The settings of the audio gap filler.
#include "media/framework/FunctorImpl.h"
#include "platform/com/Unknown.h"

namespace AudioFiller {

struct IAudioFiller : public IUnknown {
  // Seconds; a value above 0 becomes the threshold (S_OK), any other is ignored (S_FALSE).
  virtual HRESULT SetFillThreshold(double seconds) = 0;
  // Called with true on the first audio sample after each start; held without a reference.
  virtual HRESULT SetStartCallback(quenmark::functor::FunctorImpl* callback) = 0;

 protected:
  ~IAudioFiller() = default;
};

}  // namespace AudioFiller

LV_DECLARE_UUID(AudioFiller::IAudioFiller, "{45BFF5C8-101E-4BF6-B753-27A9AA9D7F7F}");
inline constexpr IID IID_IAudioFiller = uuidof<AudioFiller::IAudioFiller>();
