#pragma once
// A minimal VARIANT: empty, or a 32-bit integer (VT_I4), the kinds our components exchange.
#include "platform/com/HResult.h"

using VARTYPE = WORD;
constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_I4 = 3;

struct VARIANT {
  VARTYPE vt;
  union {
    LONG lVal;
  };
};

void VariantInit(VARIANT* value);
// Back to VT_EMPTY; E_INVALIDARG for null.
HRESULT VariantClear(VARIANT* value);
