/*
 * Lends a fixed set of buffers and takes them back by reference count. SetProperties builds the
 * samples, Commit opens the pool, GetBuffer pops one from m_free, and the sample's last Release
 * hands it to Return, which pushes it back and wakes the waiters. Each lent sample holds a
 * reference on the pool, so the pool outlives it even when its other users have let go. Samples
 * can still come back after Decommit.
 */
#include "platform/dshow/testsupport/SamplePool.h"

#include <algorithm>

namespace lvtest {

// One buffer of the pool, owned by m_samples. The reference count only tells whether it is lent
// out: at zero it goes back to the pool and is not deleted.
class SamplePool::Sample final : public IMediaSample {
 public:
  Sample(SamplePool& pool, LONG size) : m_pool(pool), m_buffer(std::size_t(size)) {}

  // Lent out: one reference, the pool held, every field cleared.
  void Lend() {
    m_references = 1;
    m_pool.AddRef();
    // The length starts as the full buffer, and the bytes keep whatever the last user wrote.
    m_length = LONG(m_buffer.size());
    m_timed = m_sync = m_preroll = m_discontinuity = false;
  }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IMediaSample) return E_NOINTERFACE;
    *ppv = static_cast<IMediaSample*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++m_references; }
  ULONG Release() override {
    const ULONG left = --m_references;
    // Return may drop the last reference on the pool and so destroy this sample too; after it,
    // only the local left may be used.
    if (left == 0) m_pool.Return(this);
    return left;
  }

  HRESULT GetPointer(BYTE** buffer) override {
    if (!buffer) return E_POINTER;
    *buffer = m_buffer.data();
    return S_OK;
  }
  LONG GetSize() override { return LONG(m_buffer.size()); }
  HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override {
    if (!start || !stop) return E_POINTER;
    if (!m_timed) return VFW_E_SAMPLE_TIME_NOT_SET;
    *start = m_start;
    *stop = m_stop;
    return S_OK;
  }
  HRESULT SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override {
    m_timed = start != nullptr;
    if (start) m_start = *start;
    // Without a stop time the stop equals the start: a start of 100 alone gives 100 to 100. A null
    // start clears the times, and GetTime then fails.
    m_stop = stop ? *stop : m_start;
    return S_OK;
  }
  HRESULT IsSyncPoint() override { return m_sync ? S_OK : S_FALSE; }
  HRESULT SetSyncPoint(BOOL sync) override { return m_sync = sync != FALSE, S_OK; }
  HRESULT IsPreroll() override { return m_preroll ? S_OK : S_FALSE; }
  HRESULT SetPreroll(BOOL preroll) override { return m_preroll = preroll != FALSE, S_OK; }
  LONG GetActualDataLength() override { return m_length; }
  HRESULT SetActualDataLength(LONG length) override {
    if (length < 0 || length > GetSize()) return E_INVALIDARG;
    m_length = length;
    return S_OK;
  }
  HRESULT GetMediaType(AM_MEDIA_TYPE** type) override {
    if (!type) return E_POINTER;
    *type = nullptr;
    return S_FALSE;
  }
  HRESULT SetMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  HRESULT IsDiscontinuity() override { return m_discontinuity ? S_OK : S_FALSE; }
  HRESULT SetDiscontinuity(BOOL discontinuity) override { return m_discontinuity = discontinuity != FALSE, S_OK; }
  HRESULT GetMediaTime(LONGLONG*, LONGLONG*) override { return VFW_E_MEDIA_TIME_NOT_SET; }
  HRESULT SetMediaTime(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }

 private:
  SamplePool& m_pool;
  std::vector<BYTE> m_buffer;
  std::atomic<ULONG> m_references{0};
  LONG m_length = 0;
  REFERENCE_TIME m_start = 0, m_stop = 0;
  bool m_timed = false, m_sync = false, m_preroll = false, m_discontinuity = false;
};

ComPtr<SamplePool> SamplePool::Create() {
  ComPtr<SamplePool> pool;
  pool.Attach(new SamplePool);
  return pool;
}

SamplePool::SamplePool() = default;
SamplePool::~SamplePool() = default;

HRESULT SamplePool::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid != IID_IUnknown && riid != IID_IMemAllocator) return E_NOINTERFACE;
  *ppv = static_cast<IMemAllocator*>(this);
  AddRef();
  return S_OK;
}

ULONG SamplePool::Release() {
  const ULONG left = --m_references;
  if (left == 0) delete this;
  return left;
}

HRESULT SamplePool::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) {
  if (!request || !actual) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_committed) return VFW_E_ALREADY_COMMITTED;
  // Clearing m_samples below destroys the samples, so all must be back in m_free. On the first
  // call both lists are empty and the check passes.
  if (m_free.size() != m_samples.size()) return E_UNEXPECTED;  // samples still lent out
  m_properties = *request;
  m_properties.cBuffers = std::max<LONG>(request->cBuffers, 1);
  m_properties.cbAlign = std::max<LONG>(request->cbAlign, 1);
  m_samples.clear();
  m_free.clear();
  for (LONG i = 0; i < m_properties.cBuffers; ++i) {
    m_samples.push_back(std::make_unique<Sample>(*this, m_properties.cbBuffer));
    m_free.push_back(m_samples.back().get());
  }
  *actual = m_properties;
  return S_OK;
}

HRESULT SamplePool::GetProperties(ALLOCATOR_PROPERTIES* properties) {
  if (!properties) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_lock);
  *properties = m_properties;
  return S_OK;
}

HRESULT SamplePool::Commit() {
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_samples.empty()) return VFW_E_SIZENOTSET;
  m_committed = true;
  return S_OK;
}

HRESULT SamplePool::Decommit() {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_committed = false;
  }
  m_returned.notify_all();
  return S_OK;
}

HRESULT SamplePool::GetBuffer(IMediaSample** sample, REFERENCE_TIME*, REFERENCE_TIME*, DWORD flags) {
  if (!sample) return E_POINTER;
  *sample = nullptr;
  std::unique_lock<std::mutex> lock(m_lock);
  // Decommit must end the wait too, or a thread blocked on an empty pool would hang. The checks
  // below run in this order so that a decommitted pool refuses even when a sample is free; an
  // empty list gets past them only with AM_GBF_NOWAIT.
  if (!(flags & AM_GBF_NOWAIT)) m_returned.wait(lock, [&] { return !m_committed || !m_free.empty(); });
  if (!m_committed) return VFW_E_NOT_COMMITTED;
  if (m_free.empty()) return VFW_E_TIMEOUT;
  Sample* lent = m_free.back();
  m_free.pop_back();
  lent->Lend();
  *sample = lent;
  return S_OK;
}

// Puts nothing back: a sample returns to the pool through its own last Release.
HRESULT SamplePool::ReleaseBuffer(IMediaSample* sample) { return sample ? S_OK : E_POINTER; }

void SamplePool::Return(Sample* sample) {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_free.push_back(sample);
  }
  m_returned.notify_all();
  // Gives up the reference taken in Lend. It comes last, after the lock is let go, because it can
  // delete the pool together with m_lock and m_returned.
  Release();
}

}  // namespace lvtest
