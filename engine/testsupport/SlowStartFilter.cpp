/*
 * Runs the base filter at once but reports the transition as pending until Finish is called, which
 * may come from another thread, hence the atomics.
 */
#include "engine/testsupport/SlowStartFilter.h"

#include "media/framework/testsupport/CreateTestFilter.h"
#include "platform/com/Guid.h"

namespace lvtest {

namespace {
constexpr CLSID kClassId = GuidFromText("{3F0B6D24-8A71-4C5E-9E13-2D7A4B6C8E02}");
}  // namespace

ComPtr<SlowStartFilter> SlowStartFilter::Create() { return CreateTestFilter<SlowStartFilter>(nullptr); }

SlowStartFilter::SlowStartFilter(IUnknown* outer, LONG* objectCounter) : BaseFilter(outer, objectCounter, kClassId) {}

HRESULT SlowStartFilter::Run(REFERENCE_TIME start) {
  const HRESULT hr = BaseFilter::Run(start);
  if (FAILED(hr)) return hr;
  // If Finish came before Run, the start counts as immediate.
  m_starting = !m_finished;
  return m_starting ? S_FALSE : hr;
}

HRESULT SlowStartFilter::GetState(DWORD milliseconds, FILTER_STATE* state) {
  const HRESULT hr = BaseFilter::GetState(milliseconds, state);
  // Queries that find the filter stopped or paused pass through uncounted.
  if (FAILED(hr) || !m_starting || *state != State_Running) return hr;
  ++m_queries;
  return m_finished ? hr : VFW_S_STATE_INTERMEDIATE;
}

}  // namespace lvtest
