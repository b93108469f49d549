/*
 * Drives a V4L2 device through ioctls and presents it as a DirectShow capture filter. Construction
 * reads formats and inputs from a descriptor that is already open, ApplyFormat sets a chosen
 * format and reads back what the driver holds, and OpenStream maps and queues the driver's
 * buffers. Capture then waits for a filled buffer, has CopyFrame repack it by the line stride that
 * ReadCurrentFormat noted, stamps the sample and queues the buffer again. CloseStream undoes
 * OpenStream. All of this shares one descriptor, closed in the destructor once the worker has
 * ended.
 */
#include "media/capture/V4l2Source.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <numeric>

#include "media/capture/V4l2Controls.h"
#include "media/framework/PropertyPages.h"
#include "media/framework/VideoInfo.h"
#include "platform/dshow/Guids.h"
#include "platform/win32/WideString.h"

using ryxcommon::DS::MediaType;

namespace {

constexpr CLSID kClassId = GuidFromText("{5E2B3C71-9D4A-4F6E-8B1C-2A7D9E0F4C13}");
// A request, not a promise: the driver may grant another number, so OpenStream loops over the
// count it gets back.
constexpr int kBufferCount = 4;

struct PixelFormat {
  __u32 fourcc;
  GUID subtype;
};

// DirectShow RGB24 and RGB32 hold blue first, as V4L2's BGR formats do.
const PixelFormat kPixelFormats[] = {
    {V4L2_PIX_FMT_YUV420, MEDIASUBTYPE_I420}, {V4L2_PIX_FMT_YVU420, MEDIASUBTYPE_YV12},
    {V4L2_PIX_FMT_YUYV, MEDIASUBTYPE_YUY2},   {V4L2_PIX_FMT_UYVY, MEDIASUBTYPE_UYVY},
    {V4L2_PIX_FMT_BGR24, MEDIASUBTYPE_RGB24}, {V4L2_PIX_FMT_XBGR32, MEDIASUBTYPE_RGB32},
    {V4L2_PIX_FMT_BGR32, MEDIASUBTYPE_RGB32}};

// Null means the pixel format has no DirectShow subtype here; ProbeFormats then skips it and
// ReadCurrentFormat fails.
const PixelFormat* ByFourcc(__u32 fourcc) {
  for (const PixelFormat& format : kPixelFormats)
    if (format.fourcc == fourcc) return &format;
  return nullptr;
}

// The first match wins, so table order matters where a subtype stands twice: RGB32 yields
// V4L2_PIX_FMT_XBGR32, which comes before BGR32.
const PixelFormat* BySubtype(const GUID& subtype) {
  for (const PixelFormat& format : kPixelFormats)
    if (format.subtype == subtype) return &format;
  return nullptr;
}

bool IsRgb(const GUID& subtype) { return subtype == MEDIASUBTYPE_RGB24 || subtype == MEDIASUBTYPE_RGB32; }

// Seconds as a fraction into 100 ns units, widened to 64 bits before multiplying: 1/30 gives
// 333333, 1001/30000 gives 333666. A zero denominator gives 0, which the callers take as no usable
// interval.
REFERENCE_TIME Interval(const v4l2_fract& fraction) {
  return fraction.denominator ? REFERENCE_TIME(fraction.numerator) * 10000000 / fraction.denominator : 0;
}

bool IsStreamingCapture(int fd, std::string* card) {
  v4l2_capability capability{};
  if (V4l2Ioctl(fd, VIDIOC_QUERYCAP, &capability) < 0) return false;
  // With V4L2_CAP_DEVICE_CAPS set, capabilities describes the whole device and device_caps this
  // one node. A camera's metadata node would otherwise pass for a capture node.
  const __u32 caps =
      capability.capabilities & V4L2_CAP_DEVICE_CAPS ? capability.device_caps : capability.capabilities;
  if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING)) return false;
  if (card) *card = reinterpret_cast<const char*>(capability.card);
  return true;
}

// The clock the driver's buffer stamps are compared with, in 100 ns units: 2 s and 500 ns give
// 20000005.
REFERENCE_TIME MonotonicNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return REFERENCE_TIME(now.tv_sec) * 10000000 + now.tv_nsec / 100;
}

}  // namespace

