/*
 * Joins the shared conversion filter and one private COM interface in a single class by forwarding
 * each interface call to the matching Yuv12Filter method.
 */
#pragma once
// A planar 4:2:0 conversion filter with its private interface: the interface's operations are
// the shared filter's.
#include "media/filters/IYUV12.h"
#include "media/filters/Yuv12Filter.h"

namespace ryxds {

template <class Interface>
class Yuv12FilterOf : public Yuv12Filter, public Interface {
 public:
  LV_DELEGATING_UNKNOWN

  HRESULT get_InputSubtype(GUID* subtype) override { return InputSubtype(subtype); }
  HRESULT get_OutputMediaTypes(std::vector<ryxcommon::DS::MediaType>* types) override {
    return OutputMediaTypes(types);
  }
  HRESULT get_OutputSubtype(GUID* subtype) override { return OutputSubtype(subtype); }
  HRESULT set_OutputSubtype(GUID subtype) override { return SetOutputSubtype(subtype); }

 protected:
  using Yuv12Filter::Yuv12Filter;

  // The private interface is answered here by its own base pointer; other ids go down the chain of
  // base classes.
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == uuidof<Interface>()) return GetInterface(static_cast<Interface*>(this), ppv);
    return Yuv12Filter::NonDelegatingQueryInterface(riid, ppv);
  }
};

}  // namespace ryxds
