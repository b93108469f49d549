#pragma once
// The deinterlace filter's private interface: a mode setting that is kept and persisted; the
// filtering does not depend on it.
#include "platform/com/Unknown.h"

namespace ryxds {

struct IDeinterlace : public IUnknown {
  virtual HRESULT GetDeinterlaceMode(int* mode) = 0;
  // E_UNEXPECTED while the output is connected.
  virtual HRESULT SetDeinterlaceMode(int mode) = 0;

 protected:
  ~IDeinterlace() = default;
};

}  // namespace ryxds

LV_DECLARE_UUID(ryxds::IDeinterlace, "{968AA342-DF8A-11DA-97C2-00508DEF94A4}");
inline constexpr IID IID_IDeinterlace = uuidof<ryxds::IDeinterlace>();
