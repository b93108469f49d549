#pragma once
// The DV Video Decoder's private interface: the resolution it decodes DV frames to.
#include "platform/com/Unknown.h"

// put_IPDisplay values: full, half, quarter and DC-only (one pixel per 8x8 block) resolution.
constexpr int DVRESOLUTION_FULL = 1000;
constexpr int DVRESOLUTION_HALF = 1001;
constexpr int DVRESOLUTION_QUARTER = 1002;
constexpr int DVRESOLUTION_DC = 1003;

struct IIPDVDec : public IUnknown {
  virtual HRESULT get_IPDisplay(int* displayPix) = 0;
  virtual HRESULT put_IPDisplay(int displayPix) = 0;

 protected:
  ~IIPDVDec() = default;
};

LV_DECLARE_UUID(IIPDVDec, "{B8E8BD60-0BFE-11D0-AF91-00AA00B67A42}");
inline constexpr IID IID_IIPDVDec = uuidof<IIPDVDec>();
