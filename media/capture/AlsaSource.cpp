/*
 * Lists the capture PCM devices of the ALSA cards and makes a filter of one, which streams 16-bit
 * PCM. Creation opens the device briefly to probe its formats, closes it, then opens the card's
 * mixer, which stays open until the filter is destroyed. In a run the base class's worker calls
 * OpenStream, Capture for one buffer after another, and CloseStream; the PCM handle, frame count,
 * time origin and discontinuity flag carry over between these calls. The line pin works on the
 * mixer element under the filter lock, apart from the stream.
 */
#include "media/capture/AlsaSource.h"

#include <cmath>
#include <cstring>

#include "media/framework/PcmMediaType.h"
#include "media/framework/PropertyPages.h"
#include "platform/dshow/Guids.h"
#include "platform/win32/WideString.h"

using ryxcommon::DS::MediaType;

namespace {

constexpr CLSID kClassId = GuidFromText("{5E2B3C71-9D4A-4F6E-8B1C-2A7D9E0F4C14}");
// The order counts: ProbeFormats keeps it, so the first rate the hardware takes heads the
// capabilities and gives the fallback initial format.
constexpr unsigned kRates[] = {48000, 44100, 32000, 22050, 16000, 11025, 8000};

// The card's capture volume control: "Capture" when present, else the first with a volume.
snd_mixer_elem_t* CaptureElement(snd_mixer_t* mixer) {
  snd_mixer_elem_t* found = nullptr;
  for (snd_mixer_elem_t* element = snd_mixer_first_elem(mixer); element; element = snd_mixer_elem_next(element)) {
    // An inactive element is passed over even when its name is "Capture".
    if (!snd_mixer_selem_is_active(element) || !snd_mixer_selem_has_capture_volume(element)) continue;
    if (std::strcmp(snd_mixer_selem_get_name(element), "Capture") == 0) return element;
    if (!found) found = element;
  }
  return found;
}

// Null when a step fails; the filter then goes on without a volume line. The caller owns the
// handle.
snd_mixer_t* OpenMixer(const std::string& card) {
  snd_mixer_t* mixer = nullptr;
  if (snd_mixer_open(&mixer, 0) < 0) return nullptr;
  // The order is fixed: attach the card, register the simple element class, then load. There are
  // no elements to walk before the load.
  if (snd_mixer_attach(mixer, card.c_str()) < 0 || snd_mixer_selem_register(mixer, nullptr, nullptr) < 0 ||
      snd_mixer_load(mixer) < 0) {
    snd_mixer_close(mixer);
    return nullptr;
  }
  return mixer;
}

}  // namespace

// Asks only the control interfaces, so no PCM device is opened until an entry's creator function
// is called. A card whose control cannot be opened is left out.
std::vector<CaptureDeviceEntry> ListAlsaDevices() {
  std::vector<CaptureDeviceEntry> list;
  // -1 asks for the first card, and snd_card_next sets it to -1 again after the last one, which
  // ends the loop. The device loop below works the same way.
  int card = -1;
  while (snd_card_next(&card) == 0 && card >= 0) {
    const std::string cardName = "hw:" + std::to_string(card);
    snd_ctl_t* control = nullptr;
    if (snd_ctl_open(&control, cardName.c_str(), 0) < 0) continue;
    snd_ctl_card_info_t* cardInfo = nullptr;
    snd_ctl_card_info_alloca(&cardInfo);
    snd_pcm_info_t* pcmInfo = nullptr;
    snd_pcm_info_alloca(&pcmInfo);
    if (snd_ctl_card_info(control, cardInfo) == 0) {
      int device = -1;
      while (snd_ctl_pcm_next_device(control, &device) == 0 && device >= 0) {
        // The query goes by device, subdevice and direction, so these are set first. A
        // playback-only device fails it and is skipped.
        snd_pcm_info_set_device(pcmInfo, unsigned(device));
        snd_pcm_info_set_subdevice(pcmInfo, 0);
        snd_pcm_info_set_stream(pcmInfo, SND_PCM_STREAM_CAPTURE);
        if (snd_ctl_pcm_info(control, pcmInfo) < 0) continue;
        const std::string name =
            std::string(snd_ctl_card_info_get_name(cardInfo)) + ": " + snd_pcm_info_get_name(pcmInfo);
        const std::string pcm = cardName + "," + std::to_string(device);
        // The creator holds its own copies of both strings because it runs after this loop has
        // ended. Device 0 of card 1 gives "hw:1,0" for the stream and "hw:1" for the mixer.
        list.push_back({Utf8ToUtf16(name), [pcm, cardName](REFIID riid, void** ppv) {
                          return AlsaSource::CreateInstance(nullptr, riid, ppv, pcm, cardName);
                        }});
      }
    }
    snd_ctl_close(control);
  }
  return list;
}

