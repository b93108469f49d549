/*
 * Presents the muxer as a filter with a video input, an audio input and one output. Starting and
 * stopping are passed on to m_output, metadata is answered from the video input's format and from
 * m_output, and seeking is relayed to whatever feeds the inputs. Most seeking calls go through
 * Seek, which asks one upstream; SetTimeFormat and SetPositions must reach both, so that the two
 * streams stay together. Seeking holds the filter lock while upstream answers.
 */
#include "flvmuxlib/Filter.h"

#include <atomic>

#include "flvmuxlib/SnapshotEnumerator.h"
#include "media/framework/PropertyPages.h"
#include "platform/dshow/GraphInterfaces.h"

namespace RyxFlvMux {

using ryxcommon::DS::FilterLock;

namespace {

// The process-wide instance counter: the first filter is 0.
std::atomic<int> g_instances{0};

}  // namespace

HRESULT Filter::CreateInstance(LONG* moduleLock, IUnknown* outer, REFIID riid, void** ppv) {
  return ryxcommon::DS::CreateFilter<Filter>(moduleLock, outer, riid, ppv);
}

// m_output receives m_instance, so m_instance has to be declared before it in the class: members
// are initialized in declaration order.
Filter::Filter(IUnknown* outer, LONG* moduleLock)
    : BaseFilter(outer, moduleLock, CLSID_FlvMux), m_instance(g_instances++), m_output(this, m_instance) {}

HRESULT Filter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // Each cast selects the base whose interface is asked for; whatever is not listed here falls to
  // BaseFilter.
  if (riid == IID_ISpecifyPropertyPages) return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
  if (riid == uuidof<RyxFlvSDK::IFlvMetaData>()) return GetInterface(static_cast<RyxFlvSDK::IFlvMetaData*>(this), ppv);
  if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
  return BaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

// EnumPins lists the pins in this same order; keep the two alike.
ryxcommon::DS::BasePin* Filter::GetPin(int index) {
  switch (index) {
    case 0: return &m_video;
    case 1: return &m_audio;
    case 2: return &m_output;
    default: return nullptr;
  }
}

HRESULT Filter::EnumPins(IEnumPins** pins) {
  if (!pins) return E_POINTER;
  using Enum = SnapshotEnumerator<IEnumPins, IPin*, IPin*>;
  return Enum::Create(
      static_cast<IBaseFilter*>(this), {&m_video, &m_audio, &m_output},
      [](IPin* const& held, IPin** item) {
        *item = held;
        // The caller owns the pointer it receives, so it gets a reference of its own; the next
        // lambda gives back such a reference.
        held->AddRef();
        return S_OK;
      },
      [](IPin*& item) { item->Release(); }, {}, pins);
}

HRESULT Filter::QueryVendorInfo(LPWSTR* vendorInfo) {
  if (vendorInfo) *vendorInfo = nullptr;
  return E_NOTIMPL;
}

HRESULT Filter::StartStreaming() {
  // The output stream is initialized only after the base has started, so a failed start leaves
  // m_output untouched.
  const HRESULT hr = BaseFilter::StartStreaming();
  if (FAILED(hr)) return hr;
  m_output.initialize_stream();
  return S_OK;
}

void Filter::StopStreaming() {
  // A run in which nothing was taken ends without finalize_stream. The queues are released in
  // either case, and only after finalizing.
  if (m_output.AnythingTaken()) m_output.finalize_stream();
  m_output.ReleaseQueues();
  BaseFilter::StopStreaming();
}

// Without a graph, or with one that takes no events, the notification is silently dropped. The
// sink is asked for on each call and released on return, so the filter holds no lasting reference
// to the graph that holds it.
void Filter::NotifyGraph(long code, LONG_PTR first, LONG_PTR second) {
  IFilterGraph* graph = Graph();
  if (!graph) return;
  ComPtr<IMediaEventSink> sink;
  if (SUCCEEDED(graph->QueryInterface(IID_IMediaEventSink, sink.ppv())) && sink) sink->Notify(code, first, second);
}

HRESULT Filter::GetPages(CAUUID* pages) { return ryxcommon::DS::GetSinglePropertyPage(CLSID_FlvMuxFilterPage, pages); }

// RyxFlvSDK::IFlvMetaData

HRESULT Filter::GetDuration(double* seconds) {
  if (!seconds) return E_POINTER;
  FilterLock lock(this);
  *seconds = m_output.Duration();
  // A negative duration means it is not known; the value is still handed out, with S_FALSE.
  return *seconds < 0 ? S_FALSE : S_OK;
}

HRESULT Filter::GetWidth(double* width) {
  if (!width) return E_POINTER;
  FilterLock lock(this);
  // There may be no format; the answer is then 0 with S_FALSE rather than an error. GetHeight does
  // the same.
  const VIDEOINFOHEADER* format = m_video.Format();
  *width = format ? format->bmiHeader.biWidth : 0;
  return format ? S_OK : S_FALSE;
}

HRESULT Filter::GetHeight(double* height) {
  if (!height) return E_POINTER;
  FilterLock lock(this);
  const VIDEOINFOHEADER* format = m_video.Format();
  *height = format ? format->bmiHeader.biHeight : 0;
  return format ? S_OK : S_FALSE;
}

HRESULT Filter::GetFrameRate(double* fps) {
  if (!fps) return E_POINTER;
  FilterLock lock(this);
  const VIDEOINFOHEADER* format = m_video.Format();
  // Guards the division as well: an interval of 0 counts as unknown. 400000 units of 100 ns give
  // 25 fps.
  const bool known = format && format->AvgTimePerFrame > 0;
  *fps = known ? 1e7 / double(format->AvgTimePerFrame) : 0;
  return known ? S_OK : S_FALSE;
}

// S_FALSE says there is no value; *value is not written.
HRESULT Filter::GetReserved1(double* value) { return value ? S_FALSE : E_POINTER; }
HRESULT Filter::GetReserved2(double* value) { return value ? S_FALSE : E_POINTER; }

HRESULT Filter::GetCreationDate(BSTR* date) {
  if (!date) return E_POINTER;
  FilterLock lock(this);
  const std::string& text = m_output.CreationDate();
  *date = nullptr;
  if (text.empty()) return S_FALSE;
  // Each byte becomes one UTF-16 unit, which holds for ASCII text only.
  const std::u16string wide(text.begin(), text.end());
  *date = SysAllocStringLen(wide.data(), UINT(wide.size()));
  // The caller frees the string with SysFreeString.
  return *date ? S_OK : E_OUTOFMEMORY;
}

// IMediaSeeking

ComPtr<IMediaSeeking> Filter::UpstreamSeeking(ryxcommon::DS::BasePin& pin) {
  // Stays empty when the pin is unconnected or the upstream pin has no IMediaSeeking; callers that
  // care which it was check IsConnected themselves.
  ComPtr<IMediaSeeking> seeking;
  if (IPin* upstream = pin.ConnectedPin())
    if (FAILED(upstream->QueryInterface(IID_IMediaSeeking, seeking.ppv()))) seeking.Reset();
  return seeking;
}

// Runs the call on the video side's upstream and falls back to audio only if video offers no
// seeking; a failure of the call itself is returned without trying audio. E_FAIL means neither
// side can seek.
template <class Call>
HRESULT Filter::Seek(Call call) {
  FilterLock lock(this);
  ComPtr<IMediaSeeking> seeking = UpstreamSeeking(m_video);
  if (!seeking) seeking = UpstreamSeeking(m_audio);
  return seeking ? call(seeking.get()) : E_FAIL;
}

// This and the relays below pass the caller's pointers on unchecked and return the upstream answer
// as it is.
HRESULT Filter::GetCapabilities(DWORD* capabilities) {
  return Seek([&](IMediaSeeking* s) { return s->GetCapabilities(capabilities); });
}
HRESULT Filter::CheckCapabilities(DWORD* capabilities) {
  return Seek([&](IMediaSeeking* s) { return s->CheckCapabilities(capabilities); });
}
HRESULT Filter::IsFormatSupported(const GUID* format) {
  return Seek([&](IMediaSeeking* s) { return s->IsFormatSupported(format); });
}
HRESULT Filter::QueryPreferredFormat(GUID* format) {
  return Seek([&](IMediaSeeking* s) { return s->QueryPreferredFormat(format); });
}
HRESULT Filter::GetTimeFormat(GUID* format) {
  return Seek([&](IMediaSeeking* s) { return s->GetTimeFormat(format); });
}
HRESULT Filter::IsUsingTimeFormat(const GUID* format) {
  return Seek([&](IMediaSeeking* s) { return s->IsUsingTimeFormat(format); });
}
HRESULT Filter::GetDuration(LONGLONG* duration) {
  return Seek([&](IMediaSeeking* s) { return s->GetDuration(duration); });
}
HRESULT Filter::GetStopPosition(LONGLONG* stop) {
  return Seek([&](IMediaSeeking* s) { return s->GetStopPosition(stop); });
}
HRESULT Filter::GetCurrentPosition(LONGLONG* current) {
  return Seek([&](IMediaSeeking* s) { return s->GetCurrentPosition(current); });
}
HRESULT Filter::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                  const GUID* sourceFormat) {
  return Seek([&](IMediaSeeking* s) { return s->ConvertTimeFormat(target, targetFormat, source, sourceFormat); });
}
HRESULT Filter::GetPositions(LONGLONG* current, LONGLONG* stop) {
  return Seek([&](IMediaSeeking* s) { return s->GetPositions(current, stop); });
}
HRESULT Filter::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
  return Seek([&](IMediaSeeking* s) { return s->GetAvailable(earliest, latest); });
}
HRESULT Filter::SetRate(double rate) {
  return Seek([&](IMediaSeeking* s) { return s->SetRate(rate); });
}
HRESULT Filter::GetRate(double* rate) {
  return Seek([&](IMediaSeeking* s) { return s->GetRate(rate); });
}
HRESULT Filter::GetPreroll(LONGLONG* preroll) {
  return Seek([&](IMediaSeeking* s) { return s->GetPreroll(preroll); });
}

