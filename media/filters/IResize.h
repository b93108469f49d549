#pragma once
// The resize filter's private interface: the number of output streams and the size of each.
#include "platform/com/Unknown.h"
#include "platform/win32/Types.h"

namespace ryxds {

struct IResize : public IUnknown {
  // 0..10, else E_INVALIDARG. Takes effect at the next start from Stopped.
  virtual HRESULT set_OutputStreams(int count) = 0;
  // The input connection's size; 0 and 0 while the input is unconnected.
  virtual HRESULT get_InputSize(int* width, int* height) = 0;
  // Entry `index` (0..9) of the size list; a width or height of 0 stands for the input size.
  virtual HRESULT get_size(int index, SIZE* size) = 0;
  // The first `count` (1..10) entries of the size list; the first entry is the size the output
  // pin offers. E_UNEXPECTED while the output is connected.
  virtual HRESULT set_size(int count, const SIZE* sizes) = 0;
  // A byte kept and persisted for the caller; it changes no processing.
  virtual HRESULT get_UserFlag(BYTE* flag) = 0;
  virtual HRESULT set_UserFlag(BYTE flag) = 0;

 protected:
  ~IResize() = default;
};

}  // namespace ryxds

LV_DECLARE_UUID(ryxds::IResize, "{52215116-CE27-11DA-97B3-00508DEF94A4}");
inline constexpr IID IID_IResize = uuidof<ryxds::IResize>();
