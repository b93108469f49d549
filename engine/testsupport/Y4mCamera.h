#pragma once
// A camera whose pictures are given: the frames of an I420 Y4M file, frame n delivered at stream
// time n intervals and read from the file into the sample (one copy, as a device's driver makes),
// from the first frame again after the last. Benchmarks give ffmpeg the same file, so both sides
// code identical pictures and neither pays for painting them. Not product code.
#include <atomic>
#include <string>

#include "media/capture/TestPatternSource.h"

namespace lvtest {

class Y4mCamera final : public TestPatternSource {
 public:
  // E_FAIL when the file is not an I420 Y4M of at least one frame. `delivered`, when given, counts
  // the pictures delivered.
  static HRESULT CreateInstance(const std::string& path, REFIID riid, void** ppv,
                                std::atomic<long>* delivered = nullptr);

  Y4mCamera(IUnknown* outer, LONG* objectCounter, const std::string& path, const VideoDeviceProfile& profile,
            long firstFrame, long frameBytes, long frames, std::atomic<long>* delivered);
  ~Y4mCamera() override;

 protected:
  HRESULT OpenStream() override;
  HRESULT Capture(IMediaSample* sample) override;

 private:
  const int m_file;
  const long m_firstFrame, m_frameBytes, m_frames;  // the offset of frame 0's record, a picture's bytes
  std::atomic<long>* const m_delivered;
  long m_next = 0;
};

// The test pattern's first `frames` pictures at the size, frame n at stream time n / rate, as an
// I420 Y4M file; false when it cannot be written.
bool WritePatternY4m(const std::string& path, int width, int height, int frameRate, int frames);

}  // namespace lvtest
