#include "media/encoders/EncoderFilter.h"

#include <algorithm>
#include <new>

#include "media/framework/VideoInfo.h"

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
    --m_outputCount;
  }
}

void EncoderFilter::InitializePins() {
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
  ++m_outputCount;
  EncoderOutputPin* added = pin.get();
  m_outputs.push_back(std::move(pin));
  // The first pin is made by the constructor, before the hooks can answer.
  if (m_outputs.size() > 1) added->RebuildMediaTypes();
}

int EncoderFilter::GetPinCount() { return OutputPinCount() + 2; }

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

HRESULT CheckEncoderMediaType(const std::vector<MediaType>& offered, const AM_MEDIA_TYPE* type) {
  if (!type || !type->pbFormat || type->cbFormat < sizeof(VIDEOINFOHEADER)) return VFW_E_TYPE_NOT_ACCEPTED;
  if (ryxcommon::DS::GetVideoWidth(type) == 0 || ryxcommon::DS::GetVideoHeight(type) == 0)
    return VFW_E_TYPE_NOT_ACCEPTED;
  const bool listed = std::any_of(offered.begin(), offered.end(),
                                  [&](const MediaType& entry) { return entry.MatchesPartial(*type); });
  return listed ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

}  // namespace ryxds