// An empty list means that the device takes no 16-bit PCM in a format offered here. The tests do
// not narrow the parameters, so each one sees the device's whole range.
std::vector<CaptureFormat> AlsaSource::ProbeFormats(snd_pcm_t* pcm) {
  std::vector<CaptureFormat> formats;
  snd_pcm_hw_params_t* parameters = nullptr;
  snd_pcm_hw_params_alloca(&parameters);
  if (snd_pcm_hw_params_any(pcm, parameters) < 0) return formats;
  if (snd_pcm_hw_params_test_format(pcm, parameters, SND_PCM_FORMAT_S16_LE) < 0) return formats;
  // A device with 48000 and 44100 Hz in mono and stereo gives four entries: 48000 mono, 48000
  // stereo, 44100 mono, 44100 stereo.
  for (unsigned rate : kRates) {
    if (snd_pcm_hw_params_test_rate(pcm, parameters, rate, 0) < 0) continue;
    for (unsigned channels = 1; channels <= 2; ++channels) {
      if (snd_pcm_hw_params_test_channels(pcm, parameters, channels) < 0) continue;
      formats.push_back(PcmCaptureFormat(WORD(channels), rate, 16));
    }
  }
  return formats;
}

HRESULT AlsaSource::CreateInstance(IUnknown* outer, REFIID riid, void** ppv, const std::string& device,
                                   const std::string& card) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  snd_pcm_t* pcm = nullptr;
  // Non-blocking, so that a device in use fails at once instead of holding up the caller.
  if (snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK) < 0)
    return VFW_E_NO_CAPTURE_HARDWARE;
  std::vector<CaptureFormat> formats = ProbeFormats(pcm);
  snd_pcm_close(pcm);
  // The constructor takes the first format as its fallback, so an empty list must not get that
  // far.
  if (formats.empty()) return VFW_E_NO_CAPTURE_HARDWARE;
  snd_mixer_t* mixer = OpenMixer(card);
  // The element belongs to the mixer and lasts only as long as it. Both may be null; the filter
  // then has its capture pin alone.
  snd_mixer_elem_t* element = mixer ? CaptureElement(mixer) : nullptr;
  return ryxcommon::DS::CreateFilter<AlsaSource>(nullptr, outer, riid, ppv, device, std::move(formats), mixer,
                                                 element);
}

AlsaSource::AlsaSource(IUnknown* outer, LONG* objectCounter, std::string device, std::vector<CaptureFormat> formats,
                       snd_mixer_t* mixer, snd_mixer_elem_t* element)
    : CaptureSource(outer, objectCounter, kClassId, sizeof(AUDIO_STREAM_CONFIG_CAPS)),
      m_device(std::move(device)),
      m_formats(std::move(formats)),
      m_mixer(mixer),
      m_element(element) {
  // 44.1 kHz stereo where the device has it, else its first format.
  const MediaType preferred = ryxcommon::DS::PcmMediaType(2, 44100, 16);
  bool found = false;
  for (const CaptureFormat& format : m_formats) found = found || format.type == preferred;
  // Called from here and not from the base constructor, because it reads the formats through a
  // virtual method that needs m_formats in place.
  SetInitialFormat(found ? preferred : m_formats.front().type);
}

AlsaSource::~AlsaSource() {
  // The worker calls this class's virtual methods and uses its members, so it must be joined
  // before they go.
  EndWorker();
  if (m_mixer) snd_mixer_close(m_mixer);
}

HRESULT AlsaSource::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_ISpecifyPropertyPages) return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
  if (riid == IID_IAlsaCaptureMixer) return GetInterface(static_cast<IAlsaCaptureMixer*>(this), ppv);
  return CaptureSource::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT AlsaSource::GetPages(CAUUID* pages) { return ryxcommon::DS::GetSinglePropertyPage(CLSID_AlsaMixerPage, pages); }

