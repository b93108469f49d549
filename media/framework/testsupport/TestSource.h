#pragma once
// A live source for tests: one output pin ("Output") offering one media type. While the filter
// runs, a worker of its own takes buffers from the negotiated allocator and delivers numbered,
// time-stamped samples: sample n starts at n x duration, ends at (n + 1) x duration and is
// filled with the byte n & 0xFF (or by the settings' fill). With a limit, the source sends
// EndOfStream after that many. With a script, it delivers exactly the scripted samples (bytes,
// times, flags) in order instead. The pin may answer IAMStreamConfig as a capture pin does.
#include <atomic>
#include <functional>
#include <vector>

#include "media/framework/BaseFilter.h"
#include "media/framework/OutputPin.h"
#include "media/framework/Thread.h"
#include "platform/dshow/ConfigInterfaces.h"

namespace lvtest {

struct ScriptedSample {
  std::vector<BYTE> bytes;
  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = 0;
  bool sync = true;
  bool preroll = false;
};

struct SourceSettings {
  ryxcommon::DS::MediaType type;
  LONG sampleSize = 0;  // bytes per sample; 0: the type's picture size
  REFERENCE_TIME duration = 400000;
  LONG limit = -1;        // samples before EndOfStream; -1: no end
  DWORD intervalMs = 0;   // pause after each sample
  LPCWSTR pinId = u"Output";  // static text
};

// Fills the bytes of numbered sample n.
using SampleFill = std::function<void(LONG number, BYTE* data, LONG size)>;

class TestSource final : public ryxcommon::DS::BaseFilter {
 public:
  static HRESULT CreateInstance(LONG* objectCounter, IUnknown* outer, REFIID riid, void** ppv,
                                const SourceSettings& settings);
  static ComPtr<TestSource> Create(LONG* objectCounter, const SourceSettings& settings);

  TestSource(IUnknown* outer, LONG* objectCounter, const SourceSettings& settings);
  ~TestSource() override;

  // The worker runs only while the filter runs; it is stopped before the state lock is taken.
  HRESULT Stop() override;
  HRESULT Pause() override;
  HRESULT Run(REFERENCE_TIME start) override;

  int GetPinCount() override { return 1; }
  ryxcommon::DS::BasePin* GetPin(int index) override;

  // Before connecting: the samples to deliver instead of numbered ones (the limit is their count),
  // and whether EndOfStream follows them.
  void SetScript(std::vector<ScriptedSample> script, bool endOfStream);
  // Before running: numbered samples get these bytes instead of the byte n & 0xFF.
  void SetFill(SampleFill fill) { m_fill = std::move(fill); }
  // Before connecting: the pin answers IAMStreamConfig with its one type.
  void OfferStreamConfig() { m_streamConfig = true; }

  // Samples handed to the downstream pin, and those it did not answer S_OK.
  LONG Delivered() const { return m_delivered; }
  LONG Refused() const { return m_refused; }
  // The number of the next sample.
  LONG Position() const { return m_next; }

 private:
  class Output final : public ryxcommon::DS::OutputPin, public IAMStreamConfig {
   public:
    explicit Output(TestSource* source);
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return OutputPin::AddRef(); }
    ULONG Release() override { return OutputPin::Release(); }
    // IAMStreamConfig: the one type only.
    HRESULT SetFormat(AM_MEDIA_TYPE* type) override;
    HRESULT GetFormat(AM_MEDIA_TYPE** type) override;
    HRESULT GetNumberOfCapabilities(int* count, int* size) override;
    HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) override;
    HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override;
    void RebuildMediaTypes() override;
    // The source's own position: the start of the next sample.
    HRESULT GetCurrentPosition(LONGLONG* current) override;

   protected:
    bool ReadyToConnect() override { return true; }
    HRESULT ProposeMediaType(const AM_MEDIA_TYPE* requested, ryxcommon::DS::MediaType* proposal) override;
    void DecideAllocatorProperties(ALLOCATOR_PROPERTIES& properties) override;

   private:
    TestSource* const m_source;
  };

  class Worker final : public ryxcommon::OS::Thread {
   public:
    explicit Worker(TestSource* source) : m_source(source) {}
    ~Worker() override { Close(); }
    void Start(IMemAllocator* allocator, IPin* peer);
    void Finish();

   protected:
    DWORD ThreadProc() override;

   private:
    // False once the limit is reached.
    bool PushOne();

    TestSource* const m_source;
    ComPtr<IMemAllocator> m_allocator;
    ComPtr<IPin> m_peer;
  };

  const SourceSettings m_settings;
  std::vector<ScriptedSample> m_script;
  SampleFill m_fill;
  bool m_streamConfig = false;
  bool m_endOfStream = true;
  Output m_output{this};
  Worker m_worker{this};
  std::atomic<LONG> m_next{0};
  std::atomic<LONG> m_delivered{0};
  std::atomic<LONG> m_refused{0};
};

}  // namespace lvtest