// Each node is opened just long enough to ask what it is. An entry keeps the path, not the
// descriptor, and opens the device anew when it is created, so a device unplugged in between fails
// there.
std::vector<CaptureDeviceEntry> ListV4l2Devices(const std::string& folder) {
  std::vector<std::string> nodes;
  std::error_code error;
  // With the error code passed in, a folder that cannot be opened gives an empty list instead of
  // an exception.
  for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = item.path().filename().string();
    if (name.rfind("video", 0) == 0) nodes.push_back(item.path().string());
  }
  // Directory order is unspecified, so sorting keeps the list stable. It compares text: video10
  // comes before video2.
  std::sort(nodes.begin(), nodes.end());
  std::vector<CaptureDeviceEntry> list;
  for (const std::string& path : nodes) {
    const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    std::string card;
    if (IsStreamingCapture(fd, &card))
      list.push_back({Utf8ToUtf16(card), [path](REFIID riid, void** ppv) {
                        return V4l2Source::CreateInstance(nullptr, riid, ppv, path);
                      }});
    close(fd);
  }
  return list;
}

HRESULT V4l2Source::CreateInstance(IUnknown* outer, REFIID riid, void** ppv, const std::string& path) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // O_NONBLOCK matters to Capture: a dequeue with no frame ready returns EAGAIN there instead of
  // blocking past a stop request.
  const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return VFW_E_NO_CAPTURE_HARDWARE;
  // No filter exists yet to own the descriptor, so this path closes it by hand.
  if (!IsStreamingCapture(fd, nullptr)) {
    close(fd);
    return VFW_E_NO_CAPTURE_HARDWARE;
  }
  // The filter owns the descriptor from here on, also when the query fails.
  return ryxcommon::DS::CreateFilter<V4l2Source>(nullptr, outer, riid, ppv, fd);
}

V4l2Source::V4l2Source(IUnknown* outer, LONG* objectCounter, int fd)
    : CaptureSource(outer, objectCounter, kClassId, sizeof(VIDEO_STREAM_CONFIG_CAPS)), m_fd(fd) {
  ProbeFormats();
  v4l2_input input{};
  // The driver refuses the first index past its last input, which ends the loop. An entry's place
  // in m_inputTypes is the V4L2 input number, and Route relies on that. Whatever is not a tuner is
  // reported as composite.
  for (input.index = 0; V4l2Ioctl(m_fd, VIDIOC_ENUMINPUT, &input) == 0; ++input.index)
    m_inputTypes.push_back(input.type == V4L2_INPUT_TYPE_TUNER ? PhysConn_Video_Tuner : PhysConn_Video_Composite);
  // The format the device is already set to comes first, then the first one probed; with neither,
  // no initial format is set.
  MediaType current;
  if (ReadCurrentFormat(&current))
    SetInitialFormat(current);
  else if (!m_formats.empty())
    SetInitialFormat(m_formats.front().type);
}

V4l2Source::~V4l2Source() {
  // The worker runs this class's Capture on m_fd, so it has to end before the descriptor closes
  // and while the derived object is still whole.
  EndWorker();
  close(m_fd);
}

HRESULT V4l2Source::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  // With a single input there is nothing to route, so the query goes on to the base class.
  if (riid == IID_IAMCrossbar && m_inputTypes.size() > 1) return GetInterface(static_cast<IAMCrossbar*>(this), ppv);
  if (riid == IID_ISpecifyPropertyPages) return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
  if (riid == IID_IV4l2DeviceControls) return GetInterface(static_cast<IV4l2DeviceControls*>(this), ppv);
  return CaptureSource::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT V4l2Source::GetPages(CAUUID* pages) { return ryxcommon::DS::GetSinglePropertyPage(CLSID_V4l2ControlsPage, pages); }

