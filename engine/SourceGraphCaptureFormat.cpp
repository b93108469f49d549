// The capture device's picture fitted to the settings: the format search, the direct setting with
// the frame-rate fall-back, and the DV decoder's resolution.
#include <algorithm>
#include <functional>
#include <iterator>
#include <list>

#include "engine/VendaroCore.h"
#include "media/framework/DeviceFunctions.h"
#include "media/framework/MediaTypeFunctions.h"
#include "media/framework/VideoInfo.h"
#include "platform/dshow/ConfigInterfaces.h"
#include "platform/dshow/DvInterfaces.h"
#include "platform/dshow/Guids.h"
#include "platform/win32/WideFormat.h"

namespace VDCore {

namespace {

// The flag tells whether the picture must pass a YV12 converter; it ends up in m_convertToYV12,
// which the preview chains read.
struct CaptureSubtype {
  GUID subtype;
  bool convertToYV12;
};

// The order is the order of preference: the search stops at the first subtype the device accepts,
// and the two that need no conversion stand first.
const CaptureSubtype kCaptureSubtypes[] = {
    {MEDIASUBTYPE_I420, false},  {MEDIASUBTYPE_YV12, false},  {MEDIASUBTYPE_YUY2, true}, {MEDIASUBTYPE_UYVY, true},
    {MEDIASUBTYPE_RGB24, true},  {MEDIASUBTYPE_RGB32, true},  {FourCCGuid("HDYC"), true}};

// The result is in units of 100 nanoseconds and is cut, not rounded: 25 gives 400000, 30 gives
// 333333. The caller has to keep a rate of 0 out.
REFERENCE_TIME FrameTime(double framesPerSecond) { return static_cast<REFERENCE_TIME>(10000000 / framesPerSecond); }

}  // namespace

// Tries the known subtypes at the wanted size and rate first, and only when all are refused edits
// the device's current format by hand. On success m_convertToYV12 matches the accepted subtype.
// Returns a success HRESULT or a negative code.
int VendaroCore::SetVideoCaptureFormat() {
  const int w = m_Config.videoinfo.captureWidth ? m_Config.videoinfo.captureWidth : 320;
  const int h = m_Config.videoinfo.captureHeight ? m_Config.videoinfo.captureHeight : 240;
  const double F = m_Config.videoinfo.frameRate;
  // The frame time divides by the rate: a record left at its defaults has none to ask for.
  if (!(F > 0)) return -122;

  ComPtr<IBaseFilter> pFilterCapture;
  HRESULT hr = m_pGraphBuilder->FindFilterByName(u"SOURCE", &pFilterCapture.p());
  if (FAILED(hr)) {
    LogFailure(hr, u"m_pGraphBuilder->FindFilterByName(L\"SOURCE\", &pFilterCapture.p())");
    return -114;
  }

  // Deinterlacing wants a format the deinterlacer can take, so I420 comes last then.
  const bool deinterlace = m_Config.videoinfo.deinterlace;
  for (const CaptureSubtype& entry : kCaptureSubtypes) {
    if (deinterlace && entry.subtype == MEDIASUBTYPE_I420) continue;
    // The leading :: reaches the free function; without it the name would mean this method, which
    // hides it.
    hr = ::SetVideoCaptureFormat(m_pCaptureGraphBuilder, pFilterCapture, entry.subtype, w, h, F);
    if (SUCCEEDED(hr)) {
      m_convertToYV12 = entry.convertToYV12;
      return hr;
    }
  }
  if (deinterlace) {
    hr = ::SetVideoCaptureFormat(m_pCaptureGraphBuilder, pFilterCapture, MEDIASUBTYPE_I420, w, h, F);
    if (SUCCEEDED(hr)) {
      m_convertToYV12 = false;
      return hr;
    }
  }

  ComPtr<IPin> pPinCapture;
  if (FAILED(m_pCaptureGraphBuilder->FindPin(pFilterCapture, PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE, nullptr, FALSE, 0,
                                             &pPinCapture.p()))) {
    DisplayLog(u"Error : Could not find the selected video device");
    return -114;
  }
  ComPtr<IAMStreamConfig> pStreamConfig;
  hr = pPinCapture->QueryInterface(IID_IAMStreamConfig, pStreamConfig.ppv());
  if (FAILED(hr)) {
    LogFailure(hr, u"pPinCapture->QueryInterface(IID_IAMStreamConfig, pStreamConfig.ppv())");
    return -114;
  }
  // GetFormat allocates the media type for the caller, so once it succeeds every way out has to
  // free it with DeleteMediaType.
  AM_MEDIA_TYPE* pamtVideoCap = nullptr;
  hr = pStreamConfig->GetFormat(&pamtVideoCap);
  if (FAILED(hr)) {
    LogFailure(hr, u"pStreamConfig->GetFormat(&pamtVideoCap)");
    return -114;
  }
  VIDEOINFOHEADER* info = pamtVideoCap->formattype == FORMAT_VideoInfo ? ryxcommon::DS::GetVideoInfoHeader(pamtVideoCap)
                                                                        : nullptr;
  if (!info) {
    ryxcommon::DS::DeleteMediaType(&pamtVideoCap);
    return -120;
  }
  BITMAPINFOHEADER& bitmap = info->bmiHeader;
  bitmap.biWidth = w;
  bitmap.biHeight = h;
  bitmap.biPlanes = 1;
  // Subtype and bit depth stay the device's own: 320 by 240 at 16 bits makes 153600 bytes.
  bitmap.biSizeImage = static_cast<DWORD>(bitmap.biBitCount * h * w / 8);
  pamtVideoCap->lSampleSize = bitmap.biSizeImage;
  info->AvgTimePerFrame = FrameTime(F);
  hr = pStreamConfig->SetFormat(pamtVideoCap);
  if (FAILED(hr)) hr = FallBackFrameRate(pStreamConfig, pamtVideoCap, F);

  m_convertToYV12 = pamtVideoCap->subtype != MEDIASUBTYPE_I420 && pamtVideoCap->subtype != MEDIASUBTYPE_YV12;
  ryxcommon::DS::DeleteMediaType(&pamtVideoCap);
  return FAILED(hr) ? -122 : hr;
}

// Settles on the accepted rate nearest to F among those the device lists, and leaves it in the
// device, the media type and the settings. F has to be in that list exactly, as the doubles are
// compared for equality; otherwise the result is E_FAIL.
HRESULT VendaroCore::FallBackFrameRate(IAMStreamConfig* pStreamConfig, AM_MEDIA_TYPE* pamtVideoCap, double F) {
  std::list<double> rates;
  GetFrameRateList(m_Config.videoinfo.videodevice, rates);
  // Descending order puts the higher rates before F and the lower ones after it. unique drops only
  // equal neighbours, so it needs the sort too.
  rates.sort(std::greater<double>());
  rates.unique();
  const auto at = std::find(rates.begin(), rates.end(), F);
  if (at == rates.end()) return E_FAIL;

  VIDEOINFOHEADER* info = ryxcommon::DS::GetVideoInfoHeader(pamtVideoCap);
  const auto accepted = [&](double rate) {
    info->AvgTimePerFrame = FrameTime(rate);
    return SUCCEEDED(pStreamConfig->SetFormat(pamtVideoCap));
  };
  double H = 0;
  // Walking backwards from F meets the next higher rate first: with 30, 25, 20 and 15 listed and F
  // at 20, this tries 25, then 30.
  for (auto higher = std::make_reverse_iterator(at); higher != rates.rend(); ++higher)
    if (accepted(*higher)) {
      H = *higher;
      break;
    }
  double L = 0;
  for (auto lower = std::next(at); lower != rates.end(); ++lower)
    if (accepted(*lower)) {
      L = *lower;
      break;
    }
  // The nearer of the two; at equal distance the higher.
  double G = F;
  // For F at 25 with 30 and 15 accepted, the distances are 5 and 10, so G becomes 30.
  if (H != 0 && L != 0)
    G = F - L < H - F ? L : H;
  else if (H != 0 || L != 0)
    G = H != 0 ? H : L;
  // The trials may have left the device at another rate, so the chosen one is set again. With no
  // rate accepted G is still F, and a further refusal ends in E_FAIL.
  if (!accepted(G)) return E_FAIL;

  SendEvent(u"CoreEvent", u"Core.Update.Framerate", FormatUtf16(u"%.2f", G).c_str());
  DisplayLog(FormatUtf16(u"The selected video device doesn't support framerate of %.2f fps. Changing the framerate "
                         u"to supported value, %.2f fps.",
                         F, G));
  m_Config.videoinfo.frameRate = G;
  return S_OK;
}

int VendaroCore::ChangeDVSize() {
  const int w = m_Config.videoinfo.captureWidth ? m_Config.videoinfo.captureWidth : 320;
  ComPtr<IBaseFilter> pFilterDVDecoder;
  HRESULT hr = m_pGraphBuilder->FindFilterByName(u"DV Video Decoder", &pFilterDVDecoder.p());
  if (FAILED(hr)) {
    LogFailure(hr, u"m_pGraphBuilder->FindFilterByName(L\"DV Video Decoder\", &pFilterDVDecoder.p())");
    return -102;
  }
  ComPtr<IIPDVDec> pDVDec;
  hr = m_pCaptureGraphBuilder->FindInterface(nullptr, nullptr, pFilterDVDecoder, IID_IIPDVDec, pDVDec.ppv());
  if (FAILED(hr)) {
    LogFailure(hr, u"m_pCaptureGraphBuilder->FindInterface(0, 0, pFilterDVDecoder, IID_IIPDVDec, pDVDec.ppv())");
    return -102;
  }
  struct Resolution {
    int widest;
    int value;
    const char16_t* call;
  };
  // The widths are inclusive upper bounds in ascending order: 320 takes the half size, 361 the
  // full one. The last bound is the largest int, so the search loop cannot run past the table.
  static const Resolution kResolutions[] = {
      {88, DVRESOLUTION_DC, u"pDVDec->put_IPDisplay(DVRESOLUTION_DC)"},
      {180, DVRESOLUTION_QUARTER, u"pDVDec->put_IPDisplay(DVRESOLUTION_QUARTER)"},
      {360, DVRESOLUTION_HALF, u"pDVDec->put_IPDisplay(DVRESOLUTION_HALF)"},
      {0x7FFFFFFF, DVRESOLUTION_FULL, u"pDVDec->put_IPDisplay(DVRESOLUTION_FULL)"}};
  const Resolution* chosen = kResolutions;
  while (w > chosen->widest) ++chosen;
  hr = pDVDec->put_IPDisplay(chosen->value);
  if (FAILED(hr)) {
    LogFailure(hr, chosen->call);
    return -102;
  }
  return 0;
}

}  // namespace VDCore
