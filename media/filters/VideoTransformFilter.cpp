/*
 * Turns each input sample into one output sample, in two locked stages with an unlocked wait
 * between them. ReceiveSample first looks at the downstream side and takes the allocator under the
 * filter mutex, then waits for a buffer without it. Transform takes the mutex again, converts and
 * stamps the sample, and the delivery follows with the lock released.
 */
#include "media/filters/VideoTransformFilter.h"

#include "media/framework/MediaTypeFunctions.h"
#include "media/framework/PictureWork.h"
#include "media/framework/VideoInfo.h"

namespace ryxds {

using ryxcommon::DS::FilterLock;

VideoTransformFilter::VideoTransformFilter(IUnknown* outer, LONG* objectCounter, REFCLSID classId,
                                           REFCLSID propertyPage, SampleRules rules, ULONG persistedSize,
                                           std::function<void(BYTE*)> store,
                                           std::function<void(const BYTE*)> restore)
    : VideoProcessingFilter(outer, objectCounter, classId, propertyPage, persistedSize, std::move(store),
                            std::move(restore)),
      m_rules(rules) {}

HRESULT VideoTransformFilter::ReceiveSample(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  ComPtr<IMemAllocator> allocator;
  {
    FilterLock lock(this);
    if (!Output().DownstreamInput()) return S_FALSE;
    if (Output().DownstreamDiscards()) return S_OK;
    // The ComPtr keeps the allocator alive after the lock is gone.
    allocator = Output().AllocatorInUse();
  }
  if (!m_rules.convertsEmptySamples && sample->GetActualDataLength() < 1) return S_OK;
  if (!allocator) return VFW_E_NO_ALLOCATOR;
  // Outside the filter mutex: the wait for a free buffer may outlast a state change.
  ComPtr<IMediaSample> out;
  HRESULT hr = allocator->GetBuffer(&out.p(), nullptr, nullptr, 0);
  if (FAILED(hr)) return hr;
  hr = Transform(sample, out);
  if (FAILED(hr)) return hr;
  return Output().Deliver(out);
}

HRESULT VideoTransformFilter::Transform(IMediaSample* in, IMediaSample* out) {
  FilterLock lock(this);
  // The state is tested here because the filter may have stopped during the wait for a buffer.
  if (State() == State_Stopped) return VFW_E_WRONG_STATE;
  // Measured before a new type can replace the old one; without lengthFromNewType this first
  // length is the one stamped.
  ULONG length = ryxcommon::DS::GetImageSize(&Output().ConnectionType());
  AM_MEDIA_TYPE* changed = nullptr;
  if (out->GetMediaType(&changed) == S_OK && changed) {
    Output().ReplaceConnectionType(*changed);
    ryxcommon::DS::DeleteMediaType(&changed);
    if (m_rules.lengthFromNewType) length = ryxcommon::DS::GetImageSize(&Output().ConnectionType());
  }
  const HRESULT hr = Convert(in, out);
  if (FAILED(hr)) return hr;
  CountPictureWork(PictureWork::kTransform);

  REFERENCE_TIME start = 0, stop = 0;
  if (SUCCEEDED(in->GetTime(&start, &stop)))
    out->SetTime(&start, &stop);
  else
    out->SetTime(nullptr, nullptr);
  out->SetMediaTime(nullptr, nullptr);
  out->SetActualDataLength(static_cast<LONG>(length));
  out->SetDiscontinuity(in->IsDiscontinuity() == S_OK);
  // With passesFlags false, preroll is off and sync point on, whatever the input says.
  out->SetPreroll(m_rules.passesFlags && in->IsPreroll() == S_OK);
  out->SetSyncPoint(!m_rules.passesFlags || in->IsSyncPoint() == S_OK);
  return S_OK;
}

}  // namespace ryxds