// The line pin is handed out only with an element, in step with GetPinCount. Its methods rely on
// this and use the element and mixer without null checks.
ryxcommon::DS::BasePin* AlsaSource::GetPin(int index) {
  if (index == 1 && m_element) return &m_line;
  return CaptureSource::GetPin(index);
}

HRESULT AlsaSource::ApplyFormat(const AM_MEDIA_TYPE& type, MediaType* actual) {
  const WAVEFORMATEX* wave = ryxcommon::DS::GetWaveFormat(type);
  if (type.majortype != MEDIATYPE_Audio || type.subtype != MEDIASUBTYPE_PCM || !wave) return VFW_E_INVALIDMEDIATYPE;
  // The type is rebuilt from channels, rate and bits, so other fields of the caller's format block
  // do not affect the comparison, and the filter keeps the rebuilt type.
  const MediaType wanted = ryxcommon::DS::PcmMediaType(wave->nChannels, wave->nSamplesPerSec, wave->wBitsPerSample);
  for (const CaptureFormat& format : m_formats)
    if (format.type == wanted) {
      *actual = wanted;
      return S_OK;
    }
  return VFW_E_INVALIDMEDIATYPE;
}

// A fiftieth of a second: 44100 Hz stereo has 176400 bytes per second, so a buffer is 3528 bytes
// or 882 frames, and eight of them hold 160 ms.
void AlsaSource::DefaultBuffers(LONG* size, LONG* count) {
  *size = LONG(ryxcommon::DS::GetWaveFormat(CurrentFormat())->nAvgBytesPerSec / 50);
  *count = 8;
}

HRESULT AlsaSource::OpenStream() {
  const WAVEFORMATEX* wave = ryxcommon::DS::GetWaveFormat(CurrentFormat());
  if (snd_pcm_open(&m_pcm, m_device.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK) < 0) {
    m_pcm = nullptr;
    return VFW_E_NO_CAPTURE_HARDWARE;
  }
  // The 0 refuses resampling in software; 500000 microseconds is the latency asked for, which
  // leaves room for late reads before an overrun.
  const int result = snd_pcm_set_params(m_pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED,
                                        wave->nChannels, wave->nSamplesPerSec, 0, 500000);
  if (result < 0 || snd_pcm_start(m_pcm) < 0) return VFW_E_NO_CAPTURE_HARDWARE;
  // The three stamp values are reset together once the device runs: frames count from zero, zero
  // lies at the present stream time, and the first sample is marked as a break.
  m_frames = 0;
  m_origin = StreamTime();
  m_discontinuity = true;
  return S_OK;
}

void AlsaSource::CloseStream() {
  if (m_pcm) snd_pcm_close(m_pcm);
  m_pcm = nullptr;
}

// Fills one sample by non-blocking reads, so that a stop is noticed between them. S_FALSE ends the
// stream quietly, while a failure is reported as a lost device.
HRESULT AlsaSource::Capture(IMediaSample* sample) {
  const WAVEFORMATEX* wave = ryxcommon::DS::GetWaveFormat(CurrentFormat());
  BYTE* data = nullptr;
  // Whole frames only: at 11025 Hz mono the default 441 bytes hold 220 frames.
  const LONG capacity = CaptureBytes(sample) / wave->nBlockAlign;
  if (capacity <= 0 || FAILED(sample->GetPointer(&data))) return E_FAIL;
  const LONGLONG rate = wave->nSamplesPerSec;
  LONG filled = 0;
  for (;;) {
    if (StopRequested()) return S_FALSE;
    // A stop time inside the buffer ends it there, once the frames before it are read.
    const LONG wanted = FramesBeforeStopTime(m_origin, m_frames, rate, capacity);
    // The limit is worked out on every pass because StopAt may set a stop time while the buffer
    // fills. It can then lie below what has been read already.
    if (filled >= wanted) break;
    const snd_pcm_sframes_t read =
        snd_pcm_readi(m_pcm, data + filled * wave->nBlockAlign, snd_pcm_uframes_t(wanted - filled));
    if (read > 0) {
      filled += LONG(read);
    } else if (read == -EAGAIN || read == 0) {
      // Waits at most 50 ms before the stop flag is looked at again.
      snd_pcm_wait(m_pcm, 50);
    } else if (read == -EPIPE || read == -ESTRPIPE) {  // overrun: the lost frames have no stamps
      // After an overrun, recovery only prepares the stream; capture has to be started again.
      if (snd_pcm_recover(m_pcm, int(read), 1) < 0 || snd_pcm_start(m_pcm) < 0) return E_FAIL;
      m_frames = 0;
      m_origin = StreamTime();
      m_discontinuity = true;
      // The frames read so far lie before the gap, and one pair of stamps cannot span it, so they
      // are dropped.
      filled = 0;
    } else {
      return E_FAIL;  // unplugged or broken
    }
  }
  if (filled == 0) return S_FALSE;
  // Both stamps come from the running frame count, so rounding does not add up and one sample's
  // stop is the next one's start. At 44100 Hz, 882 frames from zero give 0 to 200000, which is 20
  // ms.
  REFERENCE_TIME start = m_origin + m_frames * 10000000 / rate;
  REFERENCE_TIME stop = m_origin + (m_frames + filled) * 10000000 / rate;
  sample->SetActualDataLength(filled * wave->nBlockAlign);
  sample->SetTime(&start, &stop);
  sample->SetSyncPoint(TRUE);
  sample->SetDiscontinuity(m_discontinuity);
  m_discontinuity = false;
  m_frames += filled;
  return S_OK;
}

