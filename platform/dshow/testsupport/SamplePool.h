#pragma once
// A memory allocator for the test sources: a fixed set of buffers, each lent out as a sample that
// comes back to the pool on its last release. GetBuffer waits for a free buffer unless told not
// to; Decommit ends the waits. Samples carry no media type.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/com/ComPtr.h"
#include "platform/dshow/SampleInterfaces.h"

namespace lvtest {

class SamplePool final : public IMemAllocator {
 public:
  static ComPtr<SamplePool> Create();

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return ++m_references; }
  ULONG Release() override;

  HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
  HRESULT GetProperties(ALLOCATOR_PROPERTIES* properties) override;
  HRESULT Commit() override;
  HRESULT Decommit() override;
  HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop, DWORD flags) override;
  HRESULT ReleaseBuffer(IMediaSample* sample) override;

 private:
  class Sample;

  SamplePool();
  ~SamplePool();
  // A sample's last release.
  void Return(Sample* sample);

  std::atomic<ULONG> m_references{1};
  std::mutex m_lock;  // everything below
  std::condition_variable m_returned;
  ALLOCATOR_PROPERTIES m_properties{};
  bool m_committed = false;
  std::vector<std::unique_ptr<Sample>> m_samples;
  std::vector<Sample*> m_free;
};

}  // namespace lvtest