// Nested enumerations of formats, sizes and intervals, each ended by the first index the driver
// refuses. The result is one capability per format and size: YUYV at two discrete sizes adds two
// entries, and a format without listed sizes adds none.
void V4l2Source::ProbeFormats() {
  v4l2_fmtdesc description{};
  description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  for (description.index = 0; V4l2Ioctl(m_fd, VIDIOC_ENUM_FMT, &description) == 0; ++description.index) {
    const PixelFormat* pixel = ByFourcc(description.pixelformat);
    if (!pixel) continue;
    std::vector<SIZE> sizes;
    v4l2_frmsizeenum size{};
    size.pixel_format = description.pixelformat;
    // Discrete sizes arrive one per index, but a range is described whole at index 0, hence the
    // break after it.
    for (size.index = 0; V4l2Ioctl(m_fd, VIDIOC_ENUM_FRAMESIZES, &size) == 0; ++size.index) {
      if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
        sizes.push_back({LONG(size.discrete.width), LONG(size.discrete.height)});
      } else {  // a range: its smallest and largest sizes
        sizes.push_back({LONG(size.stepwise.min_width), LONG(size.stepwise.min_height)});
        sizes.push_back({LONG(size.stepwise.max_width), LONG(size.stepwise.max_height)});
        break;
      }
    }
    for (const SIZE& frame : sizes) {
      REFERENCE_TIME shortest = 0, longest = 0;
      v4l2_frmivalenum interval{};
      interval.pixel_format = description.pixelformat;
      interval.width = __u32(frame.cx);
      interval.height = __u32(frame.cy);
      for (interval.index = 0; V4l2Ioctl(m_fd, VIDIOC_ENUM_FRAMEINTERVALS, &interval) == 0; ++interval.index) {
        const bool discrete = interval.type == V4L2_FRMIVAL_TYPE_DISCRETE;
        const REFERENCE_TIME low = Interval(discrete ? interval.discrete : interval.stepwise.min);
        const REFERENCE_TIME high = Interval(discrete ? interval.discrete : interval.stepwise.max);
        // Zero stands for nothing seen yet, so the first interval is taken as it is. Intervals of
        // 1/30 and 1/15 s end as shortest 333333 and longest 666666.
        shortest = shortest ? std::min(shortest, low) : low;
        longest = std::max(longest, high);
        if (!discrete) break;
      }
      if (!shortest) shortest = longest = 333333;  // the driver does not say: 30 frames per second
      // The type itself carries the shortest interval, the highest rate; the whole range goes into
      // the capabilities.
      CaptureFormat format{MediaType(pixel->subtype, frame.cx, frame.cy, shortest),
                           std::vector<BYTE>(sizeof(VIDEO_STREAM_CONFIG_CAPS))};
      VIDEO_STREAM_CONFIG_CAPS caps{};
      caps.guid = FORMAT_VideoInfo;
      // One size throughout: neither cropping nor scaling is offered.
      caps.InputSize = caps.MinCroppingSize = caps.MaxCroppingSize = caps.MinOutputSize = caps.MaxOutputSize = frame;
      caps.MinFrameInterval = shortest;
      caps.MaxFrameInterval = longest;
      std::memcpy(format.caps.data(), &caps, sizeof caps);
      m_formats.push_back(std::move(format));
    }
  }
}

// Fills the type and m_bytesPerLine together, and on failure touches neither. CopyFrame depends on
// that stride, so a change of the device's format has to be followed by this call, as at the end
// of ApplyFormat.
bool V4l2Source::ReadCurrentFormat(MediaType* type) {
  v4l2_format format{};
  format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (V4l2Ioctl(m_fd, VIDIOC_G_FMT, &format) < 0) return false;
  const PixelFormat* pixel = ByFourcc(format.fmt.pix.pixelformat);
  if (!pixel) return false;
  v4l2_streamparm parameters{};
  parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  // Stays in force when the driver reports no rate or a zero one.
  REFERENCE_TIME interval = 333333;
  if (V4l2Ioctl(m_fd, VIDIOC_G_PARM, &parameters) == 0 && Interval(parameters.parm.capture.timeperframe) > 0)
    interval = Interval(parameters.parm.capture.timeperframe);
  type->InitVideo(pixel->subtype, LONG(format.fmt.pix.width), LONG(format.fmt.pix.height), interval);
  m_bytesPerLine = format.fmt.pix.bytesperline;
  return true;
}

