/*
 * Connects a capture device's timecode to a host callback. SetDevice comes first, since reading or
 * recording a value and attaching to a graph fail until a device is bound. AttachToGraph then
 * creates a grabber filter, gives it the device's reader and OnSampleTimecode, and connects it
 * behind the device. While streaming, the grabber calls OnSampleTimecode for a sample, which
 * formats the digits and passes the text to the one callback that all readers share.
 */
#include "timecode/tidereel/CTimecodeReader.h"

#include <initializer_list>
#include <new>

#include "timecode/tidereel/MediaGrabberFilter.h"


std::atomic<TimecodeCallback> CTimecodeReader::s_callback{nullptr};

namespace {

struct BitMapping {
  LONG deviceBit;
  LONG positionBit;
};

// The order of the list is the priority: a device value with both the bottom and the top bit gives
// kTimecodeBottom when bottom is listed first. Without a match the group adds nothing to the
// position.
LONG FirstMatch(LONG deviceValue, std::initializer_list<BitMapping> mappings) {
  for (const BitMapping& mapping : mappings)
    if (deviceValue & mapping.deviceBit) return mapping.positionBit;
  return 0;
}

}  // namespace

HRESULT CTimecodeReader::CreateInstance(REFIID riid, void** ppv) {
  if (riid != IID_IUnknown && riid != IID_ITimecode) {
    if (ppv) *ppv = nullptr;
    return E_INVALIDARG;
  }
  auto* reader = new (std::nothrow) CTimecodeReader;
  if (!reader) return E_OUTOFMEMORY;
  const HRESULT hr = reader->QueryInterface(riid, ppv);
  // The object is born with a count of 1 and QueryInterface adds the caller's reference. Dropping
  // the first one leaves the caller as sole owner, or deletes the object when QueryInterface
  // failed.
  reader->Release();
  return hr;
}

