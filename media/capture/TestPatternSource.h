#pragma once
// The built-in "Test Pattern" video device: the moving test picture at the sizes, subtypes and
// frame rates of its profile (by default those a webcam offers), paced in real time on the
// graph clock: frame n is stamped [n, n + 1) intervals, so the stamps run without gaps, and is
// delivered when stream time reaches its end, as a camera delivers a frame once it is exposed
// (the audio of its time has then been captured too). Tests make devices with other profiles.
#include <vector>

#include "media/capture/CaptureSource.h"

struct VideoDeviceProfile {
  std::vector<GUID> subtypes;
  std::vector<SIZE> sizes;
  REFERENCE_TIME minFrameInterval = 333333;
  REFERENCE_TIME maxFrameInterval = 2000000;
  // The format at creation: the first subtype at this size and interval.
  SIZE defaultSize{640, 480};
  REFERENCE_TIME defaultFrameInterval = 333333;
  // Tests: when not empty, only these frame intervals (within the range) are taken.
  std::vector<REFERENCE_TIME> acceptedFrameIntervals;

  static VideoDeviceProfile Webcam();
};

class TestPatternSource : public CaptureSource {
 public:
  static HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv, const VideoDeviceProfile& profile);

  TestPatternSource(IUnknown* outer, LONG* objectCounter, const VideoDeviceProfile& profile);
  ~TestPatternSource() override;

 protected:
  std::vector<CaptureFormat> Formats() override;
  // Takes a profile subtype and size (RGB either way up) at a frame interval within the range;
  // an interval of 0 is the default one.
  HRESULT ApplyFormat(const AM_MEDIA_TYPE& type, ryxcommon::DS::MediaType* actual) override;
  HRESULT OpenStream() override;
  void CloseStream() override {}
  HRESULT Capture(IMediaSample* sample) override;

 private:
  const VideoDeviceProfile m_profile;
  LONG m_frame = 0;
};
