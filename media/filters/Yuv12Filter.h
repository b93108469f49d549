#pragma once
// What the two planar 4:2:0 conversion filters share: the output-subtype setting with its
// 16-byte persisted form, the operations of their private interfaces, the property page, and
// the delivery of one converted output sample per input sample.
#include <vector>

#include "media/filters/Yuv12InputPin.h"
#include "media/filters/Yuv12OutputPin.h"
#include "media/framework/BaseFilter.h"
#include "media/framework/PersistBlock.h"
#include "platform/dshow/ConfigInterfaces.h"
#include "platform/dshow/StorageInterfaces.h"

namespace ryxds {

class Yuv12Filter : public ryxcommon::DS::BaseFilter, public IPersistStream, public ISpecifyPropertyPages {
 public:
  static constexpr ULONG kPersistedSize = 16;

  LV_DELEGATING_UNKNOWN

  // IPersist, for IBaseFilter and IPersistStream alike.
  HRESULT GetClassID(CLSID* classId) override { return BaseFilter::GetClassID(classId); }
  // IPersistStream: the output-subtype GUID.
  HRESULT IsDirty() override;
  HRESULT Load(IStream* stream) override;
  HRESULT Save(IStream* stream, BOOL clearDirty) override;
  HRESULT GetSizeMax(ULARGE_INTEGER* size) override;
  // ISpecifyPropertyPages
  HRESULT GetPages(CAUUID* pages) override;

  int GetPinCount() override { return 2; }
  ryxcommon::DS::BasePin* GetPin(int index) override;

  // The private interface's operations.
  HRESULT InputSubtype(GUID* subtype);
  HRESULT OutputMediaTypes(std::vector<ryxcommon::DS::MediaType>* types);
  HRESULT OutputSubtype(GUID* subtype);
  HRESULT SetOutputSubtype(GUID subtype);

  // The input pin's Receive: one converted sample goes downstream.
  HRESULT ReceiveSample(IMediaSample* sample);

  // With the filter mutex held.
  const GUID& OutputSubtypeSetting() const { return m_outputSubtype; }

 protected:
  Yuv12Filter(IUnknown* outer, LONG* objectCounter, REFCLSID classId, REFCLSID propertyPage, REFGUID outputSubtype);

  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  virtual Yuv12InputPin& Input() = 0;
  virtual Yuv12OutputPin& Output() = 0;
  // Whether a sample without data still gives an output sample.
  virtual bool ConvertsEmptySamples() const = 0;
  // Fills the output buffer from the input sample, with the filter mutex held.
  virtual HRESULT Convert(IMediaSample* in, IMediaSample* out) = 0;

 private:
  HRESULT Transform(IMediaSample* in, IMediaSample* out);

  const CLSID m_propertyPage;
  GUID m_outputSubtype;
  ryxcommon::DS::PersistBlock m_persist;
};

}  // namespace ryxds
