#include "platform/com/Variant.h"

void VariantInit(VARIANT* value) {
  value->vt = VT_EMPTY;
  value->lVal = 0;
}

HRESULT VariantClear(VARIANT* value) {
  if (!value) return E_INVALIDARG;
  VariantInit(value);
  return S_OK;
}
