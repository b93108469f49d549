/*
 * Turns PCM buffers into one peak level per channel and lets each connected output pin draw the
 * meter of its own channel. The input format decides how many output pins exist. The settings live
 * in a map keyed by channel number, apart from the pins, so pins created later start with what was
 * set before. Position i in the pin list is channel i, and the lookups by channel depend on it.
 * Settings are read and changed under the filter lock; measuring, starting and stopping the pins
 * take the streaming lock, which comes second when both are held.
 */
#include "media/filters/FilterAudioLevel.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "media/filters/LittleEndian.h"
#include "media/framework/PcmMediaType.h"
#include "media/framework/PropertyPages.h"
#include "platform/dshow/Guids.h"

namespace ryxds {

using ryxcommon::DS::FilterLock;

namespace {

constexpr CLSID kClassId = GuidFromText("{1AE41538-FCA3-11DA-97E8-00508DEF94A4}");
constexpr CLSID kPropertyPage = GuidFromText("{1AE41539-FCA3-11DA-97E8-00508DEF94A4}");

}  // namespace

HRESULT FilterAudioLevel::CreateInstance(LONG* objectCounter, IUnknown* outer, REFIID riid, void** ppv) {
  return ryxcommon::DS::CreateFilter<FilterAudioLevel>(objectCounter, outer, riid, ppv);
}

// The stored block is just the size of the settings map, so two configured channels save the value
// 2. The load callback leaves the map as it is: the settings themselves do not travel with the
// block.
FilterAudioLevel::FilterAudioLevel(IUnknown* outer, LONG* objectCounter)
    : BaseFilter(outer, objectCounter, kClassId),
      m_persist(
          kPersistedSize, [this](BYTE* block) { StoreInt32LE(static_cast<int32_t>(m_settings.size()), block); },
          [](const BYTE*) {}) {}

// The list holds counted raw pointers that no member destructor would release, so the pins are
// removed here, while the input pin and the settings still exist.
FilterAudioLevel::~FilterAudioLevel() {
  FilterLock lock(this);
  RemoveOutputPins();
}

// Each cast picks the base subobject whose vtable belongs to the requested interface; the class
// has several such bases. Other interfaces are left to the base class.
HRESULT FilterAudioLevel::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IPersistStream) return GetInterface(static_cast<IPersistStream*>(this), ppv);
  if (riid == IID_ISpecifyPropertyPages) return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
  if (riid == IID_IAudioLevel) return GetInterface(static_cast<IAudioLevel*>(this), ppv);
  return BaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT FilterAudioLevel::IsDirty() {
  FilterLock lock(this);
  return m_persist.IsDirty();
}

HRESULT FilterAudioLevel::Load(IStream* stream) {
  FilterLock lock(this);
  return m_persist.Load(stream);
}

HRESULT FilterAudioLevel::Save(IStream* stream, BOOL clearDirty) {
  FilterLock lock(this);
  return m_persist.Save(stream, clearDirty);
}

HRESULT FilterAudioLevel::GetSizeMax(ULARGE_INTEGER* size) { return m_persist.GetSizeMax(size); }

HRESULT FilterAudioLevel::GetPages(CAUUID* pages) { return ryxcommon::DS::GetSinglePropertyPage(kPropertyPage, pages); }

int FilterAudioLevel::GetPinCount() {
  FilterLock lock(this);
  return 1 + static_cast<int>(m_outputs.size());
}

// The pointer is returned without a reference being added here. With stereo input, index 2 is
// channel 1 and index 3 gives null.
ryxcommon::DS::BasePin* FilterAudioLevel::GetPin(int index) {
  FilterLock lock(this);
  if (index == 0) return &m_input;
  if (index < 1 || index > static_cast<int>(m_outputs.size())) return nullptr;
  return m_outputs[static_cast<size_t>(index - 1)];
}

// Pins are appended, so the list must be empty on entry for position and channel number to agree.
// If an allocation fails, the pins made so far stay in the list until RemoveOutputPins takes them
// away.
HRESULT FilterAudioLevel::CreateOutputPins(const WAVEFORMATEX& format) {
  HRESULT hr = S_OK;
  for (int channel = 0; channel < format.nChannels; ++channel) {
    const auto found = m_settings.find(channel);
    // The lookup does not insert: a channel that was never configured gets default settings and
    // adds no map entry.
    auto* pin = new (std::nothrow) PinOutputAudioLevel(this, channel, found != m_settings.end() ? found->second : MeterSettings());
    if (!pin) {
      hr = E_OUTOFMEMORY;
      break;
    }
    pin->AddRef();
    m_outputs.push_back(pin);
    pin->RebuildMediaTypes();
  }
  BumpVersion();
  return hr;
}

