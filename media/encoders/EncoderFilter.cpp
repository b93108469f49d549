/*
 * Implements the pin handling and preview switching that video encoder filters have in common. The
 * constructor makes the first output pin without media types, because the derived class's hooks
 * cannot run yet; InitializePins fills in the lists afterwards. Later pins are appended to
 * m_outputs, so earlier pins keep their positions, which serve as stream indexes. A preview change
 * is only noted by RequestPreviewStream and is carried out by SwitchPreviewStream when a frame
 * comes.
 */
#include "media/encoders/EncoderFilter.h"

#include <algorithm>
#include <new>

#include "media/framework/VideoInfo.h"
#include "platform/dshow/GraphInterfaces.h"
#include "platform/dshow/Guids.h"

namespace ryxds {

using ryxcommon::DS::FilterLock;
using ryxcommon::DS::MediaType;

EncoderFilter::EncoderFilter(IUnknown* outer, LONG* objectCounter, REFCLSID classId)
    : BaseFilter(outer, objectCounter, classId) {
  AddOutputPin();
}

EncoderFilter::~EncoderFilter() {
  // Front first, as the references were taken.
  while (!m_outputs.empty()) {
    m_outputs.erase(m_outputs.begin());
    // Lowered pin by pin, so that SelfReferences matches the number of pins left.
    --m_outputCount;
  }
}

void EncoderFilter::InitializePins() {
  // Rebuilding the lists calls the derived class's hooks, which expect the filter mutex to be
  // held.
  FilterLock lock(this);
  m_input.RebuildMediaTypes();
  m_preview.RebuildMediaTypes();
  for (const auto& output : m_outputs) output->RebuildMediaTypes();
}

void EncoderFilter::AddOutputPin() {
  auto pin = std::make_unique<EncoderOutputPin>(this, ++m_outputNumber);
  // The pin's reference is on the inner unknown: it counts for the filter's own lifetime even
  // when the filter is aggregated.
  GetInner()->AddRef();
  // Must go with the AddRef above: SelfReferences reports this count as the references that the
  // pins hold.
  ++m_outputCount;
  // The raw pointer is kept because the move below empties pin.
  EncoderOutputPin* added = pin.get();
  m_outputs.push_back(std::move(pin));
  // The first pin is made by the constructor, before the hooks can answer.
  if (m_outputs.size() > 1) added->RebuildMediaTypes();
}

int EncoderFilter::GetPinCount() { return OutputPinCount() + 2; }

// With three outputs, indexes 2 to 4 are output pins, and index 5 gives null through the range
// check in Output.
ryxcommon::DS::BasePin* EncoderFilter::GetPin(int index) {
  if (index == 0) return &m_input;
  if (index == 1) return &m_preview;
  return Output(index - 2);
}

EncoderOutputPin* EncoderFilter::Output(int position) const {
  if (position < 0 || position >= OutputPinCount()) return nullptr;
  return m_outputs[static_cast<std::size_t>(position)].get();
}

int EncoderFilter::PositionOf(const EncoderOutputPin* pin) const {
  for (int i = 0; i < OutputPinCount(); ++i)
    if (m_outputs[static_cast<std::size_t>(i)].get() == pin) return i;
  return -1;
}

bool EncoderFilter::ReadBundle(IMediaSample* sample, InterfaceArray* bundle) {
  BYTE* data = nullptr;
  ALLOCATOR_PROPERTIES properties{};
  IMemAllocator* allocator = m_input.AllocatorInUse();
  const bool prefixed = allocator && SUCCEEDED(allocator->GetProperties(&properties)) && properties.cbPrefix >= 1;
  // The order of the tests matters: the mark is looked for only once the pointer, the prefix byte
  // and the length are known to be good. On failure the caller's bundle is left unchanged.
  if (FAILED(sample->GetPointer(&data)) || !data || !prefixed ||
      sample->GetActualDataLength() < static_cast<LONG>(sizeof(InterfaceArray)) || !InterfaceArray::HasReferenceFlag(data))
    return false;
  *bundle = InterfaceArray::Load(data);
  return true;
}

void EncoderFilter::DecideOutputAllocator(int, ALLOCATOR_PROPERTIES& properties) {
  // Raises a count of 0 or 1 to 2 and leaves larger requests as they are.
  properties.cBuffers = std::max<LONG>(properties.cBuffers, 2);
}

// Without a graph, or with one that has no event sink, the event is dropped silently.
void EncoderFilter::NotifyGraph(LONG code) {
  ComPtr<IMediaEventSink> sink;
  if (IFilterGraph* graph = Graph(); graph && SUCCEEDED(graph->QueryInterface(IID_IMediaEventSink, sink.ppv())))
    sink->Notify(code, 0, 0);
}

// A frame that raises the event is also refused; only kAccepted lets it through.
bool EncoderFilter::AdmitFrame(InputFrameGate& gate, REFERENCE_TIME start, LONG length, LONG frameRate) {
  const InputFrameGate::Verdict verdict = gate.Admit(start, length, frameRate);
  if (verdict == InputFrameGate::Verdict::kNotifyGraph) NotifyGraph(0x8003);
  return verdict == InputFrameGate::Verdict::kAccepted;
}

// A second request before the switch replaces the first.
void EncoderFilter::RequestPreviewStream(LONG stream) {
  m_requestedPreview = stream;
  m_previewRequest = true;
}

bool EncoderFilter::SwitchPreviewStream(LONG width, LONG height) {
  if (!m_previewRequest) return true;
  const MediaType changed(m_preview.ConnectionType().subtype, width, height,
                          ryxcommon::DS::GetAvgTimePerFrame(&m_input.ConnectionType()));
  const HRESULT hr = m_preview.ChangeFormat(changed);
  if (SUCCEEDED(hr)) m_previewStream = m_requestedPreview;
  // Success and E_NOINTERFACE both end the request, but only success changes the preview stream.
  // After any other failure the request stays and the change is tried again at the next call.
  if (SUCCEEDED(hr) || hr == E_NOINTERFACE) m_previewRequest = false;
  return SUCCEEDED(hr);
}

// Returns one type per sub-type, in the order given. The input's type is read only while it is
// connected, and blankUnconnected has no effect then.
std::vector<MediaType> EncoderFilter::TypesAtInputSize(std::initializer_list<GUID> subtypes, bool blankUnconnected) {
  const MediaType& input = m_input.ConnectionType();
  const bool sized = m_input.IsConnected();
  const LONG width = sized ? ryxcommon::DS::GetVideoWidth(&input) : 0;
  const LONG height = sized ? ryxcommon::DS::GetVideoHeight(&input) : 0;
  const REFERENCE_TIME frame = sized ? ryxcommon::DS::GetAvgTimePerFrame(&input) : 0;
  std::vector<MediaType> types;
  for (const GUID& subtype : subtypes)
    types.push_back(!sized && blankUnconnected ? EmptyVideoType(subtype) : MediaType(subtype, width, height, frame));
  return types;
}

// The zeroed block has no picture size, so CheckEncoderMediaType refuses this type when it is
// proposed unchanged.
MediaType EmptyVideoType(REFGUID subtype) {
  return MediaType(
      ryxcommon::DS::MediaTypeRecord{MEDIATYPE_Video, subtype, FORMAT_VideoInfo, sizeof(VIDEOINFOHEADER), TRUE});
}

HRESULT CheckEncoderMediaType(const std::vector<MediaType>& offered, const AM_MEDIA_TYPE* type) {
  // The format block is checked first because reading the width and height depends on it.
  if (!type || !type->pbFormat || type->cbFormat < sizeof(VIDEOINFOHEADER)) return VFW_E_TYPE_NOT_ACCEPTED;
  if (ryxcommon::DS::GetVideoWidth(type) == 0 || ryxcommon::DS::GetVideoHeight(type) == 0)
    return VFW_E_TYPE_NOT_ACCEPTED;
  const bool listed = std::any_of(offered.begin(), offered.end(),
                                  [&](const MediaType& entry) { return entry.MatchesPartial(*type); });
  return listed ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

}  // namespace ryxds
