#pragma once
// An ALSA capture device (one PCM device of a sound card, "hw:card,device") as a capture source
// filter. The capabilities are 16-bit PCM at the standard rates and channel counts its hardware
// parameters allow. The device is opened for streaming only while the filter runs; buffers are
// stamped from the frames read, on the graph clock from the moment the stream started, and an
// overrun restarts the stamps at the present stream time with a discontinuity. The card's
// capture volume and switch are an input pin "Capture" with IAMAudioInputMixer, when the card's
// mixer has them. The card's capture elements are its property page (CLSID_AlsaMixerPage),
// reached through IAlsaCaptureMixer.
#include <alsa/asoundlib.h>

#include <string>
#include <vector>

#include "media/capture/AlsaMixerControls.h"
#include "media/capture/CaptureSource.h"
#include "media/framework/InputPin.h"
#include "platform/dshow/AudioInputMixerLine.h"
#include "platform/dshow/capture/CaptureDeviceList.h"

// The capture PCM devices of every sound card, named "<card>: <device>".
std::vector<CaptureDeviceEntry> ListAlsaDevices();

class AlsaSource final : public CaptureSource, public ISpecifyPropertyPages, public IAlsaCaptureMixer {
 public:
  // VFW_E_NO_CAPTURE_HARDWARE when the device cannot be opened for capture or offers no 16-bit
  // PCM; the card name ("hw:0") selects its mixer.
  static HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv, const std::string& device,
                                const std::string& card);

  AlsaSource(IUnknown* outer, LONG* objectCounter, std::string device, std::vector<CaptureFormat> formats,
             snd_mixer_t* mixer, snd_mixer_elem_t* element);
  ~AlsaSource() override;
  LV_DELEGATING_UNKNOWN

  HRESULT GetPages(CAUUID* pages) override;
  snd_mixer_t* CaptureMixer() override { return m_mixer; }

  int GetPinCount() override { return m_element ? 2 : 1; }
  ryxcommon::DS::BasePin* GetPin(int index) override;

  // What AlsaSource::CreateInstance probes: the 16-bit formats of the device.
  static std::vector<CaptureFormat> ProbeFormats(snd_pcm_t* pcm);

 protected:
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  std::vector<CaptureFormat> Formats() override { return m_formats; }
  HRESULT ApplyFormat(const AM_MEDIA_TYPE& type, ryxcommon::DS::MediaType* actual) override;
  HRESULT OpenStream() override;
  void CloseStream() override;
  HRESULT Capture(IMediaSample* sample) override;
  // 20 ms buffers.
  void DefaultBuffers(LONG* size, LONG* count) override;

 private:
  class LinePin final : public ryxcommon::DS::InputPin, public AudioInputMixerLine {
   public:
    explicit LinePin(AlsaSource* source);
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return BasePin::AddRef(); }
    ULONG Release() override { return BasePin::Release(); }
    // The line is the card's own: nothing connects to it.
    HRESULT CheckMediaType(const AM_MEDIA_TYPE*) override { return VFW_E_TYPE_NOT_ACCEPTED; }
    HRESULT Receive(IMediaSample*) override { return E_UNEXPECTED; }

    // The capture switch (always on without one) and the capture volume as 0.0 to 1.0.
    HRESULT put_Enable(BOOL enable) override;
    HRESULT get_Enable(BOOL* enable) override;
    HRESULT put_MixLevel(double level) override;
    HRESULT get_MixLevel(double* level) override;

   private:
    AlsaSource* const m_source;
  };

  const std::string m_device;
  const std::vector<CaptureFormat> m_formats;
  snd_mixer_t* const m_mixer;
  snd_mixer_elem_t* const m_element;
  LinePin m_line{this};
  snd_pcm_t* m_pcm = nullptr;
  LONGLONG m_frames = 0;
  REFERENCE_TIME m_origin = 0;  // stream time of the first frame since the last (re)start
  bool m_discontinuity = false;
};
