/*
 * Fans one stream out to several downstream pins while keeping them on a single media type.
 * Receive hands a sample to the connected outputs under the filter mutex; each output's worker
 * then takes items from its queue in ServeOne and passes them on in Deliver, outside m_lock. Type
 * changes travel both ways: an output that agrees on another type has the upstream reconnected,
 * and a new input type has the connected outputs reconnected. The counts m_enqueued and m_handled
 * tell DeliverQueued and DeliverIfIdle whether work is outstanding, so code that takes an item off
 * a queue must also raise m_handled.
 */
#include "media/framework/FilterInfTee.h"

#include <algorithm>
#include <new>

#include "media/framework/MediaTypeFunctions.h"
#include "platform/dshow/Guids.h"

namespace ryxds {

using ryxcommon::DS::FilterLock;
using ryxcommon::DS::MediaType;
using ryxcommon::OS::Lock;

namespace {

constexpr CLSID kClassId = GuidFromText("{2FA13FFE-3EFE-48AA-BE01-57520A212931}");
// Longest single wait, in milliseconds, for m_wake or m_delivered; the waiting loops look at the
// queue state again after it.
constexpr DWORD kIdleWaitMs = 50;

// The call on each connected output in list order; the last result (S_OK without one).
template <class Call>
HRESULT ForEachConnected(FilterInfTee* filter, Call call) {
  HRESULT hr = S_OK;
  for (const auto& output : filter->Outputs())
    if (output->IsConnected()) hr = call(*output);
  return hr;
}

}  // namespace

// ---- input pin ----

PinInputInfTee::PinInputInfTee(FilterInfTee* filter) : InputPin(filter, u"Input"), m_owner(filter) {}

// QueryAccept refuses with S_FALSE, which is a success code, hence the comparison with S_OK
// instead of FAILED. Free outputs have no peer and are passed over, so with nothing connected
// downstream every non-null type is accepted.
HRESULT PinInputInfTee::CheckMediaType(const AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  for (const auto& output : m_owner->Outputs())
    if (IPin* peer = output->ConnectedPin(); peer && peer->QueryAccept(type) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT PinInputInfTee::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
  FilterLock lock(m_filter);
  const HRESULT hr = InputPin::ReceiveConnection(connector, type);
  if (FAILED(hr)) return hr;
  // Outputs connected before the input follow the new input type; a refusal leaves them as they are.
  for (const auto& output : m_owner->Outputs()) {
    // Free outputs only refresh the type they offer. For connected ones, Connect sees
    // Reconnecting() and adds no pin, which also keeps m_outputs from growing while this loop
    // walks it.
    if (!output->IsConnected())
      output->RebuildMediaTypes();
    else if (!(output->ConnectionType() == m_mediaType))
      m_owner->ReconnectPin(output.get(), &m_mediaType);
  }
  return S_OK;
}

HRESULT PinInputInfTee::Disconnect() {
  FilterLock lock(m_filter);
  const HRESULT hr = InputPin::Disconnect();
  // During a reconnection the input is expected to come back, possibly with another type, so the
  // outputs keep their peers. Otherwise they are cut off, since the tee has no type to offer
  // without its input.
  if (hr != S_OK || m_owner->Reconnecting()) return hr;
  IFilterGraph* graph = m_filter->Graph();
  for (const auto& output : m_owner->Outputs()) {
    if (!output->IsConnected()) {
      output->RebuildMediaTypes();
      continue;
    }
    // Holds a reference of its own: output->Disconnect resets m_connected, and the peer has to
    // outlive the calls on both ends. Each end is disconnected separately because
    // PinOutputInfTee::Disconnect clears only its own side.
    ComPtr<IPin> peer = output->ConnectedPin();
    if (graph) {
      graph->Disconnect(peer);
      graph->Disconnect(output.get());
    } else {
      peer->Disconnect();
      output->Disconnect();
    }
  }
  return S_OK;
}

HRESULT PinInputInfTee::QueryInternalConnections(IPin** pins, ULONG* count) {
  if (!count) return E_POINTER;
  FilterLock lock(m_filter);
  const auto& outputs = m_owner->Outputs();
  // Checked before the pins pointer, so a caller can ask for the size with a null array and a
  // count of 0. With 3 outputs and *count = 2, *count becomes 3 and nothing is written.
  if (*count < outputs.size()) {
    *count = static_cast<ULONG>(outputs.size());
    return S_FALSE;
  }
  if (!pins) return E_POINTER;
  ULONG written = 0;
  for (const auto& output : outputs) {
    pins[written++] = output.get();
    // The caller receives one reference per pin and has to release it.
    output->AddRef();
  }
  *count = written;
  return S_OK;
}

HRESULT PinInputInfTee::EndOfStream() {
  FilterLock lock(m_filter);
  return ForEachConnected(m_owner, [](PinOutputInfTee& output) { return output.PassEndOfStream(); });
}

HRESULT PinInputInfTee::BeginFlush() {
  FilterLock lock(m_filter);
  return ForEachConnected(m_owner, [](PinOutputInfTee& output) { return output.PassBeginFlush(); });
}

HRESULT PinInputInfTee::EndFlush() {
  FilterLock lock(m_filter);
  return ForEachConnected(m_owner, [](PinOutputInfTee& output) { return output.PassEndFlush(); });
}

HRESULT PinInputInfTee::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  FilterLock lock(m_filter);
  return ForEachConnected(m_owner,
                          [&](PinOutputInfTee& output) { return output.PassNewSegment(start, stop, rate); });
}

HRESULT PinInputInfTee::Receive(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  // Held for the fan-out, which only queues: the output list cannot change under it.
  FilterLock lock(m_filter);
  // The worker and queue are in use in Paused as well as Running; only Stopped refuses samples.
  if (m_filter->State() == State_Stopped) return VFW_E_WRONG_STATE;
  // Paused, what arrives is an upstream's last output on its way to a stop (an encoder's drain):
  // it goes on before the call returns, as the stop that follows would drop it from the queue.
  const bool paused = m_filter->State() == State_Paused;
  ForEachConnected(m_owner, [&](PinOutputInfTee& output) {
    // DeliverIfIdle returns false when older items are pending, and the sample then queues behind
    // them, so order is kept. Upstream gets S_OK whatever a single output does with the sample, so
    // one consumer's refusal does not stop the others.
    if (!paused || !output.DeliverIfIdle(sample)) output.QueueSample(sample);
    return S_OK;
  });
  return S_OK;
}

// ---- output pin ----

PinOutputInfTee::PinOutputInfTee(FilterInfTee* filter, std::u16string id)
    : PinIdText{std::move(id)}, OutputPin(filter, PinIdText::text.c_str(), nullptr, true), m_owner(filter) {
  RebuildMediaTypes();
}

PinOutputInfTee::~PinOutputInfTee() {
  Close();
  ReleaseQueuedSamples();
}

ryxcommon::DS::BasePin* PinOutputInfTee::OtherPin() const { return &m_owner->Input(); }

// Asks the upstream pin first, then the peers of the other outputs. This pin is left out because
// its own peer is the one now negotiating the type.
HRESULT PinOutputInfTee::CheckMediaType(const AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  IPin* upstream = m_owner->Input().ConnectedPin();
  if (!upstream) return VFW_E_NOT_CONNECTED;
  if (upstream->QueryAccept(type) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
  for (const auto& output : m_owner->Outputs()) {
    if (output.get() == this) continue;
    if (IPin* peer = output->ConnectedPin(); peer && peer->QueryAccept(type) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
  }
  return S_OK;
}

HRESULT PinOutputInfTee::Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) {
  if (!receivePin) return E_POINTER;
  FilterLock lock(m_filter);
  if (m_connected) return VFW_E_ALREADY_CONNECTED;
  if (m_filter->State() != State_Stopped) return VFW_E_NOT_STOPPED;
  PinInputInfTee& input = m_owner->Input();
  if (!input.IsConnected()) return E_UNEXPECTED;
  ComPtr<IMemInputPin> memInput;
  HRESULT hr = receivePin->QueryInterface(IID_IMemInputPin, memInput.ppv());
  if (FAILED(hr)) return hr;
  if (type && input.CheckMediaType(type) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;

  // From here on the receiving pin may hold a connection to this one, so a later failure has to
  // undo both sides.
  hr = AgreeMediaType(receivePin, type);
  if (FAILED(hr)) return hr;
  m_downstreamInput = memInput;
  // A reconnection started by the tee itself: this pin was already in use, and a free output
  // already exists beside it.
  if (m_owner->Reconnecting()) {
    RebuildMediaTypes();
    return S_OK;
  }
  // If the input runs on type A and this receiver agreed on B, the upstream is asked to reconnect
  // with B. The reconnection can also cost this pin its own connection, hence the second look at
  // m_connected. Without a graph ReconnectPin fails, so only the input's current type can be
  // connected.
  if (!(m_mediaType == input.ConnectionType()) &&
      (FAILED(m_owner->ReconnectPin(input.ConnectedPin(), &m_mediaType)) || !m_connected)) {
    // Undo the connection the receiving pin has already accepted.
    ComPtr<IPin> peer = m_connected;
    m_downstreamInput.Reset();
    m_connected.Reset();
    m_mediaType = MediaType();
    if (peer) peer->Disconnect();
    RebuildMediaTypes();
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  RebuildMediaTypes();
  m_owner->AddOutputPin();
  return S_OK;
}

HRESULT PinOutputInfTee::Disconnect() {
  FilterLock lock(m_filter);
  if (m_filter->State() != State_Stopped) return VFW_E_NOT_STOPPED;
  // S_FALSE makes a repeated disconnect harmless. The pin stays in m_outputs and can be connected
  // again.
  if (!m_connected) return S_FALSE;
  m_downstreamInput.Reset();
  m_connected.Reset();
  m_mediaType = MediaType();
  RebuildMediaTypes();
  return S_OK;
}

HRESULT PinOutputInfTee::EnumMediaTypes(IEnumMediaTypes** types) {
  if (!types) return E_POINTER;
  ComPtr<IPin> upstream;
  {
    // The mutex covers only taking the reference; the call into the upstream filter is made
    // without it.
    FilterLock lock(m_filter);
    upstream = m_owner->Input().ConnectedPin();
  }
  if (!upstream) {
    *types = nullptr;
    return VFW_E_NOT_CONNECTED;
  }
  return upstream->EnumMediaTypes(types);
}

// A connected pin offers just its agreed type, a free one the input's type. Without an input
// connection the list is empty.
void PinOutputInfTee::RebuildMediaTypes() {
  m_mediaTypes.clear();
  const PinInputInfTee& input = m_owner->Input();
  if (m_connected)
    m_mediaTypes.push_back(m_mediaType);
  else if (input.IsConnected())
    m_mediaTypes.push_back(input.ConnectionType());
}

// Paused counts as streaming, so control calls are queued then too and keep their place among the
// samples.
bool PinOutputInfTee::Streaming() const { return m_filter->State() != State_Stopped; }

void PinOutputInfTee::Enqueue(Item item) {
  {
    Lock lock(&m_lock);
    if (item.kind == Kind::Sample) {
      // Only samples are refused during a flush. Control items get in regardless, which
      // PassEndFlush relies on, as it queues its item while m_flushing is still set.
      if (m_flushing) return;
      if (m_queuedSamples >= kMaxQueuedSamples) {
        // Control items are skipped, since losing an end of stream or a segment would mislead the
        // consumer. With 64 samples queued as NewSegment, S1 ... S64, the arrival of S65 removes
        // S1 and leaves NewSegment, S2 ... S65, again 64 samples.
        for (auto oldest = m_queue.begin(); oldest != m_queue.end(); ++oldest) {
          if (oldest->kind != Kind::Sample) continue;
          REFERENCE_TIME start = 0, stop = 0;
          oldest->sample->GetTime(&start, &stop);
          m_queue.erase(oldest);
          --m_queuedSamples;
          // A dropped item counts as handled; otherwise m_handled could never catch up with
          // m_enqueued and DeliverQueued would wait forever.
          ++m_handled;
          ++m_dropped;
          const std::string id(PinIdText::text.begin(), PinIdText::text.end());
          m_owner->Log().Printf("%s: queue full [%zu samples], dropped st=%.6f", id.c_str(), kMaxQueuedSamples,
                                static_cast<double>(start) / 10000000.0);
          break;
        }
      }
      ++m_queuedSamples;
    }
    m_queue.push_back(std::move(item));
    ++m_enqueued;
  }
  m_wake.Set();
}

void PinOutputInfTee::QueueSample(IMediaSample* sample) { Enqueue({Kind::Sample, sample}); }

HRESULT PinOutputInfTee::PassEndOfStream() {
  if (!Streaming()) return m_connected->EndOfStream();
  Enqueue({Kind::EndOfStream, {}});
  return S_OK;
}

HRESULT PinOutputInfTee::PassBeginFlush() {
  {
    Lock lock(&m_lock);
    m_flushing = true;
    // An item the worker has already popped is not in this size; ServeOne counts it after
    // delivery. With 3 items outstanding, one of them in delivery, this adds 2 and the worker the
    // last 1.
    m_handled += m_queue.size();
    m_queue.clear();
    m_queuedSamples = 0;
  }
  // Called directly, past the queue and outside m_lock, because a flush has to reach a consumer
  // whose Receive is still blocking the worker.
  return m_connected->BeginFlush();
}

HRESULT PinOutputInfTee::PassEndFlush() {
  if (!Streaming()) {
    Lock lock(&m_lock);
    m_flushing = false;
    return m_connected->EndFlush();
  }
  // Behind a delivery still in progress; samples after it queue behind it.
  Enqueue({Kind::EndFlush, {}});
  Lock lock(&m_lock);
  m_flushing = false;
  return S_OK;
}

HRESULT PinOutputInfTee::PassNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  if (!Streaming()) return m_connected->NewSegment(start, stop, rate);
  Enqueue({Kind::NewSegment, {}, start, stop, rate});
  return S_OK;
}

void PinOutputInfTee::Deliver(const Item& item) {
  switch (item.kind) {
    case Kind::Sample:
      // Refused samples are released at once: nothing would ever deliver them again.
      m_downstreamInput->Receive(item.sample);
      break;
    case Kind::EndOfStream:
      m_connected->EndOfStream();
      break;
    case Kind::EndFlush:
      m_connected->EndFlush();
      break;
    case Kind::NewSegment:
      m_connected->NewSegment(item.start, item.stop, item.rate);
      break;
  }
}

bool PinOutputInfTee::ServeOne() {
  Item item{Kind::Sample, {}};
  {
    Lock lock(&m_lock);
    if (m_queue.empty()) return false;
    // Moved out under the lock and delivered without it, so a slow consumer does not block Enqueue
    // or PassBeginFlush.
    item = std::move(m_queue.front());
    m_queue.pop_front();
    if (item.kind == Kind::Sample) --m_queuedSamples;
  }
  Deliver(item);
  {
    Lock lock(&m_lock);
    // Raised only after delivery, so an item in the worker's hands still counts as outstanding.
    ++m_handled;
  }
  m_delivered.Set();
  return true;
}

bool PinOutputInfTee::DeliverIfIdle(IMediaSample* sample) {
  {
    Lock lock(&m_lock);
    // Unequal counts cover both queued items and one the worker is delivering. During a flush the
    // refusal sends the sample to QueueSample, which discards it.
    if (m_enqueued != m_handled || m_delivering || m_flushing) return false;
    m_delivering = true;
  }
  Deliver({Kind::Sample, sample});
  {
    Lock lock(&m_lock);
    m_delivering = false;
  }
  return true;
}

// Only what is queued now: a live upstream that still runs goes on queueing behind it.
void PinOutputInfTee::DeliverQueued() {
  uint64_t queued = 0;
  {
    Lock lock(&m_lock);
    // With m_enqueued = 10 and m_handled = 7, the wait ends once m_handled reaches 10; an eleventh
    // item does not prolong it.
    queued = m_enqueued;
  }
  for (;;) {
    {
      Lock lock(&m_lock);
      if (m_handled >= queued) return;
    }
    // The timeout matters because a flush or a drop raises m_handled without setting m_delivered.
    m_delivered.Lock(kIdleWaitMs);
  }
}

void PinOutputInfTee::Idle() { m_wake.Lock(kIdleWaitMs); }

void PinOutputInfTee::ReleaseQueuedSamples() {
  Lock lock(&m_lock);
  // Counted as handled, as in PassBeginFlush. Clearing m_flushing below lets samples in on the
  // next run even if a flush was never ended.
  m_handled += m_queue.size();
  m_queue.clear();
  m_queuedSamples = 0;
  m_flushing = false;
}

size_t PinOutputInfTee::QueuedSamples() {
  Lock lock(&m_lock);
  return m_queuedSamples;
}

LONG PinOutputInfTee::DroppedSamples() {
  Lock lock(&m_lock);
  return m_dropped;
}

// ---- filter ----

HRESULT FilterInfTee::CreateInstance(LONG* objectCounter, IUnknown* outer, REFIID riid, void** ppv) {
  return ryxcommon::DS::CreateFilter<FilterInfTee>(objectCounter, outer, riid, ppv);
}

FilterInfTee::FilterInfTee(IUnknown* outer, LONG* objectCounter) : BaseFilter(outer, objectCounter, kClassId) {
  AddOutputPin();
}

FilterInfTee::~FilterInfTee() = default;

HRESULT FilterInfTee::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IPersistStream) return GetInterface(static_cast<IPersistStream*>(this), ppv);
  if (riid == IID_ISpecifyPropertyPages) return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
  return BaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT FilterInfTee::GetPages(CAUUID*) { return E_NOTIMPL; }

int FilterInfTee::GetPinCount() { return static_cast<int>(m_outputs.size()) + 1; }

// Index 0 is the input and outputs follow from 1: with 2 outputs, index 2 gives m_outputs[1] and
// index 3 gives null.
ryxcommon::DS::BasePin* FilterInfTee::GetPin(int index) {
  if (index == 0) return &m_input;
  if (index < 1 || index > static_cast<int>(m_outputs.size())) return nullptr;
  return m_outputs[static_cast<size_t>(index - 1)].get();
}

void FilterInfTee::AddOutputPin() {
  // A pin that cannot be made leaves the filter without a free output; nothing else changes.
  auto pin = std::unique_ptr<PinOutputInfTee>(
      new (std::nothrow) PinOutputInfTee(this, u"Output" + [](int n) {
        // Decimal digits are ASCII, so widening char by char is exact: a counter of 12 names the
        // pin Output12.
        const std::string digits = std::to_string(n);
        return std::u16string(digits.begin(), digits.end());
      }(++m_outputNameCounter)));
  if (!pin) return;
  m_outputs.push_back(std::move(pin));
  BumpVersion();
}

HRESULT FilterInfTee::ReconnectPin(IPin* pin, const AM_MEDIA_TYPE* type) {
  IFilterGraph* graph = Graph();
  if (!graph) return E_NOINTERFACE;
  ComPtr<IFilterGraph2> graph2;
  const bool extended = SUCCEEDED(graph->QueryInterface(IID_IFilterGraph2, graph2.ppv())) && graph2;
  m_reconnecting = true;
  const HRESULT hr = extended ? graph2->ReconnectEx(pin, type) : graph->Reconnect(pin);
  m_reconnecting = false;
  return hr;
}

HRESULT FilterInfTee::StartStreaming() {
  if (!m_log.IsOpen()) m_log.Open("tee.txt", u"Tee", false);
  for (const auto& output : m_outputs)
    if (output->IsConnected()) output->Start();
  return BaseFilter::StartStreaming();
}

// The pointers stay usable after the mutex is released: m_outputs only grows, and growth moves the
// unique_ptrs, not the pins.
std::vector<PinOutputInfTee*> FilterInfTee::ConnectedOutputsIn(std::initializer_list<FILTER_STATE> states) {
  std::vector<PinOutputInfTee*> outputs;
  FilterLock lock(this);
  if (std::find(states.begin(), states.end(), State()) != states.end())
    for (const auto& output : m_outputs)
      if (output->IsConnected()) outputs.push_back(output.get());
  return outputs;
}

// Without the filter mutex: a worker may be inside a downstream call.
HRESULT FilterInfTee::Pause() {
  for (PinOutputInfTee* output : ConnectedOutputsIn({State_Running})) output->DeliverQueued();
  return BaseFilter::Pause();
}

HRESULT FilterInfTee::Stop() {
  // Paused is included because workers already run there. When Stopped the list is empty and only
  // the base call remains.
  for (PinOutputInfTee* output : ConnectedOutputsIn({State_Running, State_Paused})) output->Finish();
  return BaseFilter::Stop();
}

void FilterInfTee::StopStreaming() {
  for (const auto& output : m_outputs) output->ReleaseQueuedSamples();
  BaseFilter::StopStreaming();
}

}  // namespace ryxds
