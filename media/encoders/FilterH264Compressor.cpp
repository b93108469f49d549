/*
 * Encodes the input video into several H.264 streams, one encoder each, and gives the pins their
 * types, sizes and buffer figures. Settings sit in arrays indexed by stream. StartStreaming
 * creates, configures and opens the encoders, marks those that opened as active and then starts
 * delivery; encoded chunks come back through OnChunk. StopStreaming ends delivery before it closes
 * the encoders. The stream map is filled and emptied under m_streamLock.
 */
#include "media/encoders/FilterH264Compressor.h"

#include <algorithm>

#include "media/encoders/KestavcConverters.h"
#include "media/framework/Subtypes.h"
#include "media/framework/VideoInfo.h"
#include "platform/dshow/GraphInterfaces.h"
#include "platform/win32/Clock.h"

namespace ryxds {

using ryxcommon::DS::MediaType;

namespace {

// Used both for the offered output types and for the type BuildOutputType proposes, which must
// agree.
const GUID kFlv7 = ryxcommon::DS::FourccSubtype("FLV7");

// The picture format of the reconstructed pictures, from the preview connection's sub-type.
FOURCC PictureFormatOf(REFGUID subtype) {
  if (subtype == MEDIASUBTYPE_YV12) return MakeFourCC('Y', 'V', '1', '2');
  if (subtype == MEDIASUBTYPE_I420) return MakeFourCC('I', '4', '2', '0');
  if (subtype == MEDIASUBTYPE_RGB32) return MakeFourCC('B', 'G', 'R', 'A');
  if (subtype == MEDIASUBTYPE_RGB24) return MakeFourCC('B', 'G', 'R', '3');
  if (subtype == MEDIASUBTYPE_YUY2) return MakeFourCC('Y', 'U', 'Y', '2');
  if (subtype == MEDIASUBTYPE_UYVY) return MakeFourCC('U', 'Y', 'V', 'Y');
  return 0;
}

}  // namespace

HRESULT FilterH264Compressor::CreateInstance(LONG* objectCounter, IUnknown* outer, REFIID riid, void** ppv) {
  return ryxcommon::DS::CreateFilter<FilterH264Compressor>(objectCounter, outer, riid, ppv);
}

FilterH264Compressor::FilterH264Compressor(IUnknown* outer, LONG* objectCounter)
    : EncoderFilter(outer, objectCounter, kClassId) {
  std::fill(std::begin(m_frameRates), std::end(m_frameRates), 15.0);
  std::fill(std::begin(m_levels), std::end(m_levels), 31);
  std::fill(std::begin(m_keyFrameIntervals), std::end(m_keyFrameIntervals), 33);
  std::fill(std::begin(m_sizes), std::end(m_sizes), H264VideoSize{320, 240});
  LARGE_INTEGER frequency{};
  // The member keeps its initial value when the query fails or reports 0.
  if (QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0) m_counterFrequency = frequency.QuadPart;
  m_inputLog.Open("H264EncoderInput.txt", u"Video\\H264\\Input", false);
  m_outputLog.Open("H264EncoderOutput.txt", u"Video\\H264\\Output", false);
  // Called from this constructor because virtual calls made during the base class's own
  // constructor would not reach the type lists below.
  InitializePins();
}

FilterH264Compressor::~FilterH264Compressor() {
  // The encoders hold a handler to this object and may call it even as they close, so they must go
  // while its members still exist.
  m_delivery.Stop();
  CloseStreams();
}

HRESULT FilterH264Compressor::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == uuidof<IH264Compressor>()) return GetInterface(static_cast<IH264Compressor*>(this), ppv);
  return EncoderFilter::NonDelegatingQueryInterface(riid, ppv);
}

// ---- media types ----

// UYVY is not offered: the encoders take only the planar formats and YUY2.
std::vector<MediaType> FilterH264Compressor::InputMediaTypes() {
  return {EmptyVideoType(MEDIASUBTYPE_YV12), EmptyVideoType(MEDIASUBTYPE_I420), EmptyVideoType(MEDIASUBTYPE_YUY2)};
}

std::vector<MediaType> FilterH264Compressor::OutputMediaTypes() { return TypesAtInputSize({kFlv7}, false); }

