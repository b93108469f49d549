#pragma once
// The IPersistStream of filters that persist nothing: the class id, E_NOTIMPL for the rest.
#include "media/framework/BaseFilter.h"
#include "platform/dshow/StorageInterfaces.h"

namespace ryxcommon::DS {

// Filter derives from BaseFilter and from this.
template <class Filter>
class NoPersistence : public IPersistStream {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override { return Self()->GetOwner()->QueryInterface(riid, ppv); }
  ULONG AddRef() override { return Self()->GetOwner()->AddRef(); }
  ULONG Release() override { return Self()->GetOwner()->Release(); }

  HRESULT GetClassID(CLSID* classId) override { return Self()->BaseFilter::GetClassID(classId); }
  HRESULT IsDirty() override { return E_NOTIMPL; }
  HRESULT Load(IStream*) override { return E_NOTIMPL; }
  HRESULT Save(IStream*, BOOL) override { return E_NOTIMPL; }
  HRESULT GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }

 protected:
  ~NoPersistence() = default;

 private:
  Filter* Self() { return static_cast<Filter*>(this); }
};

}  // namespace ryxcommon::DS
