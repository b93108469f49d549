/*
 * Routes COM queries, pin lookup and settings persistence for a filter with two pins. The pins
 * come from the derived class through Input and Output, so neither may be asked for while this
 * base is under construction. The settings block and its dirty flag live in m_persist, whose store
 * and restore functions the derived class supplies.
 */
#include "media/filters/VideoProcessingFilter.h"

#include "media/framework/PropertyPages.h"

namespace ryxds {

using ryxcommon::DS::FilterLock;

VideoProcessingFilter::VideoProcessingFilter(IUnknown* outer, LONG* objectCounter, REFCLSID classId,
                                             REFCLSID propertyPage, ULONG persistedSize,
                                             std::function<void(BYTE*)> store,
                                             std::function<void(const BYTE*)> restore)
    : BaseFilter(outer, objectCounter, classId),
      m_propertyPage(propertyPage),
      m_persist(persistedSize, std::move(store), std::move(restore)) {}

HRESULT VideoProcessingFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IPersistStream) return GetInterface(static_cast<IPersistStream*>(this), ppv);
  // The cast picks the base whose vtable matches the requested interface.
  if (riid == IID_ISpecifyPropertyPages) return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
  return BaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

// Indexes other than 0 and 1 give null.
ryxcommon::DS::BasePin* VideoProcessingFilter::GetPin(int index) {
  if (index == 0) return &Input();
  if (index == 1) return &Output();
  return nullptr;
}

HRESULT VideoProcessingFilter::IsDirty() {
  // SetDirty runs under this same mutex.
  FilterLock lock(this);
  return m_persist.IsDirty();
}

HRESULT VideoProcessingFilter::Load(IStream* stream) {
  FilterLock lock(this);
  return m_persist.Load(stream);
}

HRESULT VideoProcessingFilter::Save(IStream* stream, BOOL clearDirty) {
  FilterLock lock(this);
  return m_persist.Save(stream, clearDirty);
}

HRESULT VideoProcessingFilter::GetSizeMax(ULARGE_INTEGER* size) { return m_persist.GetSizeMax(size); }

HRESULT VideoProcessingFilter::GetPages(CAUUID* pages) {
  return ryxcommon::DS::GetSinglePropertyPage(m_propertyPage, pages);
}

}  // namespace ryxds