HRESULT Filter::SetTimeFormat(const GUID* format) {
  FilterLock lock(this);
  ComPtr<IMediaSeeking> video = UpstreamSeeking(m_video);
  ComPtr<IMediaSeeking> audio = UpstreamSeeking(m_audio);
  // A connected input that cannot seek rules out the change, and both inputs are checked before
  // either is touched. With nothing connected the call succeeds without effect.
  if (m_video.IsConnected() && !video) return E_FAIL;
  if (m_audio.IsConnected() && !audio) return E_FAIL;
  if (video) {
    const HRESULT hr = video->SetTimeFormat(format);
    if (FAILED(hr)) return hr;
  }
  if (audio) {
    const HRESULT hr = audio->SetTimeFormat(format);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT Filter::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) {
  FilterLock lock(this);
  // Positions change only while stopped, so no samples are flowing when the sources move.
  if (State() != State_Stopped) return VFW_E_NOT_STOPPED;
  ComPtr<IMediaSeeking> video = UpstreamSeeking(m_video);
  ComPtr<IMediaSeeking> audio = UpstreamSeeking(m_audio);
  if ((m_video.IsConnected() && !video) || (m_audio.IsConnected() && !audio)) return E_FAIL;
  // With audio alone there is nothing to align, so the caller's own pointers and flags go straight
  // through.
  if (!video) return audio ? audio->SetPositions(current, currentFlags, stop, stopFlags) : E_FAIL;
  LONGLONG videoCurrent = current ? *current : 0;
  LONGLONG videoStop = stop ? *stop : 0;
  // Video goes first and, through the added flags, reports in reference time where it really
  // landed. If 5 s is asked for and video settles on a key frame at 4 s, videoCurrent comes back
  // as 40000000 and audio is sent there too. Locals take the answers, because the caller may have
  // passed null or not asked for them.
  HRESULT hr = video->SetPositions(&videoCurrent, currentFlags | AM_SEEKING_ReturnTime, &videoStop,
                                   stopFlags | AM_SEEKING_ReturnTime);
  if (FAILED(hr)) return hr;
  // Only a caller that set the flag itself gets its value overwritten.
  if (current && (currentFlags & AM_SEEKING_ReturnTime)) *current = videoCurrent;
  if (stop && (stopFlags & AM_SEEKING_ReturnTime)) *stop = videoStop;
  // Audio gets the caller's original flags, but with the positions video returned.
  if (audio) hr = audio->SetPositions(&videoCurrent, currentFlags, &videoStop, stopFlags);
  return hr;
}

}  // namespace RyxFlvMux
