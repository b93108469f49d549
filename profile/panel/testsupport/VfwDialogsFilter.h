#pragma once
// A capture filter that brings its own Video for Windows dialogs (IAMVfwCaptureDialogs), as no
// capture filter here does: it records which dialogs were shown and with which parent. Made
// without the interface it is a plain filter without pins. With a format size it answers
// IAMStreamConfig itself, its current format a VIDEOINFOHEADER of that size.
#include <vector>

#include "media/framework/BaseFilter.h"
#include "platform/dshow/CaptureInterfaces.h"
#include "platform/dshow/ConfigInterfaces.h"

class VfwDialogsFilter final : public ryxcommon::DS::BaseFilter, public IAMVfwCaptureDialogs, public IAMStreamConfig {
 public:
  LV_DELEGATING_UNKNOWN

  // dialogs: the VfwCaptureDialog_ values it has.
  static ComPtr<VfwDialogsFilter> Create(int dialogs, bool offersInterface = true);
  VfwDialogsFilter(IUnknown* outer, LONG* objectCounter, int dialogs, bool offersInterface);

  // The VfwCaptureDialog_ values shown, in order.
  std::vector<int> shown;
  HWND lastParent = nullptr;

  HRESULT HasDialog(int dialog) override;
  HRESULT ShowDialog(int dialog, HWND parent) override;
  HRESULT SendDriverMessage(int, int, LONG, LONG) override { return E_NOTIMPL; }

  // The size GetFormat reports; none (no IAMStreamConfig) while 0 x 0.
  SIZE format{0, 0};
  HRESULT SetFormat(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  HRESULT GetFormat(AM_MEDIA_TYPE** type) override;
  HRESULT GetNumberOfCapabilities(int*, int*) override { return E_NOTIMPL; }
  HRESULT GetStreamCaps(int, AM_MEDIA_TYPE**, BYTE*) override { return E_NOTIMPL; }

  int GetPinCount() override { return 0; }
  ryxcommon::DS::BasePin* GetPin(int) override { return nullptr; }

 protected:
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

 private:
  int m_dialogs;
  bool m_offersInterface;
};
