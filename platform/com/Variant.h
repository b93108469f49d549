#pragma once
// A minimal VARIANT: empty, a 32-bit integer (VT_I4) or a BSTR (VT_BSTR, owned by the variant),
// the kinds our components exchange.
#include "platform/com/Bstr.h"
#include "platform/com/HResult.h"

using VARTYPE = WORD;
constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_I4 = 3;
constexpr VARTYPE VT_BSTR = 8;

struct VARIANT {
  VARTYPE vt;
  union {
    LONG lVal;
    BSTR bstrVal;
  };
};

void VariantInit(VARIANT* value);
// Frees a held BSTR and goes back to VT_EMPTY; E_INVALIDARG for null.
HRESULT VariantClear(VARIANT* value);
