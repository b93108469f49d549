/*
 * Copies a rectangle out of each frame, leaving out a margin on every side, without converting the
 * pixel format. The margins are the shared state: they determine the size the output pin proposes,
 * they must fit the chroma grid of the subtype when a type is checked, and they give the start
 * offsets when a frame is copied. SetCrop refuses changes once the output is connected, but
 * loading a stored block writes the margins directly. The test that a picture remains is therefore
 * made both when a type is proposed and for each frame.
 */
#include "media/filters/FilterCrop.h"

#include "media/filters/LittleEndian.h"
#include "media/filters/PlaneCopy.h"
#include "media/framework/MediaTypeFunctions.h"
#include "media/framework/VideoInfo.h"
#include "platform/dshow/Guids.h"

namespace ryxds {

using ryxcommon::DS::FilterLock;
using ryxcommon::DS::GetVideoHeight;
using ryxcommon::DS::GetVideoWidth;
using ryxcommon::DS::MediaType;

namespace {

constexpr CLSID kClassId = GuidFromText("{7086804A-C344-11DA-97A9-00508DEF94A4}");
constexpr CLSID kPropertyPage = GuidFromText("{7086804B-C344-11DA-97A9-00508DEF94A4}");

LONG BitCount(const AM_MEDIA_TYPE& type) {
  const BITMAPINFOHEADER* bitmap = ryxcommon::DS::GetBitmapInfoHeader(&type);
  return bitmap ? bitmap->biBitCount : 0;
}

// Convert uses this as the distance between luma rows in planar pictures, separately from the
// picture width that GetVideoWidth reports.
LONG BitmapWidth(const AM_MEDIA_TYPE& type) {
  const BITMAPINFOHEADER* bitmap = ryxcommon::DS::GetBitmapInfoHeader(&type);
  return bitmap ? bitmap->biWidth : 0;
}

}  // namespace

PinInputCrop::PinInputCrop(FilterCrop* filter)
    : FrameInputPin(filter, {MEDIASUBTYPE_YV12, MEDIASUBTYPE_I420, MEDIASUBTYPE_IYUV,
                                               MEDIASUBTYPE_YUY2, MEDIASUBTYPE_UYVY, MEDIASUBTYPE_YVYU,
                                               MEDIASUBTYPE_YVU9, MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB32,
                                               MEDIASUBTYPE_ARGB32, MEDIASUBTYPE_RGB555, MEDIASUBTYPE_RGB565,
                                               MEDIASUBTYPE_ARGB1555, MEDIASUBTYPE_RGB8, MEDIASUBTYPE_RGB4,
                                               MEDIASUBTYPE_RGB1}) {}

PinOutputCrop::PinOutputCrop(FilterCrop* filter, PinInputCrop* input)
    : FrameOutputPin(filter, input), m_owner(filter) {}

HRESULT PinOutputCrop::ProposeMediaType(const AM_MEDIA_TYPE* requested, MediaType* proposal) {
  const AM_MEDIA_TYPE& input = m_in->ConnectionType();
  // Comes before the subtraction below, which could otherwise propose a width or height of zero or
  // less.
  if (!m_owner->MarginsLeavePicture(input)) return VFW_E_TYPE_NOT_ACCEPTED;
  if (requested) return OutputPin::ProposeMediaType(requested, proposal);
  const RECT& m = m_owner->Margins();
  // A 720 x 576 input with margins of 8 at left and right and none at top and bottom is offered as
  // 704 x 576.
  proposal->InitVideo(input.subtype, GetVideoWidth(&input) - m.left - m.right,
                      GetVideoHeight(&input) - m.top - m.bottom, ryxcommon::DS::GetAvgTimePerFrame(&input));
  return S_OK;
}

bool PinOutputCrop::AcceptsOutputType(const AM_MEDIA_TYPE& type) {
  return type.pbFormat && m_owner->CheckCropOutputType(m_in->ConnectionType(), type);
}

HRESULT FilterCrop::CreateInstance(LONG* objectCounter, IUnknown* outer, REFIID riid, void** ppv) {
  return ryxcommon::DS::CreateFilter<FilterCrop>(objectCounter, outer, riid, ppv);
}

// The block holds left, top, right and bottom as four 32-bit values in that order; changing the
// order would misread blocks already stored. Loading applies none of SetCrop's checks, so negative
// or oversized margins can arrive this way.
FilterCrop::FilterCrop(IUnknown* outer, LONG* objectCounter)
    : VideoTransformFilter(
          outer, objectCounter, kClassId, kPropertyPage, {true, false, false}, kPersistedSize,
          [this](BYTE* block) {
            StoreInt32LE(m_margins.left, block);
            StoreInt32LE(m_margins.top, block + 4);
            StoreInt32LE(m_margins.right, block + 8);
            StoreInt32LE(m_margins.bottom, block + 12);
          },
          [this](const BYTE* block) {
            m_margins = RECT{LoadInt32LE(block), LoadInt32LE(block + 4), LoadInt32LE(block + 8), LoadInt32LE(block + 12)};
          }) {
  // The pins are members and are constructed after the base class, so the type list can be built
  // only in the body.
  m_output.BuildMediaTypes();
}

HRESULT FilterCrop::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_ICrop) return GetInterface(static_cast<ICrop*>(this), ppv);
  return VideoTransformFilter::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT FilterCrop::GetCrop(RECT* margins) {
  if (!margins) return E_POINTER;
  FilterLock lock(this);
  *margins = m_margins;
  return S_OK;
}

