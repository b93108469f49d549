/*
 * Takes a planar frame, scales it once per distinct target size and sends the pictures on as
 * pointers inside one bundle sample. The setters store sizes and a stream count; StartStreaming
 * turns them into size groups with a luma and a chroma scaler each, and StopStreaming frees these
 * again. ReceiveSample fetches the buffers without the filter lock, lets Transform fill them under
 * it, then delivers the bundle. The output pin reads the same sizes for its media types and buffer
 * size, so they have to be set before it connects.
 */
#include "media/filters/FilterResize.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "media/filters/LittleEndian.h"
#include "media/framework/MediaTypeFunctions.h"
#include "media/framework/PictureWork.h"
#include "media/framework/VideoInfo.h"
#include "platform/dshow/Guids.h"
#include "platform/win32/Clock.h"

namespace ryxds {

using ryxcommon::DS::FilterLock;
using ryxcommon::DS::GetVideoHeight;
using ryxcommon::DS::GetVideoWidth;
using ryxcommon::DS::MediaType;
using ryxcommon::DS::MediaTypeRecord;

namespace {

constexpr CLSID kClassId = GuidFromText("{52215114-CE27-11DA-97B3-00508DEF94A4}");
constexpr CLSID kPropertyPage = GuidFromText("{52215115-CE27-11DA-97B3-00508DEF94A4}");

const GUID kPlanarSubtypes[] = {MEDIASUBTYPE_YV12, MEDIASUBTYPE_I420, MEDIASUBTYPE_IYUV};

double Seconds(LONGLONG ticks) { return double(ticks) / 1e7; }

HRESULT ScalerFailure(int result) {
  return result == kScalerNoMemory ? E_OUTOFMEMORY : result == kScalerBadSize ? E_INVALIDARG : E_FAIL;
}

// The product is formed in 64 bits so that a huge size can be compared with a buffer size instead
// of wrapping. A negative height counts as no rows.
std::int64_t PictureBytes(REFGUID subtype, const SIZE& size) {
  return std::int64_t{ryxcommon::DS::GetRowBytesForSubtype(subtype, size.cx)} * std::max<LONG>(size.cy, 0);
}

}  // namespace

PinInputResize::PinInputResize(FilterResize* filter)
    : FrameInputPin(filter, {MEDIASUBTYPE_YV12, MEDIASUBTYPE_I420, MEDIASUBTYPE_IYUV}) {}

PinOutputResize::PinOutputResize(FilterResize* filter, PinInputResize* input)
    : FrameOutputPin(filter, input), m_owner(filter) {}

// The list embeds the primary size, so it has to be rebuilt whenever m_primary changes, as
// set_size and the load callback do.
void PinOutputResize::RebuildMediaTypes() {
  m_mediaTypes.clear();
  if (m_connected) {
    m_mediaTypes.push_back(m_mediaType);
  } else if (!m_in->IsConnected()) {
    for (const GUID& subtype : kPlanarSubtypes)
      m_mediaTypes.emplace_back(MediaTypeRecord{MEDIATYPE_Video, subtype, FORMAT_None, 0, FALSE});
  } else {
    const SIZE size = m_owner->PrimaryTarget();
    const REFERENCE_TIME perFrame = ryxcommon::DS::GetAvgTimePerFrame(&m_in->ConnectionType());
    for (const GUID& subtype : kPlanarSubtypes) m_mediaTypes.emplace_back(subtype, size.cx, size.cy, perFrame);
  }
}

HRESULT PinOutputResize::ProposeMediaType(const AM_MEDIA_TYPE* requested, MediaType* proposal) {
  if (requested) return OutputPin::ProposeMediaType(requested, proposal);
  const AM_MEDIA_TYPE& input = m_in->ConnectionType();
  const SIZE size = m_owner->FirstListedTarget();
  proposal->InitVideo(input.subtype, size.cx, size.cy, ryxcommon::DS::GetAvgTimePerFrame(&input));
  return S_OK;
}

bool PinOutputResize::AcceptsOutputType(const AM_MEDIA_TYPE& type) {
  return type.pbFormat && m_owner->CheckOutputSize(m_in->ConnectionType(), type);
}

// One allocator supplies both the pictures and the bundle, so a buffer must hold the larger of the
// two. Values the base class chose are raised here, never lowered.
void PinOutputResize::DecideAllocatorProperties(ALLOCATOR_PROPERTIES& properties) {
  VideoOutputPin::DecideAllocatorProperties(properties);
  const LONG largest = std::max<LONG>(m_owner->LargestPicture(m_mediaType.subtype), sizeof(InterfaceArray));
  properties.cbBuffer = std::max(properties.cbBuffer, largest);
  properties.cbPrefix = std::max<LONG>(properties.cbPrefix, 1);
}

HRESULT FilterResize::CreateInstance(LONG* objectCounter, IUnknown* outer, REFIID riid, void** ppv) {
  return ryxcommon::DS::CreateFilter<FilterResize>(objectCounter, outer, riid, ppv);
}

// The block is little-endian, with the width at 0, the height at 4 and the flag at 8: 640x480 with
// flag 1 is stored as 80 02 00 00 E0 01 00 00 01. The base class is constructed before the members
// these callbacks touch, so they must not run until construction is over.
FilterResize::FilterResize(IUnknown* outer, LONG* objectCounter)
    : VideoProcessingFilter(
          outer, objectCounter, kClassId, kPropertyPage, kPersistedSize,
          [this](BYTE* block) {
            StoreInt32LE(m_primary.cx, block);
            StoreInt32LE(m_primary.cy, block + 4);
            block[8] = m_userFlag;
          },
          [this](const BYTE* block) {
            m_primary = SIZE{LoadInt32LE(block), LoadInt32LE(block + 4)};
            m_userFlag = block[8];
            m_output.RebuildMediaTypes();
          }) {
  m_output.RebuildMediaTypes();
}

FilterResize::~FilterResize() { ReleaseGroups(); }

HRESULT FilterResize::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IResize) return GetInterface(static_cast<IResize*>(this), ppv);
  return VideoProcessingFilter::NonDelegatingQueryInterface(riid, ppv);
}