HRESULT CTimecodeReader::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_ITimecode) {
    *ppv = static_cast<ITimecode*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG CTimecodeReader::AddRef() { return static_cast<ULONG>(++m_refCount); }

ULONG CTimecodeReader::Release() {
  LONG count = m_refCount.load();
  // A failed exchange reloads count, so the test for 0 is repeated on the fresh value and the
  // count cannot drop below 0.
  do {
    if (count == 0) return 0;
  } while (!m_refCount.compare_exchange_weak(count, count - 1));
  if (count - 1 > 0) return static_cast<ULONG>(count - 1);
  delete this;
  return 0;
}

// The reader interface is only probed here and released again; later calls query the stored device
// anew. A refused device leaves the earlier binding in place.
HRESULT CTimecodeReader::SetDevice(IUnknown* device) {
  if (!device) return E_FAIL;
  ComPtr<IAMTimecodeReader> reader;
  if (FAILED(device->QueryInterface(&reader.p())) || !reader) return E_FAIL;
  m_device = device;
  return S_OK;
}

HRESULT CTimecodeReader::GetValue(LONG id, LONG* value) {
  if (!value) return E_POINTER;
  *value = 0;
  if (!m_device) return E_FAIL;
  switch (id) {
    case kTimecodeVitcLine: {
      ComPtr<IAMTimecodeReader> reader;
      if (FAILED(m_device->QueryInterface(&reader.p())) || !reader) return E_FAIL;
      LONG line = 0;
      if (FAILED(reader->get_VITCLine(&line))) return E_FAIL;
      *value = line;
      return S_OK;
    }
    // The 1 says that the device offers the display interface, not that the burn-in is switched
    // on.
    case kTimecodeBurnIn: {
      ComPtr<IAMTimecodeDisplay> display;
      if (FAILED(m_device->QueryInterface(&display.p())) || !display) return E_FAIL;
      *value = 1;
      return S_OK;
    }
    case kTimecodePosition:
      return ReadPosition(value);
    default:
      return E_FAIL;
  }
}

// Translates the device's position bits into the host's. A display at bottom centre gives 1 | 16 =
// 17.
HRESULT CTimecodeReader::ReadPosition(LONG* value) {
  ComPtr<IAMTimecodeDisplay> display;
  if (FAILED(m_device->QueryInterface(&display.p())) || !display) return E_FAIL;
  LONG device = 0;
  if (FAILED(display->GetTCDisplay(ED_TCD_POSITION, &device))) return E_FAIL;
  // The first set bit of each group wins: bottom before top, left before right.
  const LONG vertical = FirstMatch(device, {{ED_TCD_BOTTOM, kTimecodeBottom},
                                            {ED_TCD_MIDDLE, kTimecodeMiddle},
                                            {ED_TCD_TOP, kTimecodeTop}});
  const LONG horizontal = FirstMatch(device, {{ED_TCD_LEFT, kTimecodeLeft},
                                              {ED_TCD_CENTER, kTimecodeCenter},
                                              {ED_TCD_RIGHT, kTimecodeRight}});
  *value = vertical | horizontal;
  return S_OK;
}

HRESULT CTimecodeReader::SetValue(LONG id, LONG value) {
  if (!m_device) return E_FAIL;
  switch (id) {
    case kTimecodeVitcLine:
      m_vitcLine = value;
      return S_OK;
    case kTimecodeBurnIn:
      m_burnIn = value;
      return S_OK;
    case kTimecodePosition:
      // Splits the combined value: 17 gives vertical 1 and horizontal 16. Bits outside both masks
      // are dropped.
      m_vertical = value & kTimecodeVerticalMask;
      m_horizontal = value & kTimecodeHorizontalMask;
      return S_OK;
    default:
      return E_FAIL;
  }
}

HRESULT CTimecodeReader::AttachToGraph(IGraphBuilder* graph, IBaseFilter* device, IBaseFilter** filter) {
  if (!graph || !device || !filter || !m_device) return E_FAIL;
  *filter = nullptr;
  ComPtr<IAMTimecodeReader> reader;
  HRESULT hr = device->QueryInterface(&reader.p());
  if (FAILED(hr)) return hr;
  ComPtr<IBaseFilter> grabber;
  hr = MediaGrabberCreateInstance(nullptr, IID_IBaseFilter, grabber.ppv());
  if (FAILED(hr)) return hr;

  ComPtr<MediaGrabber::ITCSettings> settings;
  hr = grabber->QueryInterface(&settings.p());
  // Detach gives up this reference without releasing it, because the filter takes it over. Passing
  // the plain pointer would release it twice.
  if (SUCCEEDED(hr)) hr = settings->SetTimecodeReader(reader.Detach());
  if (SUCCEEDED(hr)) hr = settings->SetSampleCallback(&CTimecodeReader::OnSampleTimecode);
  settings.Reset();
  if (FAILED(hr)) return hr;

  hr = graph->AddFilter(grabber, u"Timecode Reader");
  if (FAILED(hr)) return hr;
  ComPtr<IPin> devicePin;
  ComPtr<IPin> grabberPin;
  hr = device->FindPin(u"1", &devicePin.p());
  if (SUCCEEDED(hr)) hr = grabber->FindPin(u"Input2", &grabberPin.p());
  if (SUCCEEDED(hr)) hr = graph->Connect(devicePin, grabberPin);
  // From AddFilter on, the graph holds the grabber, so a failed connection has to take it out
  // again or it would stay there unconnected.
  if (FAILED(hr)) {
    graph->RemoveFilter(grabber);
    return hr;
  }
  *filter = grabber.Detach();
  return S_OK;
}

HRESULT CTimecodeReader::SetCallback(TimecodeCallback callback) {
  if (!callback) return E_FAIL;
  s_callback.store(callback);
  return S_OK;
}

// The tens digits have narrower masks than the units, which removes any higher bits sharing their
// nibble. Digits {4, 2, 9, 5, 8, 3, 1, 0}, lowest first, become "01:38:59:24"; a d1 of 6 would
// still print 2.
std::string CTimecodeReader::FormatTimecode(const BYTE digits[8]) {
  const auto digit = [](BYTE value, BYTE mask) { return static_cast<char>('0' + (value & mask)); };
  return {digit(digits[7], 3), digit(digits[6], 15), ':', digit(digits[5], 7), digit(digits[4], 15), ':',
          digit(digits[3], 7), digit(digits[2], 15), ':', digit(digits[1], 3), digit(digits[0], 15)};
}

void CTimecodeReader::OnSampleTimecode(const REFERENCE_TIME* sampleStart, const BYTE digits[8]) {
  // Loaded once, so the pointer tested is the pointer called even if SetCallback runs in between.
  const TimecodeCallback callback = s_callback.load();
  if (!callback) return;
  const std::string text = FormatTimecode(digits);
  callback(sampleStart, text.c_str());
}