// The margins are not compared with the picture here, as the input may not be connected yet;
// MarginsLeavePicture does that later.
HRESULT FilterCrop::SetCrop(int left, int top, int right, int bottom) {
  FilterLock lock(this);
  // The agreed output size follows from the margins, so they stay fixed during a connection. This
  // test comes first, so even unchanged values are refused then.
  if (m_output.IsConnected()) return E_UNEXPECTED;
  if (left < 0 || top < 0 || right < 0 || bottom < 0) return E_INVALIDARG;
  // Unchanged margins neither rebuild the type list nor mark the filter dirty.
  if (left == m_margins.left && top == m_margins.top && right == m_margins.right && bottom == m_margins.bottom)
    return S_OK;
  m_margins = RECT{left, top, right, bottom};
  m_output.BuildMediaTypes();
  SetDirty();
  return S_OK;
}

bool FilterCrop::MarginsLeavePicture(const AM_MEDIA_TYPE& input) const {
  const RECT& m = m_margins;
  if (m.left < 0 || m.top < 0 || m.right < 0 || m.bottom < 0) return false;
  // The sums are made in 64 bits because two large margins could overflow a LONG. The comparison
  // is strict: at width 720, margins of 360 and 360 are refused, while 360 and 359 leave one
  // column.
  return std::int64_t{m.left} + m.right < GetVideoWidth(&input) && std::int64_t{m.top} + m.bottom < GetVideoHeight(&input);
}

bool FilterCrop::CheckCropOutputType(const AM_MEDIA_TYPE& input, const AM_MEDIA_TYPE& output) {
  if (m_input.CheckMediaType(&input) != S_OK || m_output.CheckMediaType(&output) != S_OK) return false;
  if (input.subtype != output.subtype) return false;
  const RECT& m = m_margins;
  // Margins must fall on chroma sample borders. Packed 4:2:2 shares chroma between two
  // neighbouring pixels, so only left and right matter; 4:2:0 shares it among 2 x 2 pixels and
  // YVU9 among 4 x 4. A left margin of 2 thus suits 4:2:0 but not YVU9.
  switch (ClassOfSubtype(input.subtype)) {
    case VideoClass::Packed422:
      return m.left % 2 == 0 && m.right % 2 == 0;
    case VideoClass::Yvu9:
      return m.left % 4 == 0 && m.top % 4 == 0 && m.right % 4 == 0 && m.bottom % 4 == 0;
    case VideoClass::Planar420:
      return m.left % 2 == 0 && m.top % 2 == 0 && m.right % 2 == 0 && m.bottom % 2 == 0;
    default:
      return true;
  }
}

