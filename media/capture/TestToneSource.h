#pragma once
// The built-in "Test Tone" audio device: a 1 kHz sine at a quarter of full scale, 16-bit PCM at
// the rates and channel counts of its profile (by default those a sound card offers), paced in
// real time on the graph clock. A buffer of n frames is delivered once stream time reaches its
// end and is stamped from the frames before it, so the stamps run without gaps; a stop time
// inside a buffer delivers it cut there.
#include <vector>

#include "media/capture/CaptureSource.h"

struct AudioDeviceProfile {
  std::vector<DWORD> rates;
  std::vector<WORD> channels;
  // The format at creation.
  DWORD defaultRate = 44100;
  WORD defaultChannels = 2;

  static AudioDeviceProfile SoundCard();
};

class TestToneSource final : public CaptureSource {
 public:
  static HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv, const AudioDeviceProfile& profile);

  TestToneSource(IUnknown* outer, LONG* objectCounter, const AudioDeviceProfile& profile);
  ~TestToneSource() override;

 protected:
  std::vector<CaptureFormat> Formats() override;
  // Takes 16-bit PCM at a profile rate and channel count.
  HRESULT ApplyFormat(const AM_MEDIA_TYPE& type, ryxcommon::DS::MediaType* actual) override;
  HRESULT OpenStream() override;
  void CloseStream() override {}
  HRESULT Capture(IMediaSample* sample) override;
  // 20 ms buffers.
  void DefaultBuffers(LONG* size, LONG* count) override;

 private:
  const AudioDeviceProfile m_profile;
  LONGLONG m_frames = 0;
};