void FilterAudioLevel::RemoveOutputPins() {
  for (PinOutputAudioLevel* pin : m_outputs) {
    if (!pin->IsConnected()) continue;
    // Keeps the peer alive until both ends have been disconnected.
    ComPtr<IPin> peer = pin->ConnectedPin();
    if (IFilterGraph* graph = Graph()) {
      // IFilterGraph::Disconnect breaks only the end it is given, so both pins need a call.
      graph->Disconnect(peer);
      graph->Disconnect(pin);
    } else {
      peer->Disconnect();
      pin->Disconnect();
    }
  }
  // The member list is emptied before the first Release, so code that runs while a pin is
  // destroyed finds no pointer to a pin already gone.
  std::vector<PinOutputAudioLevel*> outputs;
  outputs.swap(m_outputs);
  for (PinOutputAudioLevel* pin : outputs) pin->Release();
  BumpVersion();
}

HRESULT FilterAudioLevel::StartStreaming() {
  m_persist.SetDirty(false);
  m_input.ForgetLastStart();
  ryxcommon::OS::Lock streaming(&m_streamingLock);
  m_lastStart = m_lastStop = 0;
  for (PinOutputAudioLevel* pin : m_outputs)
    if (FAILED(pin->StartStreaming())) break;
  m_streaming = true;
  return S_OK;
}

void FilterAudioLevel::StopStreaming() {
  // Cleared before waiting for the lock: the atomic flag shows the stop to other threads even
  // while MeasureBuffer still holds the lock.
  m_streaming = false;
  ryxcommon::OS::Lock streaming(&m_streamingLock);
  for (PinOutputAudioLevel* pin : m_outputs)
    if (FAILED(pin->StopStreaming())) break;
}

// The distance from 128 is the amplitude: samples 128, 28 and 200 give 0, 100 and 72, so the
// result is 100 / 128 = 0.78125. A sample of 0 has distance 128 and is capped at 127. No frames
// give 0.
float FilterAudioLevel::PeakLevel8(const BYTE* samples, long frames, long step) {
  int peak = 0;
  for (long i = 0; i < frames; ++i) peak = std::max(peak, std::abs(int(samples[i * step]) - 128));
  return float(std::min(peak, 127)) / 128.0f;
}

// The sample is put together from single bytes, so the data needs no alignment: bytes 00 C0 are
// -16384, a level of 0.5. The absolute value is taken as int, where 32768 still fits, and is
// capped afterwards.
float FilterAudioLevel::PeakLevel16(const BYTE* samples, long frames, long step) {
  int peak = 0;
  for (long i = 0; i < frames; ++i) {
    const BYTE* sample = samples + i * step;
    peak = std::max(peak, std::abs(int(int16_t(uint16_t(sample[0] | sample[1] << 8)))));
  }
  return float(std::min(peak, 32767)) / 32768.0f;
}

HRESULT FilterAudioLevel::MeasureBuffer(IMediaSample* sample) {
  ryxcommon::OS::Lock streaming(&m_streamingLock);
  const WAVEFORMATEX* format = ryxcommon::DS::GetWaveFormat(m_input.ConnectionType());
  if (!format) return S_OK;
  const long bytes = format->wBitsPerSample / 8;
  const long frameSize = bytes * format->nChannels;
  BYTE* data = nullptr;
  // A buffer that cannot be measured is skipped with S_OK. The frame size is checked because it is
  // the divisor below; it is 0 for fewer than 8 bits per sample or no channels.
  if (FAILED(sample->GetPointer(&data)) || !data || frameSize <= 0) return S_OK;
  // Only whole frames count: 1002 bytes of 16-bit stereo are 250 frames, and the last 2 bytes are
  // ignored.
  const long frames = sample->GetActualDataLength() / frameSize;
  REFERENCE_TIME start = 0, stop = 0;
  sample->GetTime(&start, &stop);
  m_lastStart = start;
  m_lastStop = stop;
  for (size_t channel = 0; channel < m_outputs.size(); ++channel) {
    PinOutputAudioLevel* pin = m_outputs[channel];
    if (!pin->IsConnected()) continue;
    // Channels are interleaved: in 16-bit stereo, channel 1 starts at byte 2 and its next sample
    // lies 4 bytes on.
    const BYTE* first = data + long(channel) * bytes;
    // Sample sizes other than one or two bytes are reported as silence.
    const float peak = bytes == 1 ? PeakLevel8(first, frames, frameSize)
                       : bytes == 2 ? PeakLevel16(first, frames, frameSize)
                                    : 0.0f;
    // The level is handed over before the draw command, so the worker is not asked to draw before
    // this buffer's peak has arrived.
    pin->UpdateLevel(peak, start, stop);
    // A meter for the Null Renderer (the previews are off) is not drawn.
    if (pin->DownstreamInput() && !pin->DownstreamDiscards()) pin->CallWorker(PinOutputAudioLevel::kCommandDraw);
  }
  return S_OK;
}

// Runs the callback under the filter lock, so values read together belong together. S_FALSE tells
// the caller that the channel has no entry and the values are the defaults.
template <class Read>
HRESULT FilterAudioLevel::ReadSettings(int channel, Read read) {
  FilterLock lock(this);
  const auto found = m_settings.find(channel);
  read(found != m_settings.end() ? found->second : MeterSettings());
  return found != m_settings.end() ? S_OK : S_FALSE;
}

