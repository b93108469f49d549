#pragma once
// An IUnknown that only counts, for checking that media types hold exactly one reference.
#include "platform/com/Unknown.h"

class CountingUnknown : public IUnknown {
 public:
  HRESULT QueryInterface(REFIID, void** object) override {
    if (object) *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++references); }
  ULONG Release() override { return static_cast<ULONG>(--references); }

  LONG references = 0;
};