// Frames follow the new count from the next start on, when PrepareGroups copies it. With 0, a
// frame yields a bundle that names no picture.
HRESULT FilterResize::set_OutputStreams(int count) {
  if (count < 0 || count > kMaxStreams) return E_INVALIDARG;
  FilterLock lock(this);
  m_streams = count;
  return S_OK;
}

HRESULT FilterResize::get_InputSize(int* width, int* height) {
  if (!width || !height) return E_POINTER;
  FilterLock lock(this);
  const bool connected = m_input.IsConnected();
  *width = connected ? GetVideoWidth(&m_input.ConnectionType()) : 0;
  *height = connected ? GetVideoHeight(&m_input.ConnectionType()) : 0;
  return S_OK;
}

HRESULT FilterResize::get_size(int index, SIZE* size) {
  if (!size) return E_POINTER;
  if (index < 0 || index >= kMaxStreams) return E_INVALIDARG;
  FilterLock lock(this);
  *size = m_sizes[index];
  return S_OK;
}

HRESULT FilterResize::set_size(int count, const SIZE* sizes) {
  FilterLock lock(this);
  // The connected type and the negotiated buffers were derived from the sizes, so the sizes are
  // frozen while the output is connected.
  if (m_output.IsConnected()) return E_UNEXPECTED;
  if (!sizes) return E_POINTER;
  if (count < 1 || count > kMaxStreams) return E_INVALIDARG;
  // Only the first size is persisted and listed in the media types, so a change to the others
  // needs neither a rebuild nor the dirty mark.
  if (sizes[0].cx != m_primary.cx || sizes[0].cy != m_primary.cy) {
    m_primary = sizes[0];
    m_output.RebuildMediaTypes();
    SetDirty();
  }
  std::copy_n(sizes, count, m_sizes);
  return S_OK;
}

HRESULT FilterResize::get_UserFlag(BYTE* flag) {
  if (!flag) return E_POINTER;
  FilterLock lock(this);
  *flag = m_userFlag;
  return S_OK;
}

HRESULT FilterResize::set_UserFlag(BYTE flag) {
  FilterLock lock(this);
  m_userFlag = flag;
  return S_OK;
}