AlsaSource::LinePin::LinePin(AlsaSource* source) : InputPin(source, u"Capture"), m_source(source) {}

HRESULT AlsaSource::LinePin::QueryInterface(REFIID riid, void** ppv) {
  if (ppv && riid == IID_IAMAudioInputMixer) return GetInterface(static_cast<IAMAudioInputMixer*>(this), ppv);
  return InputPin::QueryInterface(riid, ppv);
}

HRESULT AlsaSource::LinePin::put_Enable(BOOL enable) {
  ryxcommon::DS::FilterLock lock(m_source);
  // A line without a switch cannot be turned off: enabling succeeds and disabling is refused.
  if (!snd_mixer_selem_has_capture_switch(m_source->m_element)) return enable ? S_OK : E_NOTIMPL;
  return snd_mixer_selem_set_capture_switch_all(m_source->m_element, enable ? 1 : 0) < 0 ? E_FAIL : S_OK;
}

HRESULT AlsaSource::LinePin::get_Enable(BOOL* enable) {
  if (!enable) return E_POINTER;
  ryxcommon::DS::FilterLock lock(m_source);
  // Takes in changes made by other programs, since the mixer handle keeps its own copy of the
  // values.
  snd_mixer_handle_events(m_source->m_mixer);
  // Stays 1 for a line without a switch, which then reads as on.
  int on = 1;
  if (snd_mixer_selem_has_capture_switch(m_source->m_element) &&
      snd_mixer_selem_get_capture_switch(m_source->m_element, SND_MIXER_SCHN_FRONT_LEFT, &on) < 0)
    return E_FAIL;
  *enable = on ? TRUE : FALSE;
  return S_OK;
}

HRESULT AlsaSource::LinePin::put_MixLevel(double level) {
  // Written as a negated range so that NaN is refused too.
  if (!(level >= 0.0 && level <= 1.0)) return E_INVALIDARG;
  ryxcommon::DS::FilterLock lock(m_source);
  long low = 0, high = 0;
  if (snd_mixer_selem_get_capture_volume_range(m_source->m_element, &low, &high) < 0) return E_FAIL;
  // The card's steps are coarser than the level: in a range of 0 to 31, 0.5 becomes step 16 and
  // reads back as about 0.516.
  const long value = low + std::lround(level * double(high - low));
  return snd_mixer_selem_set_capture_volume_all(m_source->m_element, value) < 0 ? E_FAIL : S_OK;
}

HRESULT AlsaSource::LinePin::get_MixLevel(double* level) {
  if (!level) return E_POINTER;
  ryxcommon::DS::FilterLock lock(m_source);
  snd_mixer_handle_events(m_source->m_mixer);
  long low = 0, high = 0, value = 0;
  // A range without extent fails here, before it becomes a division by zero.
  if (snd_mixer_selem_get_capture_volume_range(m_source->m_element, &low, &high) < 0 || high <= low ||
      snd_mixer_selem_get_capture_volume(m_source->m_element, SND_MIXER_SCHN_FRONT_LEFT, &value) < 0)
    return E_FAIL;
  *level = double(value - low) / double(high - low);
  return S_OK;
}
