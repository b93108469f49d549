#pragma once
// A stand-in for the resize filter, for the tests of the video encoder filters: a source whose
// output pin ("Output") delivers, per frame, one bundle sample as the resize filter makes it: the
// byte before the payload carries InterfaceArray::kReferenceFlag and the payload is an
// InterfaceArray naming one picture per stream at that stream's size, streams of one size sharing
// one picture. Bundle and pictures carry the frame's times and come from the negotiated
// allocator; they are released once delivered (the consumer takes its own references).
//
// While the filter runs, a worker of its own delivers the frames as fast as they are taken (or
// with a pause after each), then EndOfStream after the limit.
#include <atomic>
#include <functional>
#include <vector>

#include "media/framework/BaseFilter.h"
#include "media/framework/OutputPin.h"
#include "media/framework/Thread.h"

namespace lvtest {

struct FrameSize {
  int width;
  int height;
};

// Paints frame `index` at width x height (4:2:0, width x height x 3 / 2 bytes).
using FramePainter = std::function<void(int width, int height, int index, BYTE* frame)>;

struct ResizeSourceSettings {
  ryxcommon::DS::MediaType type;  // the output type: YV12 or I420 at the input's size
  std::vector<FrameSize> sizes;   // one per stream, in stream order
  REFERENCE_TIME duration = 333333;
  LONG limit = -1;  // frames before EndOfStream; -1: no end
  DWORD intervalMs = 0;
  std::vector<REFERENCE_TIME> starts;  // when given, frame n starts at starts[n]; the limit is their count
  FramePainter painter;                // null: the encoders' synthetic frames
};

class FakeResizeSource final : public ryxcommon::DS::BaseFilter {
 public:
  static ComPtr<FakeResizeSource> Create(const ResizeSourceSettings& settings);

  FakeResizeSource(IUnknown* outer, LONG* objectCounter, const ResizeSourceSettings& settings);
  ~FakeResizeSource() override;

  HRESULT Stop() override;
  HRESULT Pause() override;
  HRESULT Run(REFERENCE_TIME start) override;

  int GetPinCount() override { return 1; }
  ryxcommon::DS::BasePin* GetPin(int index) override;

  LONG Delivered() const { return m_delivered; }
  // Frames the downstream pin did not answer S_OK.
  LONG Refused() const { return m_refused; }

 private:
  class Output final : public ryxcommon::DS::OutputPin {
   public:
    explicit Output(FakeResizeSource* source);
    HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override;
    void RebuildMediaTypes() override;

   protected:
    bool ReadyToConnect() override { return true; }
    HRESULT ProposeMediaType(const AM_MEDIA_TYPE* requested, ryxcommon::DS::MediaType* proposal) override;
    void DecideAllocatorProperties(ALLOCATOR_PROPERTIES& properties) override;

   private:
    FakeResizeSource* const m_source;
  };

  class Worker final : public ryxcommon::OS::Thread {
   public:
    explicit Worker(FakeResizeSource* source) : m_source(source) {}
    ~Worker() override { Close(); }
    void Start(IMemAllocator* allocator);
    void Finish();

   protected:
    DWORD ThreadProc() override;

   private:
    // False once the limit is reached.
    bool PushOne();

    FakeResizeSource* const m_source;
    ComPtr<IMemAllocator> m_allocator;
  };

  LONG Limit() const;

  const ResizeSourceSettings m_settings;
  Output m_output{this};
  Worker m_worker{this};
  std::atomic<LONG> m_next{0};
  std::atomic<LONG> m_delivered{0};
  std::atomic<LONG> m_refused{0};
};

}  // namespace lvtest
