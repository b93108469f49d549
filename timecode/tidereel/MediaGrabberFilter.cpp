/*
 * Holds the grabber's settings and pins and does its work on a sample. The host stores a timecode
 * reader and a callback through ITCSettings; RunTimecodeStep later takes both, unpacks the current
 * timecode and reports it. UpdateOutputType lets the output pin offer what the inputs have agreed
 * on.
 */
#include "timecode/tidereel/MediaGrabberFilter.h"

namespace MediaGrabber {

HRESULT Filter::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  return ryxcommon::DS::CreateFilter<Filter>(nullptr, outer, riid, ppv);
}

Filter::Filter(IUnknown* outer, LONG* objectCounter) : BaseFilter(outer, objectCounter, CLSID_MediaGrabber) {}

HRESULT Filter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == uuidof<ITCSettings>()) return GetInterface(static_cast<ITCSettings*>(this), ppv);
  return BaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT Filter::SetTimecodeReader(IAMTimecodeReader* reader) {
  if (!reader) return E_FAIL;
  std::lock_guard lock(m_settingsMutex);
  // Attach adopts the caller's reference without adding one, and replaces any earlier reader.
  m_reader.Attach(reader);
  return S_OK;
}

HRESULT Filter::SetSampleCallback(SampleCallback callback) {
  if (!callback) return E_FAIL;
  std::lock_guard lock(m_settingsMutex);
  m_callback = callback;
  return S_OK;
}

ryxcommon::DS::BasePin* Filter::GetPin(int index) {
  switch (index) {
    case 0:
      return &m_input;
    case 1:
      return &m_output;
    case 2:
      return &m_input2;
    default:
      return nullptr;
  }
}

void Filter::RunTimecodeStep(IMediaSample* sample) {
  ComPtr<IAMTimecodeReader> reader;
  SampleCallback callback = nullptr;
  {
    // Both are copied under the lock and used after it, so a slow device or callback does not
    // block the setters. The local reference keeps the reader alive if it is replaced meanwhile.
    std::lock_guard lock(m_settingsMutex);
    reader = m_reader;
    callback = m_callback;
  }
  if (!reader || !callback) return;
  TIMECODE_SAMPLE timecode{};
  timecode.dwFlags = ED_DEVCAP_TIMECODE_READ;
  if (FAILED(reader->GetTimecode(&timecode))) return;
  BYTE digits[8];
  // Lowest nibble first: 0x01385924 gives digits[0] = 4, the frame units, up to digits[7] = 0, the
  // hour tens.
  for (int i = 0; i < 8; ++i) digits[i] = static_cast<BYTE>((timecode.timecode.dwFrames >> (4 * i)) & 0xF);
  // A sample without a time reports 0.
  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = 0;
  if (FAILED(sample->GetTime(&start, &stop))) start = 0;
  callback(&start, digits);
}

void Filter::UpdateOutputType() {
  if (m_output.IsConnected()) return;
  if (IsVideoType(m_input.CurrentType())) {
    m_output.CopyType(m_input.CurrentType());
  } else if (IsDvType(m_input2.CurrentType())) {
    m_output.CopyType(m_input2.CurrentType());
  }
  m_output.RebuildMediaTypes();
}

}  // namespace MediaGrabber

HRESULT MediaGrabberCreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  return MediaGrabber::Filter::CreateInstance(outer, riid, ppv);
}