std::vector<MediaType> FilterH264Compressor::PreviewMediaTypes() {
  // Each sub-type listed here needs its line in PictureFormatOf, or StartStreaming fails once the
  // preview is connected with it.
  return TypesAtInputSize({MEDIASUBTYPE_YV12, MEDIASUBTYPE_I420, MEDIASUBTYPE_RGB32, MEDIASUBTYPE_RGB24,
                           MEDIASUBTYPE_YUY2, MEDIASUBTYPE_UYVY},
                          true);
}

// The type is checked against the first output's list whatever the stream. The size must be the
// stream's own while connecting and the input's otherwise: with a 640x480 input and a 320x240
// stream, connecting calls for 320x240 and a later query for 640x480.
bool FilterH264Compressor::AcceptsOutputType(int stream, const AM_MEDIA_TYPE& type, bool connecting) {
  const MediaType& input = Input().ConnectionType();
  EncoderOutputPin* first = Output(0);
  if (!Input().IsConnected() || Input().CheckMediaType(&input) != S_OK || !first || first->CheckMediaType(&type) != S_OK)
    return false;
  const LONG width = ryxcommon::DS::GetVideoWidth(&type), height = ryxcommon::DS::GetVideoHeight(&type);
  if (connecting) {
    // Clamped to the array: a position of -1 reads entry 0, and one past the end reads the last
    // entry.
    const H264VideoSize& size = m_sizes[std::clamp(stream, 0, kMaxStreams - 1)];
    return width == size.width && height == size.height;
  }
  return width == ryxcommon::DS::GetVideoWidth(&input) && height == ryxcommon::DS::GetVideoHeight(&input);
}

MediaType FilterH264Compressor::BuildOutputType(int stream) {
  const H264VideoSize& size = m_sizes[std::clamp(stream, 0, kMaxStreams - 1)];
  // The frame duration is the input's; the stream's entry in m_frameRates plays no part here.
  return MediaType(kFlv7, size.width, size.height, ryxcommon::DS::GetAvgTimePerFrame(&Input().ConnectionType()));
}

bool FilterH264Compressor::AcceptsPreviewType(const AM_MEDIA_TYPE& type, bool connecting) {
  const MediaType& input = Input().ConnectionType();
  if (!Input().IsConnected() || Input().CheckMediaType(&input) != S_OK || Preview().CheckMediaType(&type) != S_OK)
    return false;
  const LONG width = ryxcommon::DS::GetVideoWidth(&type), height = ryxcommon::DS::GetVideoHeight(&type);
  if (connecting) {
    // The preview connects at the size of the stream PreviewStream selects, not at the input's.
    const H264VideoSize& preview = m_sizes[std::clamp<LONG>(PreviewStream(), 0, kMaxStreams - 1)];
    return width == preview.width && height == preview.height;
  }
  return width == ryxcommon::DS::GetVideoWidth(&input) && height == ryxcommon::DS::GetVideoHeight(&input);
}

void FilterH264Compressor::DecideOutputAllocator(int stream, ALLOCATOR_PROPERTIES& properties) {
  const H264VideoSize& size = m_sizes[std::clamp(stream, 0, kMaxStreams - 1)];
  properties.cBuffers = std::max<LONG>(properties.cBuffers, kOutputBuffers);
  // For 320x240 this asks for 2 * 320 * 240 + 4096 = 157696 bytes; a larger figure already there
  // stands.
  properties.cbBuffer = std::max<LONG>(properties.cbBuffer, 2 * size.width * size.height + 4096);
}

// ---- start and stop ----

std::unique_ptr<CH264Encoder> FilterH264Compressor::MakeEncoder(int streamNumber) {
  const quenmark::functor::MemFunHandler<FilterH264Compressor, void(tUIDAndConfRecord, const tCallbackInfo&)> handler(
      this, &FilterH264Compressor::OnChunk);
  return m_library ? std::make_unique<CH264Encoder>(streamNumber, handler, *m_library)
                   : std::make_unique<CH264Encoder>(streamNumber, handler);
}

