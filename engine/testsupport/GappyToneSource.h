#pragma once
// An audio capture device for tests whose sound has gaps: 44.1 kHz stereo 16-bit silence in
// buffers of 100 ms, buffer n stamped from n x 200 ms, so 100 ms are missing after each; after
// the last buffer it delivers nothing more. Paced in real time on the graph clock.
#include <atomic>

#include "media/capture/CaptureSource.h"

namespace lvtest {

class GappyToneSource final : public CaptureSource {
 public:
  static constexpr LONG kBufferBytes = 4410 * 4;

  static ComPtr<GappyToneSource> Create(int buffers);

  GappyToneSource(IUnknown* outer, LONG* objectCounter, int buffers);
  ~GappyToneSource() override;

  // Every buffer has been handed downstream (the worker asked for the one after the last).
  bool Finished() const { return m_finished; }

 protected:
  std::vector<CaptureFormat> Formats() override;
  HRESULT ApplyFormat(const AM_MEDIA_TYPE& type, ryxcommon::DS::MediaType* actual) override;
  HRESULT OpenStream() override;
  void CloseStream() override {}
  HRESULT Capture(IMediaSample* sample) override;
  void DefaultBuffers(LONG* size, LONG* count) override;

 private:
  const int m_buffers;
  int m_next = 0;
  std::atomic<bool> m_finished{false};
};

}  // namespace lvtest
