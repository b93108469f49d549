/*
 * Converts a planar 4:2:0 picture into the subtype the output pin agreed on, be it planar, packed
 * YUV or RGB. Convert maps that subtype to a colour code, looks up the converter for it, checks
 * that both buffers are large enough and describes the source planes in a ConversionFrame. The
 * sign of the strides in that frame tells the converter whether to walk the source down or up.
 * While connecting, the output pin remembers in m_proposed whether a type was requested, and uses
 * this when it makes its offer.
 */
#include "media/filters/FilterYUV12Conversion.h"

#include <algorithm>
#include <cstdint>

#include "media/filters/ColorConverterRegistry.h"
#include "media/framework/VideoInfo.h"
#include "platform/dshow/Guids.h"
#include "platform/win32/DebugOutput.h"

namespace ryxds {

using ryxcommon::DS::MediaType;

namespace {

constexpr CLSID kClassId = GuidFromText("{071AA724-EC04-11DA-97D6-00508DEF94A4}");
constexpr CLSID kPropertyPage = GuidFromText("{071AA725-EC04-11DA-97D6-00508DEF94A4}");

// I420 and IYUV name the same layout and share a code; a subtype not listed counts as YV12.
ColorFormatCode OutputCode(const GUID& subtype) {
  if (subtype == MEDIASUBTYPE_RGB24) return kColorRGB24;
  if (subtype == MEDIASUBTYPE_RGB32) return kColorRGB32;
  if (subtype == MEDIASUBTYPE_RGB555) return kColorRGB555;
  if (subtype == MEDIASUBTYPE_RGB565) return kColorRGB565;
  if (subtype == MEDIASUBTYPE_UYVY) return kColorUYVY;
  if (subtype == MEDIASUBTYPE_YUY2) return kColorYUY2;
  if (subtype == MEDIASUBTYPE_YVYU) return kColorYVYU;
  if (subtype == MEDIASUBTYPE_I420 || subtype == MEDIASUBTYPE_IYUV) return kColorI420;
  return kColorYV12;
}

bool IsRgb(const GUID& subtype) {
  return subtype == MEDIASUBTYPE_RGB24 || subtype == MEDIASUBTYPE_RGB32 || subtype == MEDIASUBTYPE_RGB555 ||
         subtype == MEDIASUBTYPE_RGB565;
}

void ReportFailure() { OutputDebugStringA("Exception caught. [void FilterYUV12Conversion::transform_()]"); }

}  // namespace

PinInputYUV12Conversion::PinInputYUV12Conversion(FilterYUV12Conversion* filter)
    : Yuv12InputPin(filter, {MEDIASUBTYPE_YV12, MEDIASUBTYPE_I420, MEDIASUBTYPE_IYUV}) {}

PinOutputYUV12Conversion::PinOutputYUV12Conversion(FilterYUV12Conversion* filter, PinInputYUV12Conversion* input)
    : Yuv12OutputPin(filter, input,
                     {MEDIASUBTYPE_YV12, MEDIASUBTYPE_IYUV, MEDIASUBTYPE_YUY2, MEDIASUBTYPE_UYVY, MEDIASUBTYPE_YVYU,
                      MEDIASUBTYPE_I420, MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB32, MEDIASUBTYPE_RGB555,
                      MEDIASUBTYPE_RGB565}) {}

HRESULT PinOutputYUV12Conversion::ProposeMediaType(const AM_MEDIA_TYPE* requested, MediaType* proposal) {
  // OfferMediaType depends on this flag, so this method has to run first. Without a request the
  // proposal stays unfilled, and the offer passes null in its place.
  m_proposed = requested != nullptr;
  return requested ? OutputPin::ProposeMediaType(requested, proposal) : S_OK;
}

HRESULT PinOutputYUV12Conversion::OfferMediaType(IPin* receivePin, const MediaType& proposal) {
  return AgreeMediaType(receivePin, m_proposed ? &proposal : nullptr);
}

HRESULT FilterYUV12Conversion::CreateInstance(LONG* objectCounter, IUnknown* outer, REFIID riid, void** ppv) {
  return ryxcommon::DS::CreateFilter<FilterYUV12Conversion>(objectCounter, outer, riid, ppv);
}

FilterYUV12Conversion::FilterYUV12Conversion(IUnknown* outer, LONG* objectCounter)
    : Yuv12FilterOf(outer, objectCounter, kClassId, kPropertyPage, MEDIASUBTYPE_RGB24, false) {
  m_output.RebuildMediaTypes();
}

HRESULT FilterYUV12Conversion::Convert(IMediaSample* in, IMediaSample* out) {
  const AM_MEDIA_TYPE& inputType = m_input.ConnectionType();
  const AM_MEDIA_TYPE& outputType = m_output.ConnectionType();
  const BITMAPINFOHEADER* outBitmap = ryxcommon::DS::GetBitmapInfoHeader(&outputType);
  const std::int32_t width = ryxcommon::DS::GetVideoWidth(&inputType);
  const std::int32_t height = ryxcommon::DS::GetVideoHeight(&inputType);
  const ColorFormatCode code = OutputCode(outputType.subtype);
  const OutputConverter convert = FindColorConverter(code);
  BYTE *source = nullptr, *target = nullptr;
  in->GetPointer(&source);
  out->GetPointer(&target);

  ConversionFrame frame;
  frame.width = width;
  frame.height = height;
  frame.chromaWidth = width / 2;
  frame.chromaHeight = height / 2;
  const std::int64_t luma = std::int64_t{width} * height;
  const std::int64_t chroma = luma / 4;
  int outStride = 0;
  std::int64_t outBytes = 0;
  // Planar output: the stride is the bitmap width in bytes, and chroma rounds up, so 640x480 needs
  // 307200 + 2 * 76800 = 460800 bytes. A row shorter than the picture sets -1, which the check
  // below refuses.
  if (outBitmap && ColorFormatFamily(code) == 1) {
    outStride = outBitmap->biWidth;
    frame.outputChromaPlaneSize = ((outStride + 1) / 2) * ((height + 1) / 2);
    outBytes = std::int64_t{outStride} * height + 2 * std::int64_t{frame.outputChromaPlaneSize};
    if (outStride < width) outBytes = -1;
  } else if (outBitmap) {
    outStride = ryxcommon::DS::GetRowBytes(&outputType);
    outBytes = std::int64_t{outStride} * height;
    // Here the family value serves as the bytes per pixel, so this asks whether a row can hold the
    // picture's width.
    if (outStride < std::int64_t{width} * ColorFormatFamily(code)) outBytes = -1;
  }
  // What the Windows build caught as a fault inside the converter is refused here beforehand.
  if (!convert || !source || !target || outBytes < 0 || !outBitmap || in->GetSize() < luma + 2 * chroma ||
      out->GetSize() < outBytes || luma > std::int64_t{1} << 28) {
    ReportFailure();
    return S_OK;
  }
  // Computed from target, so it has to wait until the check above has ruled out null.
  if (ColorFormatFamily(code) == 1) frame.outputChromaStart = target + std::int64_t{height} * outStride;

  const BYTE* first = source + luma;
  const BYTE* second = first + chroma;
  // YV12 holds V first, the other two U first: for 640x480 the planes begin at 307200 and 384000.
  const BYTE* u = inputType.subtype == MEDIASUBTYPE_YV12 ? second : first;
  const BYTE* v = inputType.subtype == MEDIASUBTYPE_YV12 ? first : second;
  const bool bottomUp = IsRgb(outputType.subtype) && outBitmap->biHeight > 0;
  if (bottomUp) {
    // The bitmap's first row is the picture's last: read the source from its last rows upward.
    const std::int64_t lastChromaRow = std::int64_t{frame.chromaWidth} * (frame.chromaHeight - 1);
    frame.y = source + luma - width;
    // With a height below 2 there is no chroma row and the offset would be negative, so it is held
    // at 0. For 640x480 it is 320 * 239 = 76480.
    frame.u = u + std::max<std::int64_t>(lastChromaRow, 0);
    frame.v = v + std::max<std::int64_t>(lastChromaRow, 0);
    frame.lumaStride = width;
    frame.chromaStride = frame.chromaWidth;
  } else {
    frame.y = source;
    frame.u = u;
    frame.v = v;
    // The converter steps back by the stride, so a negative one moves it forward through a
    // top-down picture.
    frame.lumaStride = -width;
    frame.chromaStride = -frame.chromaWidth;
  }
  convert(target, outStride, &frame);
  return S_OK;
}

}  // namespace ryxds
