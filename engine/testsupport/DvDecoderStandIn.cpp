/*
 * Stands in for a DV decoder: it accepts DV video and delivers one grey YUY2 picture per input
 * sample without reading the sample's content. The chosen resolution is the state that ties the
 * parts together, since the picture type is derived from it and the output pin offers, checks and
 * proposes just that type. It has to be chosen before the output is connected. On the input's
 * thread, Receive fetches an output buffer, fills it, copies the time stamps and passes the
 * picture on.
 */
#include "engine/testsupport/DvDecoderStandIn.h"

#include <cstring>

#include "engine/testsupport/OutputBuffer.h"
#include "media/framework/testsupport/DvFrame.h"

#include "platform/dshow/Guids.h"
#include "platform/dshow/SystemClasses.h"

namespace lvtest {

namespace {

struct Resolution {
  int value;
  LONG width, height;
};
// The widths are halved down to 180, but the smallest picture is 88 wide, not the 90 that an
// eighth of 720 would give.
constexpr Resolution kResolutions[] = {{DVRESOLUTION_FULL, 720, 576},
                                       {DVRESOLUTION_HALF, 360, 288},
                                       {DVRESOLUTION_QUARTER, 180, 144},
                                       {DVRESOLUTION_DC, 88, 72}};

}  // namespace

HRESULT DvDecoderStandIn::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  return ryxcommon::DS::CreateFilter<DvDecoderStandIn>(nullptr, outer, riid, ppv);
}

DvDecoderStandIn::DvDecoderStandIn(IUnknown* outer, LONG* objectCounter)
    : BaseFilter(outer, objectCounter, CLSID_DVVideoCodec) {}

HRESULT DvDecoderStandIn::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  // Added in the non-delegating query, so that the interface can also be reached when an outer
  // object aggregates the filter.
  if (riid == IID_IIPDVDec) return GetInterface(static_cast<IIPDVDec*>(this), ppv);
  return BaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

ryxcommon::DS::BasePin* DvDecoderStandIn::GetPin(int index) {
  if (index == 0) return &m_input;
  if (index == 1) return &m_output;
  return nullptr;
}

HRESULT DvDecoderStandIn::get_IPDisplay(int* displayPix) {
  if (!displayPix) return E_POINTER;
  ryxcommon::DS::FilterLock lock(this);
  *displayPix = m_resolution;
  return S_OK;
}

HRESULT DvDecoderStandIn::put_IPDisplay(int displayPix) {
  ryxcommon::DS::FilterLock lock(this);
  // A connected output has already agreed on a picture size, which must not change under it. This
  // test comes first, so even an unknown value gets this error while connected.
  if (m_output.IsConnected()) return VFW_E_ALREADY_CONNECTED;
  for (const Resolution& entry : kResolutions)
    if (entry.value == displayPix) {
      m_resolution = displayPix;
      // Has to follow the assignment, because the new list is derived from the stored resolution.
      m_output.RebuildMediaTypes();
      return S_OK;
    }
  return E_INVALIDARG;
}

ryxcommon::DS::MediaType DvDecoderStandIn::PictureType() const {
  // The search has no end test. It relies on the resolution being a value of the table, which
  // put_IPDisplay preserves by storing only values it found there. DVRESOLUTION_HALF, for example,
  // stops at the second row and gives 360x288.
  const Resolution* chosen = kResolutions;
  while (chosen->value != m_resolution) ++chosen;
  return ryxcommon::DS::MediaType(MEDIASUBTYPE_YUY2, chosen->width, chosen->height, kDvPalFrameTime);
}

DvDecoderStandIn::Input::Input(DvDecoderStandIn* filter) : InputPin(filter, u"XForm In"), m_owner(filter) {}

HRESULT DvDecoderStandIn::Input::CheckMediaType(const AM_MEDIA_TYPE* type) {
  // Only major type and subtype count; the format block with the picture size is not looked at.
  return type && type->majortype == MEDIATYPE_Video && type->subtype == MEDIASUBTYPE_dvsd ? S_OK
                                                                                         : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT DvDecoderStandIn::Input::Receive(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  {
    // The lock covers just the state test. It is released before the wait for a buffer and before
    // delivery, both of which can block.
    ryxcommon::DS::FilterLock lock(m_filter);
    if (m_filter->State() == State_Stopped) return VFW_E_WRONG_STATE;
  }
  ComPtr<IMediaSample> picture;
  const HRESULT hr = GetOutputBuffer(m_filter, m_owner->m_output, picture);
  // Without a connected output the sample is dropped and counts as handled, so the source keeps
  // running.
  if (hr == VFW_E_NOT_CONNECTED) return S_OK;
  if (FAILED(hr)) return hr;
  BYTE* to = nullptr;
  picture->GetPointer(&to);
  // The whole buffer is filled and declared as data. A full picture takes 720 x 576 x 2 = 829440
  // bytes.
  const LONG size = picture->GetSize();
  // Mid grey: luma and both chroma bytes of each pixel pair at 128.
  std::memset(to, 0x80, std::size_t(size));
  picture->SetActualDataLength(size);
  REFERENCE_TIME start = 0, stop = 0;
  // Compared with S_OK on purpose: a sample with a start but no stop time gives another success
  // code, and its times are not copied.
  if (sample->GetTime(&start, &stop) == S_OK) picture->SetTime(&start, &stop);
  // No picture depends on an earlier one, so each is a valid starting point.
  picture->SetSyncPoint(TRUE);
  return m_owner->m_output.Deliver(picture);
}

DvDecoderStandIn::Output::Output(DvDecoderStandIn* filter)
    : OutputPin(filter, u"XForm Out", &filter->m_input, true), m_owner(filter) {}

HRESULT DvDecoderStandIn::Output::CheckMediaType(const AM_MEDIA_TYPE* type) {
  return type && m_owner->PictureType().MatchesPartial(*type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

void DvDecoderStandIn::Output::RebuildMediaTypes() { m_mediaTypes.assign(1, m_owner->PictureType()); }

HRESULT DvDecoderStandIn::Output::ProposeMediaType(const AM_MEDIA_TYPE* requested,
                                                   ryxcommon::DS::MediaType* proposal) {
  // With no request, or one that fits, the answer is the full type of the current resolution.
  if (requested && CheckMediaType(requested) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
  *proposal = m_owner->PictureType();
  return S_OK;
}

}  // namespace lvtest
