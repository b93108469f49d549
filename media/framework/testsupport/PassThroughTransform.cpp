/*
 * Copies samples from an input pin to an output pin without changing their payload. The input's
 * Receive does the work on the caller's thread: it takes a buffer from the output's allocator,
 * fills it and returns whatever the delivery answers. Both pins check types against the filter's
 * pattern, but once the input is connected its type binds the output.
 */
#include "media/framework/testsupport/PassThroughTransform.h"

#include <algorithm>
#include <cstring>

#include "media/framework/testsupport/CreateTestFilter.h"

namespace lvtest {

namespace {
constexpr CLSID kClassId = GuidFromText("{3C1F4E2A-7B55-4D0E-9A61-0D2B7E5C9A02}");
}  // namespace

HRESULT PassThroughTransform::CreateInstance(LONG* objectCounter, IUnknown* outer, REFIID riid, void** ppv) {
  return ryxcommon::DS::CreateFilter<PassThroughTransform>(objectCounter, outer, riid, ppv);
}

ComPtr<PassThroughTransform> PassThroughTransform::Create(LONG* objectCounter) {
  return CreateTestFilter<PassThroughTransform>(objectCounter);
}

PassThroughTransform::PassThroughTransform(IUnknown* outer, LONG* objectCounter)
    : BaseFilter(outer, objectCounter, kClassId) {}

ryxcommon::DS::BasePin* PassThroughTransform::GetPin(int index) {
  if (index == 0) return &m_input;
  if (index == 1) return &m_output;
  return nullptr;
}

PassThroughTransform::Input::Input(PassThroughTransform* filter)
    : InputPin(filter, u"Input"), m_owner(filter) {}

HRESULT PassThroughTransform::Input::CheckMediaType(const AM_MEDIA_TYPE* type) {
  return type && m_owner->m_pattern.MatchesPartial(*type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT PassThroughTransform::Input::Receive(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  // Held to the end of the method, so the state checked here is protected through the copy and the
  // delivery.
  ryxcommon::DS::FilterLock lock(m_filter);
  if (m_filter->State() == State_Stopped) return VFW_E_WRONG_STATE;
  IMemAllocator* allocator = m_owner->m_output.AllocatorInUse();
  if (!allocator) return VFW_E_NOT_CONNECTED;
  ComPtr<IMediaSample> copy;
  HRESULT hr = allocator->GetBuffer(&copy.p(), nullptr, nullptr, 0);
  if (FAILED(hr)) return hr;

  BYTE* from = nullptr;
  BYTE* to = nullptr;
  sample->GetPointer(&from);
  copy->GetPointer(&to);
  // A sample larger than the output's buffer is cut short: 5000 bytes into a buffer of 4096
  // delivers 4096.
  const LONG length = std::min(sample->GetActualDataLength(), copy->GetSize());
  if (length > 0) std::memcpy(to, from, static_cast<std::size_t>(length));
  copy->SetActualDataLength(length);
  REFERENCE_TIME start = 0, stop = 0;
  // S_OK means both times are set. Another success code means there is a start but no stop, and a
  // failure means no times, so SetTime is not called.
  hr = sample->GetTime(&start, &stop);
  if (hr == S_OK)
    copy->SetTime(&start, &stop);
  else if (SUCCEEDED(hr))
    copy->SetTime(&start, nullptr);
  // These calls answer no with S_FALSE, which is a success code, so only a comparison with S_OK
  // tells yes from no.
  copy->SetSyncPoint(sample->IsSyncPoint() == S_OK);
  copy->SetDiscontinuity(sample->IsDiscontinuity() == S_OK);
  copy->SetPreroll(sample->IsPreroll() == S_OK);
  return m_owner->m_output.Deliver(copy);
}

PassThroughTransform::Output::Output(PassThroughTransform* filter)
    : OutputPin(filter, u"Output", &filter->m_input, true), m_owner(filter) {}

HRESULT PassThroughTransform::Output::CheckMediaType(const AM_MEDIA_TYPE* type) {
  if (!type) return VFW_E_TYPE_NOT_ACCEPTED;
  const ryxcommon::DS::InputPin& input = m_owner->m_input;
  // An unconnected input leaves only the pattern to judge by; a connected one narrows the output
  // to the type agreed upstream.
  const ryxcommon::DS::MediaType& pattern = input.IsConnected() ? input.ConnectionType() : m_owner->m_pattern;
  return pattern.MatchesPartial(*type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

}  // namespace lvtest
