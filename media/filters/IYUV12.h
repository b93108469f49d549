#pragma once
// The private interfaces of the two planar 4:2:0 conversion filters: the YV12 filter's IYUV12 and
// the conversion filter's IYUV12Conversion have the same four operations, on the filter's
// output-subtype setting and its output pin's offered types.
#include <vector>

#include "media/framework/MediaType.h"
#include "platform/com/Unknown.h"

namespace ryxds {

struct IYUV12Operations : public IUnknown {
  // The input connection's subtype; GUID_NULL while the input is unconnected.
  virtual HRESULT get_InputSubtype(GUID* subtype) = 0;
  // Replaces the list with a copy of the output pin's offered types.
  virtual HRESULT get_OutputMediaTypes(std::vector<ryxcommon::DS::MediaType>* types) = 0;
  virtual HRESULT get_OutputSubtype(GUID* subtype) = 0;
  // E_UNEXPECTED while the output is connected.
  virtual HRESULT set_OutputSubtype(GUID subtype) = 0;

 protected:
  ~IYUV12Operations() = default;
};

struct IYUV12 : public IYUV12Operations {
 protected:
  ~IYUV12() = default;
};

struct IYUV12Conversion : public IYUV12Operations {
 protected:
  ~IYUV12Conversion() = default;
};

}  // namespace ryxds

LV_DECLARE_UUID(ryxds::IYUV12, "{F2D86B58-C675-11DA-97AD-00508DEF94A4}");
LV_DECLARE_UUID(ryxds::IYUV12Conversion, "{071AA726-EC04-11DA-97D6-00508DEF94A4}");
inline constexpr IID IID_IYUV12 = uuidof<ryxds::IYUV12>();
inline constexpr IID IID_IYUV12Conversion = uuidof<ryxds::IYUV12Conversion>();
