#pragma once
// The input pin of the older family's PCM filters (gap filler, resampler): 16-bit PCM in, a format
// buffer of 40 bytes, the display name "In" once connected, and the format of a fixed output
// offered upstream ("PCM") while unconnected. Its output is a PcmOutputPin.
#include "media/framework/InputPin.h"
#include "platform/dshow/ConfigInterfaces.h"
#include "platform/dshow/Formats.h"

namespace ryxcommon::DS {

class PcmOutputPin;

class PcmInputPin : public InputPin, public ISpecifyPropertyPages {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return BasePin::AddRef(); }
  ULONG Release() override { return BasePin::Release(); }

  // 16-bit PCM with at least one channel and one sample per second, and what AcceptsFormat adds.
  HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override;
  HRESULT QueryAccept(const AM_MEDIA_TYPE* type) override;
  HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
  HRESULT Disconnect() override;
  // From the pin's format: the connection type, else the type built from a fixed output.
  HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type) override;
  // One buffer of two seconds of the input format, alignment 2.
  HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override;
  HRESULT GetPages(CAUUID* pages) override;
  void RebuildMediaTypes() override;

  // With the filter mutex held.
  const WAVEFORMATEX* Format() const;
  // The offered type built from the fixed output format.
  void FollowOutputFormat(const WAVEFORMATEX& format);
  // Unconnected and unconfigured again: no offered format, the name "Input".
  void RestoreIdle();

 protected:
  PcmInputPin(BaseFilter* filter, REFCLSID pageClassId);

  // What the filter adds to the connection rule.
  virtual bool AcceptsFormat(const WAVEFORMATEX&) const { return true; }
  // The type a sample carries replaces the connection type when it passes the connection rule
  // (else VFW_E_TYPE_NOT_ACCEPTED, nothing changed); S_FALSE when the sample carries none.
  HRESULT TakeSampleType(IMediaSample* sample);

 private:
  friend class PcmOutputPin;

  const CLSID m_pageClassId;
  PcmOutputPin* m_pcmOutput = nullptr;  // links itself when built
  MediaType m_configuredType;           // offered while unconnected with a fixed output
};

// PCM media-type rules the pins share.
// MEDIATYPE_Audio with a wave format of at least 18 bytes.
const WAVEFORMATEX* AudioWaveFormat(const AM_MEDIA_TYPE& type);
// Two seconds of the format, in bytes.
LONG TwoSeconds(const WAVEFORMATEX& format);

}  // namespace ryxcommon::DS
