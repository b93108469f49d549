/*
 * Converts one captured RGB or packed YUV picture per call into planar 4:2:0. The pins settle the
 * subtypes when they connect; Convert then reads both connection types, works out where the three
 * output planes lie, picks a kernel by input subtype and width and hands it the plane pointers.
 * Differences in plane order and row direction are settled through those pointers and the stride,
 * so the kernels need no variants for them.
 */
#include "media/filters/FilterYUV12.h"

#include <cstdint>
#include <utility>

#include "media/filters/ConversionKernels.h"
#include "media/framework/VideoInfo.h"
#include "platform/dshow/Guids.h"

namespace ryxds {

using ryxcommon::DS::MediaType;

namespace {

constexpr CLSID kClassId = GuidFromText("{F2D86B56-C675-11DA-97AD-00508DEF94A4}");
constexpr CLSID kPropertyPage = GuidFromText("{F2D86B57-C675-11DA-97AD-00508DEF94A4}");

// The packed SIMD kernels step 8 pixels; other widths go to the plain member.
InputKernel PackedKernel(InputKernel simd, InputKernel plain, LONG width) { return width % 8 ? plain : simd; }

}  // namespace

PinInputYUV12::PinInputYUV12(FilterYUV12* filter)
    : Yuv12InputPin(filter, {MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB32, MEDIASUBTYPE_YUY2, MEDIASUBTYPE_UYVY,
                             MEDIASUBTYPE_YVYU}) {}

PinOutputYUV12::PinOutputYUV12(FilterYUV12* filter, PinInputYUV12* input)
    : Yuv12OutputPin(filter, input, {MEDIASUBTYPE_YV12, MEDIASUBTYPE_I420, MEDIASUBTYPE_IYUV}) {}

HRESULT PinOutputYUV12::ProposeMediaType(const AM_MEDIA_TYPE* requested, MediaType* proposal) {
  if (requested) return OutputPin::ProposeMediaType(requested, proposal);
  const AM_MEDIA_TYPE& input = m_in->ConnectionType();
  proposal->InitVideo(m_owner->OutputSubtypeSetting(), ryxcommon::DS::GetVideoWidth(&input),
                      ryxcommon::DS::GetVideoHeight(&input), ryxcommon::DS::GetAvgTimePerFrame(&input));
  return S_OK;
}

HRESULT FilterYUV12::CreateInstance(LONG* objectCounter, IUnknown* outer, REFIID riid, void** ppv) {
  return ryxcommon::DS::CreateFilter<FilterYUV12>(objectCounter, outer, riid, ppv);
}

FilterYUV12::FilterYUV12(IUnknown* outer, LONG* objectCounter)
    : Yuv12FilterOf(outer, objectCounter, kClassId, kPropertyPage, MEDIASUBTYPE_YV12, true) {
  // The pins are members and do not exist while the base class is built, so the list is filled
  // here.
  m_output.RebuildMediaTypes();
}

HRESULT FilterYUV12::Convert(IMediaSample* in, IMediaSample* out) {
  const AM_MEDIA_TYPE& inputType = m_input.ConnectionType();
  const BITMAPINFOHEADER* bitmap = ryxcommon::DS::GetBitmapInfoHeader(&inputType);
  const LONG width = ryxcommon::DS::GetVideoWidth(&inputType);
  const LONG height = ryxcommon::DS::GetVideoHeight(&inputType);
  const GUID& subtype = inputType.subtype;
  const bool rgb = subtype == MEDIASUBTYPE_RGB24 || subtype == MEDIASUBTYPE_RGB32;
  const bool packed = subtype == MEDIASUBTYPE_YUY2 || subtype == MEDIASUBTYPE_UYVY || subtype == MEDIASUBTYPE_YVYU;
  if (!bitmap || (!rgb && !packed)) return S_OK;

  // RGB rows are padded to 4 bytes, packed rows are not: 322 pixels take 968 bytes in RGB24 (966
  // used) and 644 in YUY2.
  const LONG sourceStride = rgb ? (bitmap->biBitCount * width + 31) / 32 * 4 : (16 * width + 7) / 8;
  if (std::int64_t{width} * height > std::int64_t{1} << 28) return E_FAIL;  // no picture is this large
  // The limit above keeps these products within a 32-bit LONG. For 640x480 luma is 307200 and
  // chroma 76800, which makes 460800 bytes with both chroma planes.
  const LONG luma = width * height;
  const LONG chroma = luma / 4;
  BYTE *source = nullptr, *target = nullptr;
  in->GetPointer(&source);
  out->GetPointer(&target);
  // A picture that does not fit its buffers is not converted: the kernels would run past them.
  if (!source || !target || in->GetSize() < std::int64_t{sourceStride} * height ||
      out->GetSize() < std::int64_t{luma} + 2 * chroma)
    return E_FAIL;

  BYTE* y = target;
  BYTE* u = target + luma;
  BYTE* v = u + chroma;
  // YV12 stores V before U. With YVYU input the second exchange below cancels this one.
  if (m_output.ConnectionType().subtype == MEDIASUBTYPE_YV12) std::swap(u, v);
  int lumaStride = width;
  if (rgb && bitmap->biHeight > 0) {
    // A bottom-up bitmap: its first row is the picture's last.
    y += luma - width;
    // For 640x480 the luma pointer moves by 306560 and the chroma pointers by 76480, to the start
    // of their last rows; the negative stride then leads the kernel upward.
    u += chroma - width / 2;
    v += chroma - width / 2;
    lumaStride = -width;
  }

  // The RGB kernels are used at any width. For packed input 640 selects the SIMD kernel and 644,
  // which leaves a remainder of 4, the plain one.
  InputKernel kernel;
  if (subtype == MEDIASUBTYPE_RGB32)
    kernel = ConversionKernels::Rgb32();
  else if (subtype == MEDIASUBTYPE_RGB24)
    kernel = ConversionKernels::Rgb24();
  else if (subtype == MEDIASUBTYPE_UYVY)
    kernel = PackedKernel(ConversionKernels::Uyvy(), UyvyToPlanar_C, width);
  else
    kernel = PackedKernel(ConversionKernels::Yuy2(), Yuy2ToPlanar_C, width);
  // YVYU is YUY2 with the chroma bytes exchanged: the YUY2 kernel writes it with the planes exchanged.
  if (subtype == MEDIASUBTYPE_YVYU) std::swap(u, v);
  kernel(source, width, height, y, u, v, sourceStride, lumaStride);
  return S_OK;
}

}  // namespace ryxds