// One zero dimension discards the other as well: 320x0 on a 640x480 input gives 640x480.
SIZE FilterResize::TargetSize(const SIZE& size) const {
  if (size.cx != 0 && size.cy != 0) return size;
  const AM_MEDIA_TYPE& input = m_input.ConnectionType();
  return SIZE{GetVideoWidth(&input), GetVideoHeight(&input)};
}

bool FilterResize::CheckOutputSize(const AM_MEDIA_TYPE& input, const AM_MEDIA_TYPE& output) {
  if (m_input.CheckMediaType(&input) != S_OK || m_output.CheckMediaType(&output) != S_OK) return false;
  if (input.subtype != output.subtype) return false;
  const SIZE primary = PrimaryTarget();
  // Chroma planes have half the width and height, so an odd primary size would lose a column or
  // row to the integer division.
  return primary.cx % 2 == 0 && primary.cy % 2 == 0;
}

// Candidates are compared by area and the winner is then converted to bytes: of 640x480 (307200)
// and 1280x720 (921600) the second decides. The first size is the starting value, so there is an
// answer even with no streams.
LONG FilterResize::LargestPicture(REFGUID subtype) const {
  // Zero sizes count as the input's, so a copy of a larger input still fits.
  SIZE largest = TargetSize(m_sizes[0]);
  std::int64_t largestArea = 0;
  for (int i = 0; i < m_streams; ++i) {
    const SIZE target = TargetSize(m_sizes[i]);
    // Without the sign test, two negative dimensions would multiply to a positive area and could
    // win.
    const std::int64_t area = target.cx > 0 && target.cy > 0 ? std::int64_t{target.cx} * target.cy : 0;
    if (area > largestArea) {
      largest = target;
      largestArea = area;
    }
  }
  return static_cast<LONG>(std::min<std::int64_t>(PictureBytes(subtype, largest), std::numeric_limits<LONG>::max()));
}

HRESULT FilterResize::StartStreaming() {
  if (!m_log.IsOpen()) m_log.Open("resize.txt", u"Video\\Resize", false);
  HRESULT hr = VideoProcessingFilter::StartStreaming();
  if (FAILED(hr)) return hr;
  // If the groups cannot be built, StopStreaming undoes the base class's start too and frees the
  // scalers created before the failure.
  hr = PrepareGroups();
  if (FAILED(hr)) StopStreaming();
  return hr;
}

void FilterResize::StopStreaming() {
  ReleaseGroups();
  VideoProcessingFilter::StopStreaming();
}

// Fixes the stream count and groups for this run, so later calls to the setters do not disturb it.
// The scaler slots must be empty on entry, as ReleaseGroups leaves them, because new pointers
// overwrite them.
HRESULT FilterResize::PrepareGroups() {
  m_preparedStreams = m_streams;
  m_groups = BuildSizeGroups(m_sizes, m_streams);
  // Without an input there is nothing to scale; the groups wait for a start with one.
  if (!m_input.IsConnected()) return S_OK;
  // The allocator in use may not have honoured the properties this pin asked for, so the room for
  // the bundle and its prefix byte is checked before the first frame.
  if (IMemAllocator* allocator = m_output.AllocatorInUse()) {
    ALLOCATOR_PROPERTIES properties{};
    if (FAILED(allocator->GetProperties(&properties)) || properties.cbPrefix < 1 ||
        properties.cbBuffer < static_cast<LONG>(sizeof(InterfaceArray))) {
      m_log.Printf("The output buffers cannot carry a bundle");
      return VFW_E_SIZENOTSET;
    }
  }
  const SIZE input = TargetSize(SIZE{0, 0});
  for (std::size_t g = 0; g < m_groups.size(); ++g) {
    const SIZE target = TargetSize(SIZE{m_groups[g].width, m_groups[g].height});
    // Index g links a group to its scalers, and Transform relies on that. One chroma scaler serves
    // both chroma planes at half size: for 640x480 to 320x240 it goes from 320x240 to 160x120.
    int result = CreateResizeScaler(ResizeScaler::kKind, input.cx, input.cy, target.cx, target.cy, &m_lumaScalers[g]);
    if (result == kScalerOk)
      result = CreateResizeScaler(ResizeScaler::kKind, input.cx / 2, input.cy / 2, target.cx / 2, target.cy / 2,
                                  &m_chromaScalers[g]);
    if (result != kScalerOk) {
      m_log.Printf("Stream[%d] cannot be scaled to %dx%d", m_groups[g].streams[0] + 1, int(target.cx), int(target.cy));
      return ScalerFailure(result);
    }
  }
  return S_OK;
}

