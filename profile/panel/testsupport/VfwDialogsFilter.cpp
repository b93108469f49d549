#include "profile/panel/testsupport/VfwDialogsFilter.h"

#include "media/framework/testsupport/CreateTestFilter.h"

namespace {
// No class of the registry: the filter is only ever made by tests.
constexpr CLSID kVfwDialogsFilterClass = GuidFromText("{5B0A3C2E-8F4D-4E61-9C1B-2D7E6F8A9B30}");
}  // namespace

ComPtr<VfwDialogsFilter> VfwDialogsFilter::Create(int dialogs, bool offersInterface) {
  return lvtest::CreateTestFilter<VfwDialogsFilter>(nullptr, dialogs, offersInterface);
}

VfwDialogsFilter::VfwDialogsFilter(IUnknown* outer, LONG* objectCounter, int dialogs, bool offersInterface)
    : BaseFilter(outer, objectCounter, kVfwDialogsFilterClass), m_dialogs(dialogs), m_offersInterface(offersInterface) {}

HRESULT VfwDialogsFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IAMVfwCaptureDialogs && m_offersInterface) return GetInterface(static_cast<IAMVfwCaptureDialogs*>(this), ppv);
  return BaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT VfwDialogsFilter::HasDialog(int dialog) { return (m_dialogs & dialog) != 0 ? S_OK : S_FALSE; }

HRESULT VfwDialogsFilter::ShowDialog(int dialog, HWND parent) {
  shown.push_back(dialog);
  lastParent = parent;
  return S_OK;
}
