#pragma once
// What the video processing filters of one input and one output share: the persisted settings
// block with its dirty flag, the property page, two pins, and an input pin that hands every
// sample to the filter.
#include <functional>

#include "media/filters/VideoOutputPin.h"
#include "media/framework/BaseFilter.h"
#include "media/framework/InputPin.h"
#include "media/framework/PersistBlock.h"
#include "platform/dshow/ConfigInterfaces.h"
#include "platform/dshow/StorageInterfaces.h"

namespace ryxds {

class VideoProcessingFilter : public ryxcommon::DS::BaseFilter, public IPersistStream, public ISpecifyPropertyPages {
 public:
  LV_DELEGATING_UNKNOWN

  // IPersist, for IBaseFilter and IPersistStream alike.
  HRESULT GetClassID(CLSID* classId) override { return BaseFilter::GetClassID(classId); }
  // IPersistStream: the filter's settings block.
  HRESULT IsDirty() override;
  HRESULT Load(IStream* stream) override;
  HRESULT Save(IStream* stream, BOOL clearDirty) override;
  HRESULT GetSizeMax(ULARGE_INTEGER* size) override;
  // ISpecifyPropertyPages
  HRESULT GetPages(CAUUID* pages) override;

  int GetPinCount() override { return 2; }
  ryxcommon::DS::BasePin* GetPin(int index) override;

  // The input pin's Receive, on the upstream streaming thread.
  virtual HRESULT ReceiveSample(IMediaSample* sample) = 0;

 protected:
  VideoProcessingFilter(IUnknown* outer, LONG* objectCounter, REFCLSID classId, REFCLSID propertyPage,
                        ULONG persistedSize, std::function<void(BYTE*)> store,
                        std::function<void(const BYTE*)> restore);

  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  virtual ryxcommon::DS::InputPin& Input() = 0;
  virtual VideoOutputPin& Output() = 0;

  // With the filter mutex held.
  void SetDirty() { m_persist.SetDirty(true); }

 private:
  const CLSID m_propertyPage;
  ryxcommon::DS::PersistBlock m_persist;
};

}  // namespace ryxds
