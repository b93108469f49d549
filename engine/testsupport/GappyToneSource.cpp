/*
 * Hands out a fixed number of silent PCM buffers whose timestamps leave a hole after each, then
 * keeps the worker waiting until the stream ends. OpenStream resets the count, and each Capture
 * call fills one sample and advances it. Formats, SetInitialFormat and ApplyFormat all name the
 * same single format, which is what makes kBufferBytes last exactly kBufferTime.
 */
#include "engine/testsupport/GappyToneSource.h"

#include <cstring>

#include "media/framework/PcmMediaType.h"
#include "media/framework/testsupport/CreateTestFilter.h"
#include "platform/dshow/Guids.h"

namespace lvtest {

namespace {
constexpr CLSID kClassId = GuidFromText("{8C0F5E2A-3B71-4D9E-A6C4-51E2F7B90D38}");
constexpr REFERENCE_TIME kBufferTime = 1000000;  // 100 ms
constexpr REFERENCE_TIME kPeriod = 2 * kBufferTime;
}  // namespace

ComPtr<GappyToneSource> GappyToneSource::Create(int buffers) {
  return CreateTestFilter<GappyToneSource>(nullptr, buffers);
}

GappyToneSource::GappyToneSource(IUnknown* outer, LONG* objectCounter, int buffers)
    : CaptureSource(outer, objectCounter, kClassId, sizeof(AUDIO_STREAM_CONFIG_CAPS)), m_buffers(buffers) {
  SetInitialFormat(ryxcommon::DS::PcmMediaType(2, 44100, 16));
}

// The worker runs this class's Capture, so it has to end before the members go.
GappyToneSource::~GappyToneSource() { EndWorker(); }

std::vector<CaptureFormat> GappyToneSource::Formats() { return {PcmCaptureFormat(2, 44100, 16)}; }

HRESULT GappyToneSource::ApplyFormat(const AM_MEDIA_TYPE& type, ryxcommon::DS::MediaType* actual) {
  const WAVEFORMATEX* wave = ryxcommon::DS::GetWaveFormat(type);
  if (type.majortype != MEDIATYPE_Audio || type.subtype != MEDIASUBTYPE_PCM || !wave || wave->nChannels != 2 ||
      wave->nSamplesPerSec != 44100 || wave->wBitsPerSample != 16)
    return VFW_E_INVALIDMEDIATYPE;
  *actual = ryxcommon::DS::PcmMediaType(2, 44100, 16);
  return S_OK;
}

void GappyToneSource::DefaultBuffers(LONG* size, LONG* count) {
  *size = kBufferBytes;
  *count = 4;
}

HRESULT GappyToneSource::OpenStream() {
  m_next = 0;
  m_finished = false;
  return S_OK;
}

HRESULT GappyToneSource::Capture(IMediaSample* sample) {
  // This is the request after the last buffer. The loop waits one period at a time until
  // WaitForStreamTime reports false, and only then does S_FALSE go back.
  if (m_next == m_buffers) {
    m_finished = true;
    while (WaitForStreamTime(StreamTime() + kPeriod)) {
    }
    return S_FALSE;
  }
  BYTE* data = nullptr;
  if (sample->GetSize() < kBufferBytes || FAILED(sample->GetPointer(&data))) return E_FAIL;
  // Buffer 3 runs from 600 to 700 ms and is held back until 700 ms, when a device would have
  // recorded it.
  REFERENCE_TIME start = m_next * kPeriod, stop = start + kBufferTime;
  if (!WaitForStreamTime(stop)) return S_FALSE;
  std::memset(data, 0, kBufferBytes);
  sample->SetActualDataLength(kBufferBytes);
  sample->SetTime(&start, &stop);
  sample->SetSyncPoint(TRUE);
  sample->SetDiscontinuity(m_next == 0);
  ++m_next;
  return S_OK;
}

}  // namespace lvtest