// Runs before the encoder is opened. A level, bit rate or size of 0 leaves the encoder's own value
// in place, and a profile other than 1 is passed as 0.
void FilterH264Compressor::Configure(CH264Encoder& encoder, int stream, double inputRate) {
  encoder.SetProfile(m_profiles[stream] == 1 ? 1 : 0);
  if (m_levels[stream] > 0) encoder.SetLevel(m_levels[stream]);
  if (m_sizes[stream].width != 0 && m_sizes[stream].height != 0)
    encoder.SetOutputSize(m_sizes[stream].width, m_sizes[stream].height);
  encoder.SetKeyFrameInterval(m_keyFrameIntervals[stream]);
  if (m_bitRates[stream] != 0) encoder.SetBitRate(m_bitRates[stream]);
  // The input's rate outranks the stream's: 25 from the input and 15 in m_frameRates gives 25.
  if (inputRate > 0)
    encoder.SetFrameRate(inputRate);
  else if (m_frameRates[stream] > 0)
    encoder.SetFrameRate(m_frameRates[stream]);
}

HRESULT FilterH264Compressor::StartStreaming() {
  m_gate.Reset();
  m_primed = false;
  m_restart = false;  // the encoders open with the current bit rates
  EncoderOutputPin* first = Output(0);
  if (!first || !first->IsConnected()) return VFW_E_NOT_CONNECTED;
  m_pictureFormat = Preview().IsConnected() ? PictureFormatOf(Preview().ConnectionType().subtype) : 0;
  // Zero means that the preview is not connected or has a sub-type PictureFormatOf does not know.
  // The picture slots below are allocated in this format, so the start fails without one.
  if (m_pictureFormat == 0) return E_FAIL;
  const REFERENCE_TIME frame = ryxcommon::DS::GetAvgTimePerFrame(&Input().ConnectionType());
  // Thousandths of a frame per second, from a duration in 100 ns units: 400000 gives 25000 and
  // 333333 gives 30000. A duration of 0 would divide by zero and counts as 30000.
  m_inputFrameRate = frame != 0 ? static_cast<LONG>(10000000000LL / frame) : 30000;
  {
    ryxcommon::OS::Lock streams(&m_streamLock);
    for (int i = 0; i < m_streamCount; ++i) m_streams[i] = std::make_unique<H264StreamEntry>(MakeEncoder(i));
  }
  for (auto& [i, entry] : m_streams) {
    CH264Encoder& encoder = entry->Encoder();
    Configure(encoder, i, m_inputFrameRate / 1000.0);
    if (FAILED(encoder.Open())) {
      m_inputLog.Printf("Stream[%d] could not open the H.264 encoder.\n", i + 1);
      NotifyGraph(kEncoderFailure);
      // One encoder that fails to open does not end the start: its stream is not activated here
      // and the others go on.
      continue;
    }
    m_inputLog.Printf("Pixel precision for motion search(Index %d) = %d\n", i + 1,
                      static_cast<int>(kestavc::ReadInt32(encoder.Settings(), kestavc::kPixelPrecision)));
    encoder.AllocatePictureSlots(m_pictureFormat);
    // Taken just for the activation, once the picture slots are in place; opening the encoder
    // happens without this lock.
    ryxcommon::OS::Lock streams(&m_streamLock);
    entry->SetActive(true);
  }
  HRESULT hr = EncoderFilter::StartStreaming();
  m_deliveryPins.clear();
  // Filled before delivery starts, so that the list is complete by then; entry i is the pin of
  // stream i.
  for (int i = 0; i < m_streamCount; ++i) m_deliveryPins.push_back(Output(i));
  if (SUCCEEDED(hr) && !m_delivery.Start()) hr = E_FAIL;
  if (FAILED(hr)) {
    // A failed start must not leave open encoders behind, so they are closed here in the same
    // order as in StopStreaming.
    m_delivery.Stop();
    CloseStreams();
  }
  return hr;
}

void FilterH264Compressor::StopStreaming() {
  m_delivery.Stop();
  CloseStreams();
  EncoderFilter::StopStreaming();
}

void FilterH264Compressor::CloseStreams() {
  // Closed outside the lock: an encoder codes what it still holds as it closes, and those
  // chunks, finding no stream, are dropped.
  std::map<int, std::unique_ptr<H264StreamEntry>> closing;
  {
    ryxcommon::OS::Lock streams(&m_streamLock);
    // Leaves the member map empty, so a second call, such as the destructor's after StopStreaming,
    // has nothing to close.
    closing.swap(m_streams);
  }
  closing.clear();
}

}  // namespace ryxds
