#include "media/framework/testsupport/DvTestCapture.h"

#include <cmath>
#include <numbers>

#include "media/framework/testsupport/DvFrame.h"

#include "platform/dshow/Formats.h"
#include "platform/dshow/Guids.h"

namespace lvtest {

using ryxcommon::DS::MediaType;

MediaType DvMediaType() {
  MediaType type(ryxcommon::DS::MediaTypeRecord{MEDIATYPE_Interleaved, MEDIASUBTYPE_dvsd, FORMAT_DvInfo,
                                                sizeof(DVINFO), TRUE});
  type.bFixedSizeSamples = TRUE;
  type.bTemporalCompression = FALSE;
  // The size of a 625/50 frame, 12 * 150 * 80 = 144000, which is also what DvFrameSize(true)
  // gives.
  type.lSampleSize = 144000;
  return type;
}

int16_t DvTestTone(DWORD rate, LONG n) {
  // At 48000 a period is 48 samples, so n = 12 gives the peak 8192 and n = 36 gives -8192.
  return int16_t(std::lround(8192.0 * std::sin(2.0 * std::numbers::pi * 1000.0 * double(n) / double(rate))));
}

ComPtr<IBaseFilter> DvTestCapture::Create(const DvTestSettings& settings, DvTestCapture** device) {
  auto* capture = new DvTestCapture(nullptr, settings);
  ComPtr<IBaseFilter> filter;
  capture->GetInner()->QueryInterface(&filter.p());
  // Gives up the creation's reference, so that the returned filter alone keeps the object alive.
  // Without a filter nothing holds it, hence the null device; a device pointer is valid only while
  // the filter is held.
  capture->GetInner()->Release();
  if (device) *device = filter ? capture : nullptr;
  return filter;
}

DvTestCapture::DvTestCapture(IUnknown* outer, const DvTestSettings& settings)
    : ComObjectBase(outer), m_settings(settings) {
  SourceSettings source;
  source.type = DvMediaType();
  source.sampleSize = 4096;
  source.duration = settings.duration;
  source.limit = settings.limit;
  source.intervalMs = settings.intervalMs;
  source.pinId = u"1";
  const DWORD rate = settings.toneRate;
  if (rate) {
    // A tone overrides the settings' duration, because each sample must then be one whole PAL
    // frame.
    source.sampleSize = LONG(DvFrameSize(true));
    source.duration = kDvPalFrameTime;
    // The format block names the audio as a DV device's does.
    reinterpret_cast<DVINFO*>(source.type.pbFormat)->dwDVAAuxSrc = DvSourcePack(rate, true, int(rate / 25));
  }
  // COM lets an aggregated object be created only through IID_IUnknown; m_inner keeps that
  // non-delegating unknown.
  if (SUCCEEDED(TestSource::CreateInstance(nullptr, GetOwner(), IID_IUnknown, m_inner.ppv(), source))) {
    // The aggregated source's IBaseFilter is the TestSource itself; its count is ours.
    IBaseFilter* filter = nullptr;
    m_inner->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter));
    m_source = static_cast<TestSource*>(filter);
    // The query counted its reference on this object, the outer one. Keeping it would make the
    // object hold itself alive, so m_source stays a plain pointer that lives as long as m_inner.
    if (filter) filter->Release();
  }
  if (!m_source) return;
  m_source->OfferStreamConfig();
  if (rate)
    m_source->SetFill([rate](LONG number, BYTE* data, LONG) {
      DvFrameAudio audio;
      audio.rate = rate;
      // PAL runs at 25 frames a second: 1920 samples at 48000, 1764 at 44100 and 1280 at 32000,
      // all within kDvPalMostSamples.
      const LONG count = LONG(rate / 25);
      audio.samples.resize(2 * std::size_t(count));
      // The sample index runs on across frames, so the tone has no phase jump: at 48000, frame 2
      // starts at sample 3840.
      for (LONG i = 0; i < count; ++i)
        audio.samples[2 * std::size_t(i)] = audio.samples[2 * std::size_t(i) + 1] = DvTestTone(rate, number * count + i);
      // The video byte is the frame number modulo 256, so frame 256 is filled with 0 again.
      WriteDvFrame(audio, BYTE(number), data);
    });
}

DvTestCapture::~DvTestCapture() = default;

HRESULT DvTestCapture::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IAMTimecodeReader) return GetInterface(static_cast<IAMTimecodeReader*>(this), ppv);
  if (riid == IID_IAMTimecodeDisplay && m_settings.display)
    return GetInterface(static_cast<IAMTimecodeDisplay*>(this), ppv);
  // IUnknown must come from this object to keep a single COM identity. With the display switched
  // off, its query also ends up here and the inner source answers it.
  if (riid != IID_IUnknown && m_inner) return m_inner->QueryInterface(riid, ppv);
  return ComObjectBase::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT DvTestCapture::GetTCRProperty(LONG, LONG*) { return E_NOTIMPL; }
HRESULT DvTestCapture::SetTCRProperty(LONG, LONG) { return E_NOTIMPL; }
HRESULT DvTestCapture::put_VITCLine(LONG) { return E_NOTIMPL; }

HRESULT DvTestCapture::get_VITCLine(LONG* line) {
  if (!line) return E_POINTER;
  *line = m_settings.vitcLine;
  return S_OK;
}

HRESULT DvTestCapture::GetTimecode(TIMECODE_SAMPLE* sample) {
  if (!sample) return E_POINTER;
  std::lock_guard lock(m_mutex);
  // Failed calls count too, so a spell of failures still moves the rotation on. With three
  // timecodes, call 0 gives the first and call 3 gives it again.
  const int call = m_calls++;
  m_lastFlags = sample->dwFlags;
  // The test for an empty list also keeps the modulo below from dividing by zero.
  if (m_fail || m_settings.timecodes.empty()) return E_FAIL;
  sample->timecode.dwFrames = m_settings.timecodes[call % m_settings.timecodes.size()];
  return S_OK;
}

HRESULT DvTestCapture::GetTCDisplayEnable(LONG*) { return E_NOTIMPL; }
HRESULT DvTestCapture::SetTCDisplayEnable(LONG) { return E_NOTIMPL; }

HRESULT DvTestCapture::GetTCDisplay(LONG param, LONG* value) {
  if (!value) return E_POINTER;
  if (param != ED_TCD_POSITION) return E_INVALIDARG;
  *value = m_settings.position;
  return S_OK;
}

HRESULT DvTestCapture::SetTCDisplay(LONG, LONG) { return E_NOTIMPL; }

int DvTestCapture::TimecodeCalls() {
  std::lock_guard lock(m_mutex);
  return m_calls;
}

DWORD DvTestCapture::LastFlags() {
  std::lock_guard lock(m_mutex);
  return m_lastFlags;
}

void DvTestCapture::FailTimecode(bool fail) {
  std::lock_guard lock(m_mutex);
  m_fail = fail;
}

}  // namespace lvtest
