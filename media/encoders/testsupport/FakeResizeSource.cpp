/*
 * Generates frames on a worker thread and pushes them through the single output pin. Run starts
 * the worker with the pin's allocator, and the worker calls PushOne until it is asked to stop or
 * the limit is reached. Stop, Pause and the destructor finish the worker before doing anything
 * else. The frame number belongs to the filter and is never reset, so a later Run goes on where
 * the last one ended, and after the limit it brings only EndOfStream.
 */
#include "media/encoders/testsupport/FakeResizeSource.h"

#include <algorithm>
#include <cstring>

#include "media/encoders/testsupport/SyntheticVideo.h"
#include "media/framework/InterfaceArray.h"
#include "media/framework/MediaTypeFunctions.h"
#include "platform/win32/Thread.h"

namespace lvtest {

using ryxcommon::DS::MediaType;

namespace {

constexpr CLSID kClassId = GuidFromText("{9E2B4C61-3A7D-4F08-B5C2-6D1E8A4F7B02}");
constexpr DWORD kStopRequest = 1;

// A full luma plane and two chroma planes of a quarter each: 640x480 takes 460800 bytes.
LONG FrameBytes(const FrameSize& size) { return size.width * size.height * 3 / 2; }

}  // namespace

ComPtr<FakeResizeSource> FakeResizeSource::Create(const ResizeSourceSettings& settings) {
  IBaseFilter* filter = nullptr;
  if (FAILED(ryxcommon::DS::CreateFilter<FakeResizeSource>(nullptr, nullptr, IID_IBaseFilter,
                                                           reinterpret_cast<void**>(&filter), settings)))
    return {};
  ComPtr<FakeResizeSource> typed;
  // Attach takes over the reference that CreateFilter returned, without adding another.
  typed.Attach(static_cast<FakeResizeSource*>(filter));
  return typed;
}

FakeResizeSource::FakeResizeSource(IUnknown* outer, LONG* objectCounter, const ResizeSourceSettings& settings)
    : BaseFilter(outer, objectCounter, kClassId), m_settings(settings) {
  m_output.RebuildMediaTypes();
}

// Ends the thread while all members still exist; the counters are declared after the worker and
// would be destroyed before it.
FakeResizeSource::~FakeResizeSource() { m_worker.Finish(); }

ryxcommon::DS::BasePin* FakeResizeSource::GetPin(int index) { return index == 0 ? &m_output : nullptr; }

LONG FakeResizeSource::Limit() const {
  // Given start times override the limit: three of them mean three frames, whatever limit says.
  return m_settings.starts.empty() ? m_settings.limit : static_cast<LONG>(m_settings.starts.size());
}

HRESULT FakeResizeSource::Stop() {
  // Finished before the base class changes state, so that no frame is pushed during or after the
  // change.
  m_worker.Finish();
  return BaseFilter::Stop();
}

HRESULT FakeResizeSource::Pause() {
  m_worker.Finish();
  return BaseFilter::Pause();
}

HRESULT FakeResizeSource::Run(REFERENCE_TIME start) {
  ryxcommon::DS::FilterLock lock(this);
  const HRESULT hr = BaseFilter::Run(start);
  // An unconnected pin has no allocator, and the filter then runs without a worker.
  if (SUCCEEDED(hr) && m_output.AllocatorInUse()) m_worker.Start(m_output.AllocatorInUse());
  return hr;
}

FakeResizeSource::Output::Output(FakeResizeSource* source)
    : OutputPin(source, u"Output", nullptr, false), m_source(source) {}

HRESULT FakeResizeSource::Output::CheckMediaType(const AM_MEDIA_TYPE* type) {
  return type && m_source->m_settings.type.MatchesPartial(*type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

void FakeResizeSource::Output::RebuildMediaTypes() { m_mediaTypes.assign(1, m_source->m_settings.type); }

HRESULT FakeResizeSource::Output::ProposeMediaType(const AM_MEDIA_TYPE* requested, MediaType* proposal) {
  // With no type requested the pin offers its own; a requested one is copied only if it passes the
  // same check as a connection.
  if (!requested) {
    *proposal = m_source->m_settings.type;
    return S_OK;
  }
  if (CheckMediaType(requested) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
  ryxcommon::DS::CopyMediaType(requested, proposal, true);
  return S_OK;
}

void FakeResizeSource::Output::DecideAllocatorProperties(ALLOCATOR_PROPERTIES& properties) {
  OutputPin::DecideAllocatorProperties(properties);
  // A buffer holds the bundle or the largest picture; the byte before the payload is the marker.
  properties.cbBuffer = std::max<LONG>(properties.cbBuffer, sizeof(InterfaceArray));
  for (const FrameSize& size : m_source->m_settings.sizes) properties.cbBuffer = std::max(properties.cbBuffer, FrameBytes(size));
  properties.cbPrefix = std::max<LONG>(properties.cbPrefix, 1);
  // One frame holds its bundle and up to one picture per stream at once, so three streams need
  // four buffers. With fewer, PushOne would wait for a buffer that it holds itself.
  properties.cBuffers = std::max<LONG>(properties.cBuffers, static_cast<LONG>(m_source->m_settings.sizes.size()) + 1);
}

void FakeResizeSource::Worker::Start(IMemAllocator* allocator) {
  // A second Run while the worker is alive leaves it and its allocator as they are.
  if (ThreadExists()) return;
  // Set before the thread is created, since PushOne uses it from the first frame.
  m_allocator = allocator;
  Create();
}

void FakeResizeSource::Worker::Finish() {
  // ThreadProc answers this request with its final Reply. The allocator reference is dropped last
  // because PushOne draws on it until the thread ends.
  if (ThreadExists()) CallWorker(kStopRequest);
  Close();
  m_allocator.Reset();
}

DWORD FakeResizeSource::Worker::ThreadProc() {
  DWORD code = 0;
  while (!CheckRequest(&code)) {
    if (!PushOne()) {
      if (IPin* peer = m_source->m_output.ConnectedPin()) peer->EndOfStream();
      // After EndOfStream the thread waits here for the stop request, so that Finish still finds
      // someone to answer it. Both ways out of the loop meet at the one Reply.
      GetRequest();
      break;
    }
  }
  Reply(S_OK);
  return 0;
}

bool FakeResizeSource::Worker::PushOne() {
  const ResizeSourceSettings& settings = m_source->m_settings;
  const LONG number = m_source->m_next;
  const LONG limit = m_source->Limit();
  // A negative limit never ends, and a limit of 0 goes straight to EndOfStream.
  if (limit >= 0 && number >= limit) return false;
  // At the default duration frame 3 runs from 999999 to 1333332. Given starts may leave gaps or
  // overlap, as stop is always one duration later.
  REFERENCE_TIME start = settings.starts.empty() ? number * settings.duration : settings.starts[std::size_t(number)];
  REFERENCE_TIME stop = start + settings.duration;

  // When no buffer comes, PushOne returns true with m_next unchanged, so the same frame is tried
  // again and buffers already taken are released. The short sleep keeps those retries from
  // spinning.
  auto take = [&](ComPtr<IMediaSample>& sample) {
    if (SUCCEEDED(m_allocator->GetBuffer(&sample.p(), nullptr, nullptr, 0)) && sample) return true;
    Sleep(1);
    return false;
  };
  ComPtr<IMediaSample> bundle;
  if (!take(bundle)) return true;
  const FOURCC fourcc = settings.type.subtype.Data1;
  std::vector<ComPtr<IMediaSample>> pictures;
  InterfaceArray array;
  array.count = static_cast<LONG>(settings.sizes.size());
  for (std::size_t i = 0; i < settings.sizes.size() && i < InterfaceArray::kSlots; ++i) {
    const FrameSize size = settings.sizes[i];
    // Searches only the streams before this one. For 640x480, 320x240, 640x480 the third stream
    // reuses the first picture, and the frame takes two picture buffers.
    const auto same = std::find_if(settings.sizes.begin(), settings.sizes.begin() + i,
                                   [&](const FrameSize& s) { return s.width == size.width && s.height == size.height; });
    if (same != settings.sizes.begin() + i) {
      array.samples[i] = array.samples[same - settings.sizes.begin()];
      continue;
    }
    ComPtr<IMediaSample> picture;
    if (!take(picture)) return true;
    BYTE* data = nullptr;
    picture->GetPointer(&data);
    if (settings.painter) {
      settings.painter(size.width, size.height, number, data);
    } else {
      const std::vector<std::uint8_t> frame = SyntheticFrame(fourcc, size.width, size.height, number);
      std::memcpy(data, frame.data(), frame.size());
    }
    picture->SetActualDataLength(FrameBytes(size));
    picture->SetTime(&start, &stop);
    picture->SetDiscontinuity(FALSE);
    picture->SetPreroll(FALSE);
    array.samples[i] = picture;
    // Holds the pictures until PushOne returns, which is after the bundle that names them has been
    // delivered.
    pictures.push_back(std::move(picture));
  }
  BYTE* payload = nullptr;
  bundle->GetPointer(&payload);
  array.Store(payload);
  // Writes the byte before the payload, which the prefix requested in DecideAllocatorProperties
  // makes room for.
  InterfaceArray::SetReferenceFlag(payload);
  bundle->SetActualDataLength(sizeof(InterfaceArray));
  bundle->SetTime(&start, &stop);
  // Advanced before delivery, so a refused frame is counted and not sent again.
  m_source->m_next = number + 1;
  // Only S_OK counts as delivered; S_FALSE, though a success code, counts as refused.
  if (m_source->m_output.Deliver(bundle) == S_OK)
    ++m_source->m_delivered;
  else
    ++m_source->m_refused;
  if (settings.intervalMs) Sleep(settings.intervalMs);
  return true;
}

}  // namespace lvtest
