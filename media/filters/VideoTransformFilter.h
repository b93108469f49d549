#pragma once
// What the video processing filters of one input and one output share: the persisted settings
// block with its dirty flag, the property page, two pins, and the delivery of one transformed
// output sample per input sample on the upstream streaming thread.
#include <functional>

#include "media/filters/VideoOutputPin.h"
#include "media/framework/BaseFilter.h"
#include "media/framework/InputPin.h"
#include "media/framework/PersistBlock.h"
#include "platform/dshow/ConfigInterfaces.h"
#include "platform/dshow/StorageInterfaces.h"

namespace ryxds {

class VideoTransformFilter : public ryxcommon::DS::BaseFilter, public IPersistStream, public ISpecifyPropertyPages {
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

  // The input pin's Receive: one transformed sample goes downstream.
  HRESULT ReceiveSample(IMediaSample* sample);

 protected:
  // How an output sample is stamped, besides the input's times.
  struct SampleRules {
    bool convertsEmptySamples;  // a sample without data still gives an output sample
    bool lengthFromNewType;     // the length follows a media type carried by the output sample
    bool passesFlags;           // preroll and sync point from the input, else off and on
  };

  VideoTransformFilter(IUnknown* outer, LONG* objectCounter, REFCLSID classId, REFCLSID propertyPage,
                       SampleRules rules, ULONG persistedSize, std::function<void(BYTE*)> store,
                       std::function<void(const BYTE*)> restore);

  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  virtual ryxcommon::DS::InputPin& Input() = 0;
  virtual VideoOutputPin& Output() = 0;
  // Fills the output buffer from the input sample, with the filter mutex held.
  virtual HRESULT Convert(IMediaSample* in, IMediaSample* out) = 0;

  // With the filter mutex held.
  void SetDirty() { m_persist.SetDirty(true); }

 private:
  HRESULT Transform(IMediaSample* in, IMediaSample* out);

  const CLSID m_propertyPage;
  const SampleRules m_rules;
  ryxcommon::DS::PersistBlock m_persist;
};

}  // namespace ryxds
