/*
 * Supplies the reference counting, interface lookup and default answers for stream classes,
 * leaving reading, writing and seeking to the derived class.
 */
#include "media/framework/StreamBase.h"

namespace RyxFlvSDK {

HRESULT StreamBase::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_ISequentialStream || iid == IID_IStream) {
    *out = static_cast<IStream*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG StreamBase::AddRef() { return ++m_refs; }

// Reaching zero frees nothing, so the creator must keep the object alive until its users are done.
ULONG StreamBase::Release() { return --m_refs; }

HRESULT StreamBase::SetSize(ULARGE_INTEGER) { return E_NOTIMPL; }

HRESULT StreamBase::CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) { return E_NOTIMPL; }

// Does nothing but reports success, so a caller that commits as routine sees no error.
HRESULT StreamBase::Commit(DWORD) { return S_OK; }

HRESULT StreamBase::Revert() { return S_OK; }

HRESULT StreamBase::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return E_NOTIMPL; }

HRESULT StreamBase::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return E_NOTIMPL; }

HRESULT StreamBase::Stat(STATSTG*, DWORD) { return E_NOTIMPL; }

HRESULT StreamBase::Clone(IStream** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return E_NOTIMPL;
}

}  // namespace RyxFlvSDK