// With the input connected, the channel must have a pin. Without a connection any channel number
// is accepted, because the channel count is not known yet; the entry waits in the map for
// CreateOutputPins.
template <class Change>
HRESULT FilterAudioLevel::ChangeSettings(int channel, Change change) {
  FilterLock lock(this);
  const bool connected = m_input.IsConnected();
  if (connected && (channel < 0 || channel >= static_cast<int>(m_outputs.size()))) return E_INVALIDARG;
  // The first change to a channel creates its entry with default values, and the callback then
  // alters only its own fields.
  MeterSettings& settings = m_settings[channel];
  change(settings);
  if (connected) {
    PinOutputAudioLevel* pin = m_outputs[static_cast<size_t>(channel)];
    pin->ApplySettings(settings);
    // A connected pin gets the new settings but keeps its list of media types; only a free pin has
    // the list rebuilt.
    if (!pin->IsConnected()) pin->RebuildMediaTypes();
  }
  return S_OK;
}

// Skips a null output pointer, so a caller can ask for some of the values and leave out the rest.
template <class T>
static void Put(T* out, T value) {
  if (out) *out = value;
}

HRESULT FilterAudioLevel::GetScaleBottom(int channel, float* bottom) {
  return ReadSettings(channel, [&](const MeterSettings& s) { Put(bottom, s.scaleBottom); });
}
HRESULT FilterAudioLevel::GetScaleTop(int channel, float* top) {
  return ReadSettings(channel, [&](const MeterSettings& s) { Put(top, s.scaleTop); });
}
HRESULT FilterAudioLevel::GetMeterFlags(int channel, int* flags) {
  return ReadSettings(channel, [&](const MeterSettings& s) { Put(flags, static_cast<int>(s.flags)); });
}
HRESULT FilterAudioLevel::GetZoneLevels(int channel, float* first, float* second) {
  return ReadSettings(channel, [&](const MeterSettings& s) {
    Put(first, s.zoneBoundary1);
    Put(second, s.zoneBoundary2);
  });
}
HRESULT FilterAudioLevel::GetMeterColours(int channel, MeterColour* background, MeterColour* zone1,
                                          MeterColour* zone2, MeterColour* zone3) {
  return ReadSettings(channel, [&](const MeterSettings& s) {
    Put(background, s.background);
    Put(zone1, s.zone1);
    Put(zone2, s.zone2);
    Put(zone3, s.zone3);
  });
}
HRESULT FilterAudioLevel::GetSegments(int channel, int* length, MeterColour* gap) {
  return ReadSettings(channel, [&](const MeterSettings& s) {
    Put(length, static_cast<int>(s.segmentLength));
    Put(gap, s.gap);
  });
}
HRESULT FilterAudioLevel::GetMeterSize(int channel, int* width, int* height) {
  return ReadSettings(channel, [&](const MeterSettings& s) {
    Put(width, static_cast<int>(s.meterWidth));
    Put(height, static_cast<int>(s.meterHeight));
  });
}

// A scale bottom of 0 dB or above breaks the scale factor, so it is refused like a segment
// length below 1 (a division by zero) and a meter without pixels.
HRESULT FilterAudioLevel::SetScaleBottom(int channel, float bottom) {
  // Written as a negated comparison so that NaN is refused as well: -60 passes, 0 and NaN do not.
  if (!(bottom < 0.0f)) return E_INVALIDARG;
  return ChangeSettings(channel, [&](MeterSettings& s) { s.scaleBottom = bottom; });
}
HRESULT FilterAudioLevel::SetScaleTop(int channel, float top) {
  return ChangeSettings(channel, [&](MeterSettings& s) { s.scaleTop = top; });
}
HRESULT FilterAudioLevel::SetMeterFlags(int channel, int flags) {
  return ChangeSettings(channel, [&](MeterSettings& s) { s.flags = static_cast<uint32_t>(flags); });
}
HRESULT FilterAudioLevel::SetZoneLevels(int channel, float first, float second) {
  return ChangeSettings(channel, [&](MeterSettings& s) {
    s.zoneBoundary1 = first;
    s.zoneBoundary2 = second;
  });
}
HRESULT FilterAudioLevel::SetMeterColours(int channel, MeterColour background, MeterColour zone1, MeterColour zone2,
                                          MeterColour zone3) {
  return ChangeSettings(channel, [&](MeterSettings& s) {
    s.background = background;
    s.zone1 = zone1;
    s.zone2 = zone2;
    s.zone3 = zone3;
  });
}
HRESULT FilterAudioLevel::SetSegments(int channel, int length, MeterColour gap) {
  if (length < 1) return E_INVALIDARG;
  return ChangeSettings(channel, [&](MeterSettings& s) {
    s.segmentLength = length;
    s.gap = gap;
  });
}
HRESULT FilterAudioLevel::SetMeterSize(int channel, int width, int height) {
  if (width <= 0 || height <= 0) return E_INVALIDARG;
  return ChangeSettings(channel, [&](MeterSettings& s) {
    s.meterWidth = width;
    s.meterHeight = height;
  });
}

}  // namespace ryxds