HRESULT V4l2Source::ApplyFormat(const AM_MEDIA_TYPE& type, MediaType* actual) {
  const VIDEOINFOHEADER* info = ryxcommon::DS::GetVideoInfoHeader(&type);
  const PixelFormat* pixel = BySubtype(type.subtype);
  // Everything is checked before info is read further and before the device is touched.
  if (type.majortype != MEDIATYPE_Video || type.formattype != FORMAT_VideoInfo || !info || !pixel ||
      type.cbFormat < sizeof(VIDEOINFOHEADER))
    return VFW_E_INVALIDMEDIATYPE;
  // Top-down RGB would need no turning, but the capabilities offer bottom-up only.
  if (IsRgb(type.subtype) && info->bmiHeader.biHeight < 0) return VFW_E_INVALIDMEDIATYPE;
  // A negative height marks a top-down picture, which YUV types may carry: -480 asks the driver
  // for 480 lines.
  const __u32 width = __u32(info->bmiHeader.biWidth), height = __u32(std::abs(info->bmiHeader.biHeight));
  v4l2_format format{};
  format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  format.fmt.pix.width = width;
  format.fmt.pix.height = height;
  format.fmt.pix.pixelformat = pixel->fourcc;
  format.fmt.pix.field = V4L2_FIELD_ANY;
  if (V4l2Ioctl(m_fd, VIDIOC_S_FMT, &format) < 0) return VFW_E_INVALIDMEDIATYPE;
  // VIDIOC_S_FMT may succeed with values of the driver's own: 650x480 can come back as 640x480.
  // Such an adjustment is a refusal here.
  if (format.fmt.pix.width != width || format.fmt.pix.height != height || format.fmt.pix.pixelformat != pixel->fourcc)
    return VFW_E_INVALIDMEDIATYPE;
  if (info->AvgTimePerFrame > 0) {
    v4l2_streamparm parameters{};
    parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    const auto wanted = static_cast<__u32>(info->AvgTimePerFrame);
    // Reduces the fraction for the driver: 400000 becomes 1/25, while 333333 shares no factor and
    // stays 333333/10000000. The interval is above zero, so the divisor is at least 1.
    const __u32 divisor = std::gcd(wanted, 10000000u);
    parameters.parm.capture.timeperframe = {wanted / divisor, 10000000u / divisor};
    if (V4l2Ioctl(m_fd, VIDIOC_S_PARM, &parameters) < 0) return VFW_E_INVALIDMEDIATYPE;
    // Drivers round to their own fractions; more than a hundredth of a frame off is another rate.
    const REFERENCE_TIME set = Interval(parameters.parm.capture.timeperframe);
    // Asked for 333333, an answer of 1001/30000 is 333 off and passes, since 33300 is below
    // 333333; 1/25 is 66667 off and is refused.
    if (std::llabs(set - info->AvgTimePerFrame) * 100 > info->AvgTimePerFrame) return VFW_E_INVALIDMEDIATYPE;
  }
  return ReadCurrentFormat(actual) ? S_OK : VFW_E_INVALIDMEDIATYPE;
}

// The order is request, map, queue, then stream on, so the driver has buffers to fill from its
// first frame.
HRESULT V4l2Source::OpenStream() {
  v4l2_requestbuffers request{};
  request.count = kBufferCount;
  request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  request.memory = V4L2_MEMORY_MMAP;
  if (V4l2Ioctl(m_fd, VIDIOC_REQBUFS, &request) < 0 || request.count == 0) return VFW_E_NO_CAPTURE_HARDWARE;
  for (__u32 index = 0; index < request.count; ++index) {
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    buffer.index = index;
    if (V4l2Ioctl(m_fd, VIDIOC_QUERYBUF, &buffer) < 0) return VFW_E_NO_CAPTURE_HARDWARE;
    void* data = mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, buffer.m.offset);
    if (data == MAP_FAILED) return VFW_E_NO_CAPTURE_HARDWARE;
    // Listed before it is queued, so CloseStream's list holds the mapping even when queueing
    // fails. The place in m_buffers equals the driver's buffer index, which Capture looks up.
    m_buffers.push_back({data, buffer.length});
    if (V4l2Ioctl(m_fd, VIDIOC_QBUF, &buffer) < 0) return VFW_E_NO_CAPTURE_HARDWARE;
  }
  int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (V4l2Ioctl(m_fd, VIDIOC_STREAMON, &type) < 0) return VFW_E_NO_CAPTURE_HARDWARE;
  // Taken once per opened stream: a graph clock at 50000000 and a monotonic clock at 20000000 give
  // 30000000, which Capture adds to each driver stamp.
  m_clockOffset = ClockTime() - MonotonicNow();
  return S_OK;
}

