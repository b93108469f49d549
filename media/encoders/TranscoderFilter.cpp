#include "media/encoders/TranscoderFilter.h"

#include "platform/dshow/Guids.h"

namespace RyxTranscoder {

namespace {
// Both transcoders report it; nothing tells them apart by it.
constexpr CLSID kClassId = GuidFromText("{FA567A44-A7B7-4442-80F4-7D97664CDE87}");
}  // namespace

TranscoderFilter::TranscoderFilter(IUnknown* outer, LONG* objectCounter) : BaseFilter(outer, objectCounter, kClassId) {}

void TranscoderFilter::SetPins(ryxcommon::DS::BasePin* input, ryxcommon::DS::BasePin* output) {
  m_pins[0] = input;
  m_pins[1] = output;
}

ryxcommon::DS::BasePin* TranscoderFilter::GetPin(int index) { return index == 0 || index == 1 ? m_pins[index] : nullptr; }

}  // namespace RyxTranscoder