HRESULT FilterCrop::Convert(IMediaSample* in, IMediaSample* out) {
  const AM_MEDIA_TYPE& inputType = m_input.ConnectionType();
  const AM_MEDIA_TYPE& outputType = m_output.ConnectionType();
  // Margins loaded while connected are caught here: nothing outside the picture is read.
  if (!MarginsLeavePicture(inputType)) return E_FAIL;
  BYTE *source = nullptr, *target = nullptr;
  in->GetPointer(&source);
  out->GetPointer(&target);
  const std::int64_t inSize = in->GetSize(), outSize = out->GetSize();
  const std::int64_t width = GetVideoWidth(&inputType), height = GetVideoHeight(&inputType);
  const RECT& m = m_margins;
  const std::int64_t w = width - m.left - m.right, n = height - m.top - m.bottom;
  const auto span = [](BYTE* base, std::int64_t size, std::int64_t offset, std::int64_t stride) {
    return PlaneSpan{base, size, offset, stride};
  };

  bool copied = true;
  switch (ClassOfSubtype(inputType.subtype)) {
    case VideoClass::Rgb:
    case VideoClass::Packed422: {
      const std::int64_t rowIn = ryxcommon::DS::GetRowBytes(&inputType), rowOut = ryxcommon::DS::GetRowBytes(&outputType);
      // The source starts at the first kept pixel: for 24 bits per pixel, rows of 2160 bytes, top
      // 2 and left 10, that is 4320 + 30 = 4350. Each side advances by its own row size, so the
      // two may be padded differently.
      copied = CopyRows(span(source, inSize, m.top * rowIn + BitCount(inputType) * m.left / 8, rowIn),
                        span(target, outSize, 0, rowOut), BitCount(outputType) / 8 * w, n);
      break;
    }
    case VideoClass::Planar420:
    case VideoClass::Yvu9: {
      const std::int64_t pIn = BitmapWidth(inputType), pOut = BitmapWidth(outputType);
      // The chroma subsampling: 2 for 4:2:0, 4 for YVU9.
      const std::int64_t k = ClassOfSubtype(inputType.subtype) == VideoClass::Planar420 ? 2 : 4;
      const std::int64_t cIn = pIn / k, cOut = pOut / k;
      const std::int64_t firstIn = pIn * height, firstOut = pOut * n;
      // The planes follow each other without gaps. For 720 x 576 in 4:2:0 the first chroma plane
      // starts at 414720 and the second 360 x 288 bytes later, at 518400.
      const std::int64_t secondIn = firstIn + cIn * (height / k), secondOut = firstOut + cOut * (n / k);
      // The margins divide evenly, as the type check required: top 8 and left 16 at a chroma pitch
      // of 360 give 4 x 360 + 8 = 1448. Both chroma planes use the same offset.
      const std::int64_t chromaStart = (m.top / k) * cIn + m.left / k;
      // The first plane that cannot be copied ends the chain and fails the frame. The chroma
      // planes keep their order, which is right for either order because input and output have the
      // same subtype.
      copied = CopyRows(span(source, inSize, m.top * pIn + m.left, pIn), span(target, outSize, 0, pOut), w, n) &&
               CopyRows(span(source, inSize, firstIn + chromaStart, cIn), span(target, outSize, firstOut, cOut), w / k,
                        n / k) &&
               CopyRows(span(source, inSize, secondIn + chromaStart, cIn), span(target, outSize, secondOut, cOut),
                        w / k, n / k);
      break;
    }
    default:
      break;
  }
  return copied ? S_OK : E_FAIL;
}

}  // namespace ryxds