// Streaming stops first, so the driver no longer writes into the buffers when they are unmapped.
void V4l2Source::CloseStream() {
  int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  V4l2Ioctl(m_fd, VIDIOC_STREAMOFF, &type);
  for (const Buffer& buffer : m_buffers) munmap(buffer.data, buffer.length);
  m_buffers.clear();
  // The count of zero from the empty initialiser asks the driver to free its buffers. It comes
  // after munmap because a driver may refuse while they are mapped, and buffers left allocated can
  // make it refuse a new format.
  v4l2_requestbuffers release{};
  release.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  release.memory = V4L2_MEMORY_MMAP;
  V4l2Ioctl(m_fd, VIDIOC_REQBUFS, &release);
}

// Returns S_OK with a filled sample, S_FALSE when asked to stop and a failure code otherwise.
HRESULT V4l2Source::Capture(IMediaSample* sample) {
  v4l2_buffer buffer{};
  for (;;) {
    if (StopRequested()) return S_FALSE;
    pollfd ready{m_fd, POLLIN, 0};
    // The 50 ms limit bounds how long a stop request goes unnoticed when no frames come. A timeout
    // or an interrupted wait goes round again.
    const int polled = poll(&ready, 1, 50);
    if (polled < 0 && errno != EINTR) return E_FAIL;
    if (polled <= 0) continue;
    if (ready.revents & (POLLERR | POLLHUP | POLLNVAL)) return E_FAIL;
    buffer = {};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    if (V4l2Ioctl(m_fd, VIDIOC_DQBUF, &buffer) == 0) break;
    // EAGAIN means that no frame was ready after all, so the wait starts over.
    if (errno != EAGAIN) return E_FAIL;
  }
  const MediaType& format = CurrentFormat();
  BYTE* out = nullptr;
  HRESULT hr = sample->GetPointer(&out);
  // When one of these conditions fails the frame is given up, but control still reaches
  // VIDIOC_QBUF below, so the driver gets its buffer back.
  if (SUCCEEDED(hr) && buffer.index < m_buffers.size() && sample->GetSize() >= LONG(format.lSampleSize)) {
    // A driver's bytesused may claim more than it mapped: read no further than the mapping.
    const Buffer& mapped = m_buffers[buffer.index];
    CopyFrame(static_cast<const BYTE*>(mapped.data), std::min<std::size_t>(buffer.bytesused, mapped.length), out);
    sample->SetActualDataLength(LONG(format.lSampleSize));
    // The driver stamps on the monotonic clock; the graph clock may run from another origin.
    const REFERENCE_TIME driverTime = REFERENCE_TIME(buffer.timestamp.tv_sec) * 10000000 + buffer.timestamp.tv_usec * 10;
    // With an offset of 30000000, a driver stamp of 21000000 is 51000000 on the graph clock; for a
    // run begun at 50500000 the frame starts at 500000.
    REFERENCE_TIME start = driverTime + m_clockOffset - RunStart();
    REFERENCE_TIME stop = start + ryxcommon::DS::GetAvgTimePerFrame(&format);
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(TRUE);
    hr = S_OK;
  } else if (SUCCEEDED(hr)) {
    hr = E_FAIL;
  }
  // Queued after the copy, since the driver may overwrite the buffer from here on.
  if (V4l2Ioctl(m_fd, VIDIOC_QBUF, &buffer) < 0) return E_FAIL;
  return hr;
}

