/*
 * Connects one encoded stream to a downstream pin, while the filter decides the type, the accepted
 * size and the buffers. The pin's position in the filter's list is the stream index passed with
 * each of those questions. Connect holds the filter lock over the whole negotiation in the base
 * class, so the position and the stream's settings are read within one locked step.
 */
#include "media/encoders/EncoderOutputPin.h"


#include "media/encoders/EncoderFilter.h"
#include "media/framework/MediaTypeFunctions.h"
#include "platform/win32/WideFormat.h"

namespace ryxds {

using ryxcommon::DS::FilterLock;
using ryxcommon::DS::MediaType;

EncoderOutputPin::EncoderOutputPin(EncoderFilter* filter, int number)
    : EncoderPinName(FormatUtf16(u"Output%d", number)),
      OutputPin(filter, m_idText.c_str(), &filter->Input(), true, false),
      m_owner(filter) {}

HRESULT EncoderOutputPin::CheckMediaType(const AM_MEDIA_TYPE* type) { return CheckEncoderMediaType(m_mediaTypes, type); }

void EncoderOutputPin::RebuildMediaTypes() {
  if (IsConnected())
    m_mediaTypes.assign(1, m_mediaType);
  else
    m_mediaTypes = m_owner->OutputMediaTypes();
}

HRESULT EncoderOutputPin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) {
  if (!receivePin) return E_POINTER;
  FilterLock lock(m_owner);
  const HRESULT hr = OutputPin::Connect(receivePin, type);
  // Still under the lock, so the spare pin is asked for before another locked connection can
  // begin.
  if (SUCCEEDED(hr)) m_owner->AddOutputPin();
  return hr;
}

HRESULT EncoderOutputPin::ProposeMediaType(const AM_MEDIA_TYPE* requested, MediaType* proposal) {
  if (requested) {
    // True asks for the size set for this stream; AcceptsOutputType below passes false, which in
    // the H.264 filter compares with the input's size instead.
    if (!m_owner->AcceptsOutputType(m_owner->PositionOf(this), *requested, true)) return VFW_E_TYPE_NOT_ACCEPTED;
    ryxcommon::DS::CopyMediaType(requested, proposal, true);
    return S_OK;
  }
  *proposal = m_owner->BuildOutputType(m_owner->PositionOf(this));
  return S_OK;
}

bool EncoderOutputPin::AcceptsOutputType(const AM_MEDIA_TYPE& type) {
  return m_owner->AcceptsOutputType(m_owner->PositionOf(this), type, false);
}

void EncoderOutputPin::DecideAllocatorProperties(ALLOCATOR_PROPERTIES& properties) {
  OutputPin::DecideAllocatorProperties(properties);
  // Runs after the base class so that the filter can raise the figures it left.
  m_owner->DecideOutputAllocator(m_owner->PositionOf(this), properties);
}

}  // namespace ryxds
