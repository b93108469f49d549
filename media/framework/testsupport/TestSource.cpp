/*
 * Produces samples on a worker thread that Run starts with the output pin's allocator and
 * connected peer. For each sample the worker takes a buffer, fills it from the script or by its
 * number, delivers it through the output pin and counts the answer. Stop and Pause end the worker
 * before they change the state in the base class. The sample number is kept across them, so a
 * later Run goes on with the next sample instead of starting again at 0.
 */
#include "media/framework/testsupport/TestSource.h"

#include <algorithm>
#include <cstring>

#include "media/framework/MediaTypeFunctions.h"
#include "media/framework/testsupport/CreateTestFilter.h"
#include "platform/win32/Thread.h"

namespace lvtest {

using ryxcommon::DS::MediaType;

namespace {
constexpr CLSID kClassId = GuidFromText("{3C1F4E2A-7B55-4D0E-9A61-0D2B7E5C9A01}");
constexpr DWORD kStopRequest = 1;
}  // namespace

HRESULT TestSource::CreateInstance(LONG* objectCounter, IUnknown* outer, REFIID riid, void** ppv,
                                   const SourceSettings& settings) {
  return ryxcommon::DS::CreateFilter<TestSource>(objectCounter, outer, riid, ppv, settings);
}

ComPtr<TestSource> TestSource::Create(LONG* objectCounter, const SourceSettings& settings) {
  return CreateTestFilter<TestSource>(objectCounter, settings);
}

TestSource::TestSource(IUnknown* outer, LONG* objectCounter, const SourceSettings& settings)
    : BaseFilter(outer, objectCounter, kClassId), m_settings(settings) {
  m_output.RebuildMediaTypes();
}

// The thread uses the source's members, so it has to end before they are destroyed.
TestSource::~TestSource() { m_worker.Finish(); }

void TestSource::SetScript(std::vector<ScriptedSample> script, bool endOfStream) {
  m_script = std::move(script);
  m_endOfStream = endOfStream;
}

ryxcommon::DS::BasePin* TestSource::GetPin(int index) { return index == 0 ? &m_output : nullptr; }

HRESULT TestSource::Stop() {
  m_worker.Finish();
  return BaseFilter::Stop();
}

HRESULT TestSource::Pause() {
  m_worker.Finish();
  return BaseFilter::Pause();
}

HRESULT TestSource::Run(REFERENCE_TIME start) {
  ryxcommon::DS::FilterLock lock(this);
  const HRESULT hr = BaseFilter::Run(start);
  // With no allocator negotiated the filter still runs, but no worker is started and no samples
  // are made.
  if (SUCCEEDED(hr) && m_output.AllocatorInUse()) m_worker.Start(m_output.AllocatorInUse(), m_output.ConnectedPin());
  return hr;
}

// Reads the source's settings while the source is still being constructed, so m_settings must stay
// declared before m_output.
TestSource::Output::Output(TestSource* source)
    : OutputPin(source, source->m_settings.pinId, nullptr, true), m_source(source) {}

HRESULT TestSource::Output::CheckMediaType(const AM_MEDIA_TYPE* type) {
  return type && m_source->m_settings.type.MatchesPartial(*type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT TestSource::Output::QueryInterface(REFIID riid, void** ppv) {
  if (ppv && riid == IID_IAMStreamConfig && m_source->m_streamConfig) {
    *ppv = static_cast<IAMStreamConfig*>(this);
    AddRef();
    return S_OK;
  }
  return OutputPin::QueryInterface(riid, ppv);
}

// Only checks the type: the settings are const, so an accepted format changes nothing.
HRESULT TestSource::Output::SetFormat(AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  return CheckMediaType(type) == S_OK ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT TestSource::Output::GetFormat(AM_MEDIA_TYPE** type) {
  if (!type) return E_POINTER;
  *type = m_source->m_settings.type.CopyToNewRecord();
  return *type ? S_OK : E_OUTOFMEMORY;
}

// The size of 0 goes with GetStreamCaps, which leaves the caller's capability buffer untouched.
HRESULT TestSource::Output::GetNumberOfCapabilities(int* count, int* size) {
  if (!count || !size) return E_POINTER;
  *count = 1;
  *size = 0;
  return S_OK;
}

HRESULT TestSource::Output::GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE*) {
  if (!type) return E_POINTER;
  if (index != 0) return S_FALSE;
  return GetFormat(type);
}

void TestSource::Output::RebuildMediaTypes() { m_mediaTypes.assign(1, m_source->m_settings.type); }

HRESULT TestSource::Output::GetCurrentPosition(LONGLONG* current) {
  if (!current) return E_POINTER;
  *current = m_source->m_next * m_source->m_settings.duration;
  return S_OK;
}

HRESULT TestSource::Output::ProposeMediaType(const AM_MEDIA_TYPE* requested, MediaType* proposal) {
  if (!requested) {
    *proposal = m_source->m_settings.type;
    return S_OK;
  }
  if (CheckMediaType(requested) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
  ryxcommon::DS::CopyMediaType(requested, proposal, true);
  return S_OK;
}

// Raises the buffer size to the largest of the base class's choice, sampleSize and the longest
// scripted sample, because PushOne copies scripted bytes without comparing sizes. A base choice of
// 1000 with scripted samples of 400 and 5000 bytes gives 5000. This is why the script has to be
// set before connecting.
void TestSource::Output::DecideAllocatorProperties(ALLOCATOR_PROPERTIES& properties) {
  OutputPin::DecideAllocatorProperties(properties);
  properties.cbBuffer = std::max(properties.cbBuffer, m_source->m_settings.sampleSize);
  for (const ScriptedSample& scripted : m_source->m_script)
    properties.cbBuffer = std::max(properties.cbBuffer, LONG(scripted.bytes.size()));
}

void TestSource::Worker::Start(IMemAllocator* allocator, IPin* peer) {
  // A second Run while the worker exists leaves it as it is, with its allocator and peer.
  if (ThreadExists()) return;
  m_allocator = allocator;
  m_peer = peer;
  // The new thread reads the allocator and the peer without a lock, so both are set before it is
  // created.
  Create();
}

// Ends the thread, if there is one. The request is answered between two samples, so the call waits
// for a delivery in progress. The allocator and the peer are let go last, since the worker uses
// them until it ends.
void TestSource::Worker::Finish() {
  if (ThreadExists()) CallWorker(kStopRequest);
  Close();
  m_allocator.Reset();
  m_peer.Reset();
}

DWORD TestSource::Worker::ThreadProc() {
  DWORD code = 0;
  while (!CheckRequest(&code)) {
    if (!PushOne()) {
      // The sample number stays at the limit, so a Run after a stop comes straight here and sends
      // EndOfStream again.
      if (m_peer && m_source->m_endOfStream) m_peer->EndOfStream();
      // Waits for the stop request after the last sample, so that the Reply below answers a Finish
      // that is waiting for it.
      GetRequest();
      break;
    }
  }
  Reply(S_OK);
  return 0;
}

bool TestSource::Worker::PushOne() {
  const SourceSettings& settings = m_source->m_settings;
  const LONG number = m_source->m_next;
  const bool scripted = !m_source->m_script.empty();
  // A script's length replaces the settings' limit. With 3 scripted samples, numbers 0 to 2 are
  // delivered and number 3 ends the stream; a limit of 0 ends it at once, and a negative one never
  // does.
  const LONG limit = scripted ? LONG(m_source->m_script.size()) : settings.limit;
  if (limit >= 0 && number >= limit) return false;
  ComPtr<IMediaSample> sample;
  if (FAILED(m_allocator->GetBuffer(&sample.p(), nullptr, nullptr, 0))) {
    // No buffer was available: the number is not used up, and returning true lets ThreadProc look
    // for a stop request before the next try. The sleep keeps these tries from spinning.
    Sleep(1);
    return true;
  }
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  // Numbered samples fill the whole buffer, so their length is the size the allocator gives, not
  // sampleSize itself.
  const LONG size = sample->GetSize();
  if (scripted) {
    const ScriptedSample& next = m_source->m_script[std::size_t(number)];
    std::copy(next.bytes.begin(), next.bytes.end(), data);
    sample->SetActualDataLength(LONG(next.bytes.size()));
    REFERENCE_TIME start = next.start, stop = next.stop;
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(next.sync);
    sample->SetPreroll(next.preroll);
  } else {
    if (m_source->m_fill)
      m_source->m_fill(number, data, size);
    else
      std::memset(data, number & 0xFF, static_cast<std::size_t>(size));
    sample->SetActualDataLength(size);
    // With the default duration of 400000, sample 3 runs from 1200000 to 1600000.
    REFERENCE_TIME start = number * settings.duration, stop = start + settings.duration;
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(TRUE);
  }
  // Raised before the delivery, so a position query made while sample 2 is being delivered already
  // answers for sample 3. Refused samples use up their number too.
  m_source->m_next = number + 1;
  if (m_source->m_output.Deliver(sample) == S_OK)
    ++m_source->m_delivered;
  else
    ++m_source->m_refused;
  // Drops the worker's reference before the pause, so that it does not keep the buffer from the
  // allocator meanwhile.
  sample.Reset();
  if (settings.intervalMs) Sleep(settings.intervalMs);
  return true;
}

}  // namespace lvtest
