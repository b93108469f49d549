/*
 * Blends neighbouring rows of each frame, leaving subtype and picture size unchanged. The output
 * pin accepts only types that match the input in both and have an even height. Convert then sorts
 * the frame by its subtype class: RGB and packed 4:2:2 are filtered as one plane with a separate
 * stride for each side, while planar pictures are filtered as three tightly packed planes. Buffer
 * sizes are checked before either filter runs.
 */
#include "media/filters/FilterDeinterlace.h"

#include "media/filters/DeinterlacePlane.h"
#include "media/filters/LittleEndian.h"
#include "media/framework/MediaTypeFunctions.h"
#include "media/framework/VideoInfo.h"
#include "platform/dshow/Guids.h"

namespace ryxds {

using ryxcommon::DS::FilterLock;
using ryxcommon::DS::GetVideoHeight;
using ryxcommon::DS::GetVideoWidth;
using ryxcommon::DS::MediaType;

namespace {

constexpr CLSID kClassId = GuidFromText("{968AA340-DF8A-11DA-97C2-00508DEF94A4}");
constexpr CLSID kPropertyPage = GuidFromText("{968AA341-DF8A-11DA-97C2-00508DEF94A4}");

}  // namespace

PinInputDeinterlace::PinInputDeinterlace(FilterDeinterlace* filter)
    : FrameInputPin(filter, {MEDIASUBTYPE_YV12, MEDIASUBTYPE_I420, MEDIASUBTYPE_YUY2, MEDIASUBTYPE_UYVY,
                             MEDIASUBTYPE_YVYU, MEDIASUBTYPE_YVU9, MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB32,
                             MEDIASUBTYPE_ARGB32, MEDIASUBTYPE_RGB555, MEDIASUBTYPE_RGB565, MEDIASUBTYPE_ARGB1555,
                             MEDIASUBTYPE_RGB8, MEDIASUBTYPE_RGB4, MEDIASUBTYPE_RGB1}) {}

PinOutputDeinterlace::PinOutputDeinterlace(FilterDeinterlace* filter, PinInputDeinterlace* input)
    : FrameOutputPin(filter, input) {}

HRESULT PinOutputDeinterlace::ProposeMediaType(const AM_MEDIA_TYPE* requested, MediaType* proposal) {
  if (requested) return OutputPin::ProposeMediaType(requested, proposal);
  *proposal = m_in->ConnectionType();
  return S_OK;
}

bool PinOutputDeinterlace::AcceptsOutputType(const AM_MEDIA_TYPE& type) {
  return type.pbFormat && CheckDeinterlaceOutputType(m_in->ConnectionType(), type);
}

// Both types must pass their pin's own check before sizes are compared. Row strides are not
// compared, as Convert takes each from its own type. A height of 480 passes, 481 is refused.
bool PinOutputDeinterlace::CheckDeinterlaceOutputType(const AM_MEDIA_TYPE& input, const AM_MEDIA_TYPE& output) {
  return m_in->CheckMediaType(&input) == S_OK && CheckMediaType(&output) == S_OK && input.subtype == output.subtype &&
         GetVideoWidth(&input) == GetVideoWidth(&output) && GetVideoHeight(&input) == GetVideoHeight(&output) &&
         GetVideoHeight(&output) % 2 == 0;
}

HRESULT FilterDeinterlace::CreateInstance(LONG* objectCounter, IUnknown* outer, REFIID riid, void** ppv) {
  return ryxcommon::DS::CreateFilter<FilterDeinterlace>(objectCounter, outer, riid, ppv);
}

FilterDeinterlace::FilterDeinterlace(IUnknown* outer, LONG* objectCounter)
    : VideoTransformFilter(
          outer, objectCounter, kClassId, kPropertyPage, {true, false, true}, kPersistedSize,
          [this](BYTE* block) { StoreInt32LE(m_mode, block); }, [this](const BYTE* block) { m_mode = LoadInt32LE(block); }) {
  // The slot is shared by the whole process, so each new filter fills it again; the choice depends
  // on the processor, not on the instance.
  SelectDeinterlacePlane();
  m_output.BuildMediaTypes();
}

HRESULT FilterDeinterlace::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IDeinterlace) return GetInterface(static_cast<IDeinterlace*>(this), ppv);
  return VideoTransformFilter::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT FilterDeinterlace::GetDeinterlaceMode(int* mode) {
  if (!mode) return E_POINTER;
  FilterLock lock(this);
  *mode = m_mode;
  return S_OK;
}

HRESULT FilterDeinterlace::SetDeinterlaceMode(int mode) {
  FilterLock lock(this);
  // Tested before the comparison below, so even the current mode is refused while the output is
  // connected.
  if (m_output.IsConnected()) return E_UNEXPECTED;
  // Setting the same mode again does not mark the filter dirty.
  if (mode == m_mode) return S_OK;
  m_mode = mode;
  m_output.BuildMediaTypes();
  SetDirty();
  return S_OK;
}

HRESULT FilterDeinterlace::Convert(IMediaSample* in, IMediaSample* out) {
  const AM_MEDIA_TYPE& inputType = m_input.ConnectionType();
  const AM_MEDIA_TYPE& outputType = m_output.ConnectionType();
  BYTE *source = nullptr, *target = nullptr;
  in->GetPointer(&source);
  out->GetPointer(&target);
  const std::int64_t inSize = in->GetSize(), outSize = out->GetSize();
  const LONG width = GetVideoWidth(&inputType), height = GetVideoHeight(&inputType);
  // Stands in for checking the results of GetPointer: the pointers start as null and stay so if a
  // call fails without setting them.
  if (!source || !target || width <= 0 || height <= 0) return E_FAIL;

  const VideoClass kind = ClassOfSubtype(inputType.subtype);
  if (kind == VideoClass::Rgb || kind == VideoClass::Packed422) {
    // The picture bytes of a row, without padding; the strides may be larger.
    const std::int64_t rowBytes = ryxcommon::DS::GetRowBytesForSubtype(inputType.subtype, width);
    const std::int64_t inStride = ryxcommon::DS::GetRowBytes(&inputType), outStride = ryxcommon::DS::GetRowBytes(&outputType);
    // Rows that would leave either buffer are not filtered.
    if ((height - 1) * inStride + rowBytes > inSize || (height - 1) * outStride + rowBytes > outSize) return E_FAIL;
    DeinterlacePlane(source, target, static_cast<int>(rowBytes), height, static_cast<int>(inStride),
                     static_cast<int>(outStride));
  } else if (kind == VideoClass::Planar420 || kind == VideoClass::Yvu9) {
    const int divisor = kind == VideoClass::Planar420 ? 2 : 4;
    // One luma and two chroma planes: 720 x 576 in YVU9 takes 414720 + 2 x 180 x 144 = 466560
    // bytes. No stride enters here, because the planar filter expects rows exactly as wide as the
    // picture.
    const std::int64_t bytes = std::int64_t{width} * height + 2 * std::int64_t{width / divisor} * (height / divisor);
    if (bytes > inSize || bytes > outSize) return E_FAIL;
    DeinterlacePlanar(source, target, width, height, divisor);
  }
  return S_OK;
}

}  // namespace ryxds