// The driver's lines (bytesperline apart, half that in the chroma planes) into packed rows;
// RGB rows in the reverse order.
void V4l2Source::CopyFrame(const BYTE* frame, std::size_t length, BYTE* out) {
  const MediaType& format = CurrentFormat();
  const std::size_t width = std::size_t(ryxcommon::DS::GetVideoWidth(&format));
  const std::size_t height = std::size_t(std::abs(ryxcommon::DS::GetVideoHeight(&format)));
  const bool planar = format.subtype == MEDIASUBTYPE_I420 || format.subtype == MEDIASUBTYPE_YV12;
  // A planar format's luma takes one byte per pixel; its chroma planes are copied separately
  // below.
  const std::size_t rowBytes = planar ? width : std::size_t(ryxcommon::DS::GetRowBytes(&format));
  // A driver that reports no stride, or one shorter than a row, is taken to deliver packed rows.
  const std::size_t line = std::max<std::size_t>(m_bytesPerLine, rowBytes);
  const bool reversed = IsRgb(format.subtype);
  std::size_t from = 0;
  auto copyPlane = [&](std::size_t rows, std::size_t bytes, std::size_t stride) {
    for (std::size_t y = 0; y < rows; ++y, out += bytes) {
      // In a reversed picture of 480 rows, output row 0 comes from driver row 479.
      const std::size_t row = reversed ? rows - 1 - y : y;
      // A row that reaches past the delivered bytes is not read; out still advances, so later rows
      // keep their places.
      if (from + row * stride + bytes <= length) std::memcpy(out, frame + from + row * stride, bytes);
    }
    // I420 at 640x480 with a stride of 704: luma fills 337920 bytes, each chroma plane 240 rows of
    // 352, so the second one starts at 422400.
    from += rows * stride;
  };
  copyPlane(height, rowBytes, line);
  if (planar) {
    // The chroma planes keep their stored order; I420 and YV12 each pair with a V4L2 format of the
    // same order, so no swap is needed.
    copyPlane(height / 2, width / 2, line / 2);
    copyPlane(height / 2, width / 2, line / 2);
  }
}

HRESULT V4l2Source::get_PinCounts(LONG* outputCount, LONG* inputCount) {
  if (!outputCount || !inputCount) return E_POINTER;
  *outputCount = 1;
  *inputCount = LONG(m_inputTypes.size());
  return S_OK;
}

// An impossible route is an answer, S_FALSE, not an error; Route turns it into E_INVALIDARG.
HRESULT V4l2Source::CanRoute(LONG outputIndex, LONG inputIndex) {
  return outputIndex == 0 && inputIndex >= 0 && inputIndex < LONG(m_inputTypes.size()) ? S_OK : S_FALSE;
}

HRESULT V4l2Source::Route(LONG outputIndex, LONG inputIndex) {
  if (CanRoute(outputIndex, inputIndex) != S_OK) return E_INVALIDARG;
  // Taken before the state is read, so the check and the switch of input happen under one lock.
  ryxcommon::DS::FilterLock lock(this);
  if (State() != State_Stopped) return VFW_E_NOT_STOPPED;
  int input = inputIndex;
  return V4l2Ioctl(m_fd, VIDIOC_S_INPUT, &input) == 0 ? S_OK : E_FAIL;
}

HRESULT V4l2Source::get_IsRoutedTo(LONG outputIndex, LONG* inputIndex) {
  if (!inputIndex) return E_POINTER;
  if (outputIndex != 0) return E_INVALIDARG;
  int input = 0;
  // Asks the device instead of remembering the last Route, so a switch made elsewhere shows too.
  if (V4l2Ioctl(m_fd, VIDIOC_G_INPUT, &input) < 0) return E_FAIL;
  *inputIndex = input;
  return S_OK;
}

HRESULT V4l2Source::get_CrossbarPinInfo(BOOL isInput, LONG index, LONG* relatedIndex, LONG* physicalType) {
  if (!relatedIndex || !physicalType) return E_POINTER;
  // The range depends on the side: inputs run over m_inputTypes, while the output side has index 0
  // alone.
  if (isInput ? index < 0 || index >= LONG(m_inputTypes.size()) : index != 0) return E_INVALIDARG;
  *relatedIndex = -1;
  *physicalType = isInput ? m_inputTypes[std::size_t(index)] : PhysConn_Video_VideoDecoder;
  return S_OK;
}
