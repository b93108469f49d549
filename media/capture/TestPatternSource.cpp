/*
 * Supplies a video capture device whose frames are computed, not read from hardware. The profile
 * copied at construction drives both the capability list and the check of a requested format, so
 * the two agree on subtypes and sizes. While the filter runs, one frame counter sets each frame's
 * stamps, picture and discontinuity flag; OpenStream has to reset it before the first Capture of a
 * run.
 */
#include "media/capture/TestPatternSource.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "media/capture/TestPattern.h"
#include "media/framework/VideoInfo.h"
#include "platform/dshow/Guids.h"

using ryxcommon::DS::MediaType;

namespace {
constexpr CLSID kClassId = GuidFromText("{5E2B3C71-9D4A-4F6E-8B1C-2A7D9E0F4C11}");
}  // namespace

VideoDeviceProfile VideoDeviceProfile::Webcam() {
  VideoDeviceProfile profile;
  profile.subtypes = {MEDIASUBTYPE_I420, MEDIASUBTYPE_YUY2, MEDIASUBTYPE_RGB24};
  profile.sizes = {{160, 120}, {176, 144}, {320, 240}, {352, 288}, {640, 480}, {800, 600}, {1280, 720}};
  return profile;
}

HRESULT TestPatternSource::CreateInstance(IUnknown* outer, REFIID riid, void** ppv,
                                          const VideoDeviceProfile& profile) {
  return ryxcommon::DS::CreateFilter<TestPatternSource>(nullptr, outer, riid, ppv, profile);
}

TestPatternSource::TestPatternSource(IUnknown* outer, LONG* objectCounter, const VideoDeviceProfile& profile)
    : CaptureSource(outer, objectCounter, kClassId, sizeof(VIDEO_STREAM_CONFIG_CAPS)), m_profile(profile) {
  // An empty subtype list falls back to I420, since front() on an empty vector is undefined.
  const GUID subtype = profile.subtypes.empty() ? MEDIASUBTYPE_I420 : profile.subtypes.front();
  SetInitialFormat(MediaType(subtype, profile.defaultSize.cx, profile.defaultSize.cy, profile.defaultFrameInterval));
}

// The worker calls this class's Capture, which uses m_frame, so it must end while the derived
// object is still whole; the base destructor would be too late.
TestPatternSource::~TestPatternSource() { EndWorker(); }

std::vector<CaptureFormat> TestPatternSource::Formats() {
  std::vector<CaptureFormat> formats;
  // Sizes vary fastest: the webcam profile gives 3 x 7 = 21 entries, and entry 7 is YUY2 at
  // 160x120.
  for (const GUID& subtype : m_profile.subtypes)
    for (const SIZE& size : m_profile.sizes) {
      CaptureFormat format{MediaType(subtype, size.cx, size.cy, m_profile.defaultFrameInterval),
                           std::vector<BYTE>(sizeof(VIDEO_STREAM_CONFIG_CAPS))};
      VIDEO_STREAM_CONFIG_CAPS caps{};
      caps.guid = FORMAT_VideoInfo;
      caps.InputSize = caps.MinCroppingSize = caps.MaxCroppingSize = caps.MinOutputSize = caps.MaxOutputSize = size;
      caps.MinFrameInterval = m_profile.minFrameInterval;
      caps.MaxFrameInterval = m_profile.maxFrameInterval;
      const LONG bitsPerFrame = static_cast<LONG>(format.type.lSampleSize) * 8;
      // The longest interval gives the lowest rate. Integer division yields whole frames per
      // second: 2000000 gives 5 and 333333 gives 30, so I420 at 640x480 (3686400 bits a frame)
      // reports 18432000 to 110592000.
      caps.MinBitsPerSecond = static_cast<LONG>(bitsPerFrame * (10000000 / m_profile.maxFrameInterval));
      caps.MaxBitsPerSecond = static_cast<LONG>(bitsPerFrame * (10000000 / m_profile.minFrameInterval));
      std::memcpy(format.caps.data(), &caps, sizeof caps);
      formats.push_back(std::move(format));
    }
  return formats;
}

HRESULT TestPatternSource::ApplyFormat(const AM_MEDIA_TYPE& type, MediaType* actual) {
  const VIDEOINFOHEADER* info = ryxcommon::DS::GetVideoInfoHeader(&type);
  if (type.majortype != MEDIATYPE_Video || type.formattype != FORMAT_VideoInfo || !info ||
      type.cbFormat < sizeof(VIDEOINFOHEADER))
    return VFW_E_INVALIDMEDIATYPE;
  if (std::find(m_profile.subtypes.begin(), m_profile.subtypes.end(), type.subtype) == m_profile.subtypes.end())
    return VFW_E_INVALIDMEDIATYPE;
  // A negative height only marks top-down rows, so -480 matches a profile height of 480.
  const LONG width = info->bmiHeader.biWidth, height = std::labs(info->bmiHeader.biHeight);
  if (std::none_of(m_profile.sizes.begin(), m_profile.sizes.end(),
                   [&](const SIZE& size) { return size.cx == width && size.cy == height; }))
    return VFW_E_INVALIDMEDIATYPE;
  // The default replaces 0 before the range check, which would otherwise refuse it.
  REFERENCE_TIME interval = info->AvgTimePerFrame ? info->AvgTimePerFrame : m_profile.defaultFrameInterval;
  if (interval < m_profile.minFrameInterval || interval > m_profile.maxFrameInterval) return VFW_E_INVALIDMEDIATYPE;
  const std::vector<REFERENCE_TIME>& accepted = m_profile.acceptedFrameIntervals;
  if (!accepted.empty() && std::find(accepted.begin(), accepted.end(), interval) == accepted.end())
    return VFW_E_INVALIDMEDIATYPE;
  // RGB rows run bottom-up unless the height asks for top-down; YUV rows always run top-down.
  const bool rgb = type.subtype == MEDIASUBTYPE_RGB24 || type.subtype == MEDIASUBTYPE_RGB32;
  actual->InitVideo(type.subtype, width, rgb ? info->bmiHeader.biHeight : height, interval);
  return S_OK;
}

HRESULT TestPatternSource::OpenStream() {
  m_frame = 0;
  return S_OK;
}

HRESULT TestPatternSource::Capture(IMediaSample* sample) {
  const MediaType& format = CurrentFormat();
  const REFERENCE_TIME interval = ryxcommon::DS::GetAvgTimePerFrame(&format);
  REFERENCE_TIME start = m_frame * interval, stop = start + interval;
  // A false return leaves the sample unfilled and m_frame where it was. At an interval of 333333,
  // frame 2 spans 666666 to 999999 and waits for 999999.
  if (!WaitForStreamTime(stop)) return S_FALSE;
  BYTE* data = nullptr;
  // The painter is given no buffer length, so the size has to be checked before it writes.
  if (FAILED(sample->GetPointer(&data)) || sample->GetSize() < static_cast<LONG>(format.lSampleSize)) return E_FAIL;
  if (!PaintTestPattern(format, m_frame, start, data)) return E_FAIL;
  sample->SetActualDataLength(static_cast<LONG>(format.lSampleSize));
  sample->SetTime(&start, &stop);
  sample->SetSyncPoint(TRUE);
  sample->SetDiscontinuity(m_frame == 0);
  ++m_frame;
  return S_OK;
}