void FilterResize::ReleaseGroups() {
  // All slots are visited rather than just the groups, and cleared after freeing, so a half-built
  // set is covered and a second call finds nothing to free.
  for (int g = 0; g < kMaxStreams; ++g) {
    if (m_lumaScalers[g]) DestroyResizeScaler(m_lumaScalers[g]);
    if (m_chromaScalers[g]) DestroyResizeScaler(m_chromaScalers[g]);
    m_lumaScalers[g] = m_chromaScalers[g] = nullptr;
  }
  m_groups.clear();
}

// Buffer 0 becomes the bundle and buffer i + 1 the picture of stream i, so 3 streams take 4
// buffers. The lock is held to read the pin state, dropped while waiting for buffers and taken
// again in Transform.
HRESULT FilterResize::ReceiveSample(IMediaSample* sample) {
  m_log.Printf("Receive Called");
  ryxcommon::ExecutionTimer timer(m_log, "Receive Processing Time.");
  if (!sample) return E_POINTER;
  ComPtr<IMemAllocator> allocator;
  int streams = 0;
  {
    FilterLock lock(this);
    if (!m_output.DownstreamInput()) return S_FALSE;
    allocator = m_output.AllocatorInUse();
    streams = m_preparedStreams;
  }
  if (!allocator) return VFW_E_NO_ALLOCATOR;

  Times times{0, 0, false};
  const HRESULT timed = sample->GetTime(&times.start, &times.stop);
  if (FAILED(timed)) times = Times{0, 0, false};
  times.noStop = timed == VFW_S_NO_STOP_TIME;
  m_log.Printf("Video In: st=%f, et=%f len_in =%d", Seconds(times.start), Seconds(times.stop),
               int(sample->GetActualDataLength()));

  // Outside the filter mutex: the wait for a free buffer may outlast a state change. The
  // buffers go back to the allocator when this returns; the consumer holds its own references.
  ComPtr<IMediaSample> buffers[kMaxStreams + 1];
  for (int i = 0; i <= streams; ++i) {
    const HRESULT hr = allocator->GetBuffer(&buffers[i].p(), nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
  }
  InterfaceArray array;
  array.count = streams;
  for (int i = 0; i < streams; ++i) array.samples[i] = buffers[i + 1].get();
  HRESULT hr = Transform(sample, array, streams, times);
  if (FAILED(hr)) return hr;

  IMediaSample* bundle = buffers[0].get();
  BYTE* data = nullptr;
  if (FAILED(bundle->GetPointer(&data)) || !data || bundle->GetSize() < static_cast<LONG>(sizeof(InterfaceArray)))
    return E_FAIL;
  array.Store(data);
  InterfaceArray::SetReferenceFlag(data);
  bundle->SetTime(&times.start, &times.stop);
  bundle->SetActualDataLength(sizeof(InterfaceArray));
  return m_output.Deliver(bundle);
}

HRESULT FilterResize::Transform(IMediaSample* in, InterfaceArray& array, int streams, const Times& times) {
  FilterLock lock(this);
  // A stop during the wait for buffers has already freed the groups and scalers.
  if (State() == State_Stopped) return VFW_E_WRONG_STATE;
  // A stop and start since the buffers were taken may have changed the groups.
  if (streams != m_preparedStreams) return VFW_E_WRONG_STATE;

  const AM_MEDIA_TYPE& inputType = m_input.ConnectionType();
  const BITMAPINFOHEADER* bitmap = ryxcommon::DS::GetBitmapInfoHeader(&inputType);
  BYTE* source = nullptr;
  in->GetPointer(&source);
  if (!bitmap || !source) return E_FAIL;
  const LONG width = GetVideoWidth(&inputType), height = GetVideoHeight(&inputType), stride = bitmap->biWidth;
  // The length falls back from the sample to the header's image size and then to a calculation:
  // 640x480 at 12 bits gives 960 bytes per row and 460800 in all.
  std::int64_t inputLength = in->GetActualDataLength();
  if (inputLength == 0) inputLength = bitmap->biSizeImage;
  if (inputLength == 0)
    inputLength = std::int64_t{std::abs(bitmap->biHeight)} * ((std::int64_t{bitmap->biBitCount} * stride + 31) / 32) * 4;
  const std::int64_t inputSize = in->GetSize();
  const std::int64_t lumaIn = std::int64_t{stride} * height, chromaIn = std::int64_t{stride / 2} * (height / 2);

  REFERENCE_TIME start = times.start, stop = times.noStop ? times.start : times.stop;
  for (std::size_t g = 0; g < m_groups.size(); ++g) {
    const SizeGroup& group = m_groups[g];
    const SIZE target = TargetSize(SIZE{group.width, group.height});
    IMediaSample* out = array.samples[group.streams[0]];
    // Streams of one group all point at the first stream's picture; the buffers fetched for the
    // others stay unused.
    for (int index : group.streams) array.samples[index] = out;
    AM_MEDIA_TYPE* changed = nullptr;
    // A type attached to the buffer announces a format change; it has to be adopted before the
    // output length is computed from the connection's subtype.
    if (out->GetMediaType(&changed) == S_OK && changed) {
      m_output.ReplaceConnectionType(*changed);
      ryxcommon::DS::DeleteMediaType(&changed);
    }
    const std::int64_t outputLength = PictureBytes(m_output.ConnectionType().subtype, target);
    BYTE* destination = nullptr;
    out->GetPointer(&destination);
    const std::int64_t outputSize = out->GetSize();
    if (!destination || outputLength > outputSize) {
      m_log.Printf("Stream[%d] does not fit the output buffers", group.streams[0] + 1);
      return E_FAIL;
    }

    LARGE_INTEGER begin{}, end{};
    QueryPerformanceCounter(&begin);
    // The target is compared with the stride, not the visible width, because a plain copy keeps
    // the row pitch. With a stride of 704 and a width of 700, a 700 pixel target goes through the
    // scalers, which is why groups of the input's size have them too.
    if (target.cx == stride && target.cy == height) {
      std::memcpy(destination, source, std::size_t(std::min({inputLength, inputSize, outputSize})));
      CountPictureWork(PictureWork::kSizeCopy);
    } else {
      const std::int64_t lumaOut = std::int64_t{target.cx} * target.cy;
      const std::int64_t chromaOut = std::int64_t{target.cx / 2} * (target.cy / 2);
      if (lumaIn + 2 * chromaIn > inputSize || lumaOut + 2 * chromaOut > outputSize || !m_lumaScalers[g] ||
          !m_chromaScalers[g] || width > stride)
        return E_FAIL;
      // Planes keep their order, because the connection demands equal subtypes on both sides. A
      // 640x480 input has them at offsets 0, 307200 and 384000.
      const ResizeJob planes[] = {
          {m_lumaScalers[g], source, destination, int(stride), int(target.cx)},
          {m_chromaScalers[g], source + lumaIn, destination + lumaOut, int(stride / 2), int(target.cx / 2)},
          {m_chromaScalers[g], source + lumaIn + chromaIn, destination + lumaOut + chromaOut, int(stride / 2),
           int(target.cx / 2)}};
      RunResizeScalers(planes, 3);
      CountPictureWork(PictureWork::kScale);
    }
    QueryPerformanceCounter(&end);
    m_log.Printf("Stream[%d] Time taken  = %f Secs", group.streams[0] + 1, Seconds(end.QuadPart - begin.QuadPart));

    out->SetTime(&start, &stop);
    out->SetMediaTime(nullptr, nullptr);
    out->SetActualDataLength(static_cast<LONG>(outputLength));
    out->SetDiscontinuity(in->IsDiscontinuity() == S_OK);
    out->SetPreroll(false);
    out->SetSyncPoint(true);
  }
  return S_OK;
}

}  // namespace ryxds
