#pragma once
// The crop filter's private interface: the four margins removed from every frame.
#include "platform/com/Unknown.h"
#include "platform/win32/Types.h"

namespace ryxds {

struct ICrop : public IUnknown {
  // left, top, right, bottom.
  virtual HRESULT GetCrop(RECT* margins) = 0;
  // E_UNEXPECTED while the output is connected; E_INVALIDARG for a negative margin.
  virtual HRESULT SetCrop(int left, int top, int right, int bottom) = 0;

 protected:
  ~ICrop() = default;
};

}  // namespace ryxds

LV_DECLARE_UUID(ryxds::ICrop, "{7086804C-C344-11DA-97A9-00508DEF94A4}");
inline constexpr IID IID_ICrop = uuidof<ryxds::ICrop>();
