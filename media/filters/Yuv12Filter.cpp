#include "media/filters/Yuv12Filter.h"

#include "media/filters/ConversionKernels.h"
#include "media/framework/MediaTypeFunctions.h"
#include "media/framework/PropertyPages.h"
#include "media/framework/VideoInfo.h"

namespace ryxds {

using ryxcommon::DS::FilterLock;
using ryxcommon::DS::MediaType;

namespace {

// The GUID's bytes as they lie in memory on the encoder's platform: three little-endian fields,
// then eight bytes.
void StoreGuid(const GUID& guid, BYTE* out) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<BYTE>(guid.Data1 >> (8 * i));
  for (int i = 0; i < 2; ++i) out[4 + i] = static_cast<BYTE>(guid.Data2 >> (8 * i));
  for (int i = 0; i < 2; ++i) out[6 + i] = static_cast<BYTE>(guid.Data3 >> (8 * i));
  for (int i = 0; i < 8; ++i) out[8 + i] = guid.Data4[i];
}

GUID LoadGuid(const BYTE* in) {
  GUID guid{};
  for (int i = 0; i < 4; ++i) guid.Data1 |= static_cast<decltype(guid.Data1)>(in[i]) << (8 * i);
  guid.Data2 = static_cast<decltype(guid.Data2)>(in[4] | in[5] << 8);
  guid.Data3 = static_cast<decltype(guid.Data3)>(in[6] | in[7] << 8);
  for (int i = 0; i < 8; ++i) guid.Data4[i] = in[8 + i];
  return guid;
}

}  // namespace

Yuv12Filter::Yuv12Filter(IUnknown* outer, LONG* objectCounter, REFCLSID classId, REFCLSID propertyPage,
                         REFGUID outputSubtype)
    : BaseFilter(outer, objectCounter, classId),
      m_propertyPage(propertyPage),
      m_outputSubtype(outputSubtype),
      m_persist(
          kPersistedSize, [this](BYTE* block) { StoreGuid(m_outputSubtype, block); },
          [this](const BYTE* block) { m_outputSubtype = LoadGuid(block); }) {
  SelectConversionKernels();
}

HRESULT Yuv12Filter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IPersistStream) return GetInterface(static_cast<IPersistStream*>(this), ppv);
  if (riid == IID_ISpecifyPropertyPages) return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
  return BaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

ryxcommon::DS::BasePin* Yuv12Filter::GetPin(int index) {
  if (index == 0) return &Input();
  if (index == 1) return &Output();
  return nullptr;
}

HRESULT Yuv12Filter::IsDirty() {
  FilterLock lock(this);
  return m_persist.IsDirty();
}

HRESULT Yuv12Filter::Load(IStream* stream) {
  FilterLock lock(this);
  return m_persist.Load(stream);
}

HRESULT Yuv12Filter::Save(IStream* stream, BOOL clearDirty) {
  FilterLock lock(this);
  return m_persist.Save(stream, clearDirty);
}

HRESULT Yuv12Filter::GetSizeMax(ULARGE_INTEGER* size) { return m_persist.GetSizeMax(size); }

HRESULT Yuv12Filter::GetPages(CAUUID* pages) { return ryxcommon::DS::GetSinglePropertyPage(m_propertyPage, pages); }

HRESULT Yuv12Filter::InputSubtype(GUID* subtype) {
  if (!subtype) return E_POINTER;
  FilterLock lock(this);
  *subtype = Input().IsConnected() ? Input().ConnectionType().subtype : GUID_NULL;
  return S_OK;
}

HRESULT Yuv12Filter::OutputMediaTypes(std::vector<MediaType>* types) {
  if (!types) return E_POINTER;
  FilterLock lock(this);
  *types = Output().OfferedTypes();
  return S_OK;
}

HRESULT Yuv12Filter::OutputSubtype(GUID* subtype) {
  if (!subtype) return E_POINTER;
  FilterLock lock(this);
  *subtype = m_outputSubtype;
  return S_OK;
}

HRESULT Yuv12Filter::SetOutputSubtype(GUID subtype) {
  FilterLock lock(this);
  if (Output().IsConnected()) return E_UNEXPECTED;
  if (subtype == m_outputSubtype) return S_OK;
  m_outputSubtype = subtype;
  Output().RebuildMediaTypes();
  m_persist.SetDirty(true);
  return S_OK;
}

HRESULT Yuv12Filter::ReceiveSample(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  ComPtr<IMemAllocator> allocator;
  {
    FilterLock lock(this);
    if (!Output().DownstreamInput()) return S_FALSE;
    allocator = Output().AllocatorInUse();
  }
  if (!ConvertsEmptySamples() && sample->GetActualDataLength() < 1) return S_OK;
  if (!allocator) return VFW_E_NO_ALLOCATOR;
  // Outside the filter mutex: the wait for a free buffer may outlast a state change.
  ComPtr<IMediaSample> out;
  HRESULT hr = allocator->GetBuffer(&out.p(), nullptr, nullptr, 0);
  if (FAILED(hr)) return hr;
  hr = Transform(sample, out);
  if (FAILED(hr)) return hr;
  return Output().Deliver(out);
}

HRESULT Yuv12Filter::Transform(IMediaSample* in, IMediaSample* out) {
  FilterLock lock(this);
  if (State() == State_Stopped) return VFW_E_WRONG_STATE;
  AM_MEDIA_TYPE* changed = nullptr;
  if (out->GetMediaType(&changed) == S_OK && changed) {
    Output().ReplaceConnectionType(*changed);
    ryxcommon::DS::DeleteMediaType(&changed);
  }
  const HRESULT hr = Convert(in, out);
  if (FAILED(hr)) return hr;

  REFERENCE_TIME start = 0, stop = 0;
  if (SUCCEEDED(in->GetTime(&start, &stop)))
    out->SetTime(&start, &stop);
  else
    out->SetTime(nullptr, nullptr);
  out->SetMediaTime(nullptr, nullptr);
  out->SetActualDataLength(static_cast<LONG>(ryxcommon::DS::GetImageSize(&Output().ConnectionType())));
  out->SetDiscontinuity(in->IsDiscontinuity() == S_OK);
  out->SetPreroll(FALSE);
  out->SetSyncPoint(TRUE);
  return S_OK;
}

}  // namespace ryxds
