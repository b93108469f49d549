#pragma once
// The Null Renderer: one input ("In") that takes any type and drops every sample.
#include "platform/dshow/SystemRenderer.h"

class NullRenderer final : public SystemRenderer {
 public:
  explicit NullRenderer(IUnknown* outer);

 private:
  HRESULT CheckType(const AM_MEDIA_TYPE&) override { return S_OK; }
  HRESULT Render(Pin&, DWORD, IMediaSample*) override { return S_OK; }
};
