/*
 * Implements the output pin's connection, its settings and its statistics readings. Connect agrees
 * on a plain stream type and an allocator with the downstream pin and stores the result only when
 * every step has succeeded; Disconnect clears it again, and both need a stopped filter. The
 * setters change their values under the filter mutex, except for the two atomic switches. The
 * statistics getters skip that mutex as well and rely on the lock inside m_stats, so a reading
 * does not wait for a delivery.
 */
#include "flvmuxlib/Outpin.h"

#include <cstring>

#include "flvmuxlib/Filter.h"
#include "media/framework/CEcmaArray.h"
#include "platform/dshow/Guids.h"

namespace RyxFlvMux {

using ryxcommon::DS::FilterLock;

namespace {

ryxcommon::DS::MediaType StreamType() {
  ryxcommon::DS::MediaType type;
  type.majortype = MEDIATYPE_Stream;
  type.subtype = GUID_NULL;
  type.bFixedSizeSamples = FALSE;
  type.bTemporalCompression = FALSE;
  type.formattype = FORMAT_None;
  return type;
}

}  // namespace

Outpin::Outpin(Filter* filter, int instance)
    : Pin(filter, u"stream", PINDIR_OUTPUT, uuidof<RyxFlvSDK::IFlvMuxNotifySink>(), {CLSID_FlvMuxOutputPage}),
      m_metadata(new RyxFlvSDK::CEcmaArray) {
  SetName(u"out");
  m_mediaTypes = {StreamType()};
  // The pin holds its own reference to the metadata array for its whole life; the destructor gives
  // it back.
  m_metadata->AddRef();
  char key[32];
  std::snprintf(key, sizeof(key), "Muxer\\Mux[%d]", instance);
  const std::string text(key);
  m_log.Open("FlvMuxOut.txt", std::u16string(text.begin(), text.end()), false);
}

Outpin::~Outpin() {
  ReleaseQueues();
  m_metadata->Release();
}

HRESULT Outpin::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // Each interface is a separate base class with its own vtable pointer, so the cast to the exact
  // base decides which address the caller gets. Whatever is not listed here goes to Pin.
  if (riid == uuidof<RyxFlvSDK::IAACConfig>()) return GetInterface(static_cast<RyxFlvSDK::IAACConfig*>(this), ppv);
  if (riid == uuidof<RyxFlvSDK::IH264Config>()) return GetInterface(static_cast<RyxFlvSDK::IH264Config*>(this), ppv);
  if (riid == uuidof<RyxFlvSDK::IFlvMuxConfig>())
    return GetInterface(static_cast<RyxFlvSDK::IFlvMuxConfig*>(this), ppv);
  if (riid == uuidof<RyxFlvSDK::IFlvMuxStats>()) return GetInterface(static_cast<RyxFlvSDK::IFlvMuxStats*>(this), ppv);
  if (riid == uuidof<RyxPyrel::IMetadata>()) return GetInterface(static_cast<RyxPyrel::IMetadata*>(this), ppv);
  if (riid == uuidof<RyxPyrel::ICuePoints>()) return GetInterface(static_cast<RyxPyrel::ICuePoints*>(this), ppv);
  return Pin::QueryInterface(riid, ppv);
}

// Connection side.

HRESULT Outpin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) {
  if (!receivePin) return E_POINTER;
  // A null type means no preference. A given type is checked for its major type only; the pin
  // proposes its own StreamType either way.
  if (type && type->majortype != MEDIATYPE_Stream) return VFW_E_TYPE_NOT_ACCEPTED;
  FilterLock lock(m_owner);
  if (IsConnected()) return VFW_E_ALREADY_CONNECTED;
  if (!Stopped()) return VFW_E_NOT_STOPPED;
  ComPtr<IMemInputPin> input;
  // Asked for before ReceiveConnection, so a pin without this interface is turned down while there
  // is still nothing to undo.
  HRESULT hr = receivePin->QueryInterface(IID_IMemInputPin, input.ppv());
  if (FAILED(hr)) return hr;
  const ryxcommon::DS::MediaType proposal = StreamType();
  hr = receivePin->ReceiveConnection(this, &proposal);
  if (FAILED(hr)) return hr;
  ComPtr<IMemAllocator> allocator;
  if (FAILED(input->GetAllocator(&allocator.p())) || !allocator) allocator = &m_allocator;
  ALLOCATOR_PROPERTIES wanted{};
  // The result is ignored, and the limits below make up for missing answers: if wanted stays all
  // zero, it becomes one buffer of 1 byte with alignment 1 and no prefix.
  input->GetAllocatorRequirements(&wanted);
  wanted.cBuffers = std::max<LONG>(wanted.cBuffers, 1);
  wanted.cbBuffer = std::max<LONG>(wanted.cbBuffer, 1);
  wanted.cbAlign = std::max<LONG>(wanted.cbAlign, 1);
  wanted.cbPrefix = std::max<LONG>(wanted.cbPrefix, 0);
  ALLOCATOR_PROPERTIES actual{};
  hr = allocator->SetProperties(&wanted, &actual);
  if (SUCCEEDED(hr)) hr = input->NotifyAllocator(allocator, FALSE);
  // The receiver has already accepted the connection at this point, so it has to be told to let
  // go. This pin's own members are still untouched.
  if (FAILED(hr)) {
    receivePin->Disconnect();
    return hr;
  }
  m_connected = receivePin;
  m_mediaType = proposal;
  m_meminput = input;
  m_allocatorInUse = allocator;
  return S_OK;
}

HRESULT Outpin::ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) { return E_UNEXPECTED; }

HRESULT Outpin::Disconnect() {
  FilterLock lock(m_owner);
  if (!Stopped()) return VFW_E_NOT_STOPPED;
  if (!IsConnected()) return S_FALSE;
  // Releases only this side; the other pin needs a Disconnect call of its own.
  m_meminput.Reset();
  m_allocatorInUse.Reset();
  m_connected.Reset();
  m_mediaType = ryxcommon::DS::MediaType();
  return S_OK;
}

HRESULT Outpin::QueryAccept(const AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  return type->majortype == MEDIATYPE_Stream ? S_OK : S_FALSE;
}

HRESULT Outpin::QueryInternalConnections(IPin** pins, ULONG* count) {
  if (!count) return E_POINTER;
  if (!pins || *count < 2) {
    if (pins)
      for (ULONG i = 0; i < *count; ++i) pins[i] = nullptr;
    *count = 0;
    return S_FALSE;
  }
  pins[0] = &m_owner->VideoPin();
  pins[1] = &m_owner->AudioPin();
  // The caller receives a reference to each pin and must release both.
  pins[0]->AddRef();
  pins[1]->AddRef();
  *count = 2;
  return S_OK;
}

HRESULT Outpin::EndOfStream() { return E_UNEXPECTED; }
HRESULT Outpin::BeginFlush() { return E_UNEXPECTED; }
HRESULT Outpin::EndFlush() { return E_UNEXPECTED; }
HRESULT Outpin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) { return E_UNEXPECTED; }

// Codec headers.

HRESULT Outpin::SetAudioSpecificConfig(const uint8_t* bytes, uint32_t length) {
  // Both checks come before the copy, so a refused call leaves the earlier header in place. Length
  // 0 is valid, even with a null pointer, and clears the header.
  if (length > kMaxAscHeader) return E_INVALIDARG;
  if (length > 0 && !bytes) return E_POINTER;
  FilterLock lock(m_owner);
  if (length > 0) std::memcpy(m_ascHeader, bytes, length);
  m_ascHeaderLength = length;
  return S_OK;
}

// Configuration.

HRESULT Outpin::SetVideoQueueMax(double seconds) {
  // The negated test refuses NaN as well as zero and negative values. S_FALSE still passes
  // SUCCEEDED, so a caller must compare with S_OK to learn that the old limit stayed.
  if (!(seconds > 0)) return S_FALSE;
  FilterLock lock(m_owner);
  m_video_queue_max = seconds;
  return S_OK;
}

HRESULT Outpin::SetAudioQueueMax(double seconds) {
  if (!(seconds > 0)) return S_FALSE;
  FilterLock lock(m_owner);
  m_audio_queue_max = seconds;
  return S_OK;
}

HRESULT Outpin::GetTimecodeHandler(TimecodeHandler** handler) {
  if (!handler) return E_POINTER;
  *handler = new (std::nothrow) quenmark::functor::MemFunHandler<Outpin, long(int64_t, const char*)>(
      this, &Outpin::TakeTimecode);
  return *handler ? S_OK : E_OUTOFMEMORY;
}

long Outpin::TakeTimecode(int64_t time, const char* text) {
  // Nothing looks the timecodes up while the switch is off.
  if (m_deviceTimecodeInfo) m_timecodes.Add(time, text);
  return 0;
}

HRESULT Outpin::SetSystemTimeInfo(bool on) {
  m_systemTimeInfo = on;
  return S_OK;
}

HRESULT Outpin::SetDeviceTimecodeInfo(bool on) {
  m_deviceTimecodeInfo = on;
  return S_OK;
}

HRESULT Outpin::SetFrameInfoInterval(int64_t interval) {
  if (interval <= 0) return E_FAIL;
  FilterLock lock(m_owner);
  m_frameInfoInterval = interval;
  return S_OK;
}

HRESULT Outpin::SetOutput(int32_t channel, PacketHandler* handler) {
  // Channel and handler change under one lock, so a delivery, which runs with the same mutex held,
  // cannot pair the new channel with the old handler.
  FilterLock lock(m_owner);
  m_channel = channel;
  m_handler = handler;
  return S_OK;
}

int32_t Outpin::GetChannel() {
  FilterLock lock(m_owner);
  return m_channel;
}

HRESULT Outpin::SetAbsoluteTime(bool on) {
  FilterLock lock(m_owner);
  m_absolute_time = on;
  return S_OK;
}

HRESULT Outpin::SetReferenceMonth(uint32_t month, uint32_t year) {
  FilterLock lock(m_owner);
  m_reference = {month, year, true};
  return S_OK;
}

HRESULT Outpin::CaptureFirstPacketOffset(bool audio) {
  FilterLock lock(m_owner);
  // Uses the absolute-time switch and the reference month as they stand at this call, so later
  // changes do not alter an offset already captured. With the switch off the offset is 0.
  const uint32_t value = m_absolute_time ? AbsoluteTimeValue(CurrentUtcTime(), m_reference) : 0;
  if (audio) {
    m_audio_first_offset = value;
    m_log.Printf("Offset when first audio packet received : %u", value);
  } else {
    m_video_first_offset = value;
    m_log.Printf("Offset when first video packet received : %u", value);
  }
  return S_OK;
}

// Statistics.

namespace {

// Rejects a null target before read runs, so the getters built on it need no check of their own.
template <class T, class Read>
HRESULT Reading(T* out, Read read) {
  if (!out) return E_POINTER;
  *out = read();
  return S_OK;
}

}  // namespace

HRESULT Outpin::GetAudioBitrate(int32_t* kbps) { return Reading(kbps, [&] { return m_stats.AudioBitrate(); }); }
HRESULT Outpin::GetAudioAverageBitrate(int32_t* kbps) {
  return Reading(kbps, [&] { return m_stats.AudioAverageBitrate(); });
}
HRESULT Outpin::GetReserved1(int32_t* value) { return Reading(value, [] { return 0; }); }
HRESULT Outpin::GetReserved2(int32_t* value) { return Reading(value, [] { return 0; }); }
HRESULT Outpin::GetAudioTime(int32_t* ms) { return Reading(ms, [&] { return m_stats.AudioTime(); }); }
HRESULT Outpin::GetVideoBitrate(int32_t* kbps) { return Reading(kbps, [&] { return m_stats.VideoBitrate(); }); }
HRESULT Outpin::GetVideoAverageBitrate(int32_t* kbps) {
  return Reading(kbps, [&] { return m_stats.VideoAverageBitrate(); });
}
HRESULT Outpin::GetVideoFrameRate(double* fps) { return Reading(fps, [&] { return m_stats.VideoFrameRate(); }); }
HRESULT Outpin::GetVideoAverageFrameRate(double* fps) {
  return Reading(fps, [&] { return m_stats.VideoAverageFrameRate(); });
}
HRESULT Outpin::GetDroppedFramesPerSecond(int32_t* count) {
  return Reading(count, [&] { return m_stats.DroppedFramesPerSecond(); });
}
HRESULT Outpin::GetDroppedFrames(int32_t* count) { return Reading(count, [&] { return m_stats.DroppedFrames(); }); }
HRESULT Outpin::GetVideoFrames(int32_t* count) { return Reading(count, [&] { return m_stats.VideoFrames(); }); }
HRESULT Outpin::GetVideoTime(int32_t* ms) { return Reading(ms, [&] { return m_stats.VideoTime(); }); }

// The two readings lock separately and may come from slightly different moments. Their return
// codes can be ignored because the targets are locals and never null. Audio at 128 and video at
// 2500 give 2628.
HRESULT Outpin::GetTotalBitrate(int32_t* kbps) {
  if (!kbps) return E_POINTER;
  int32_t audio = 0, video = 0;
  GetAudioBitrate(&audio);
  GetVideoBitrate(&video);
  *kbps = audio + video;
  return S_OK;
}

HRESULT Outpin::GetTotalAverageBitrate(int32_t* kbps) {
  if (!kbps) return E_POINTER;
  int32_t audio = 0, video = 0;
  GetAudioAverageBitrate(&audio);
  GetVideoAverageBitrate(&video);
  *kbps = audio + video;
  return S_OK;
}

// The streams run side by side, so the longer one counts, not the sum: audio at 5000 ms and video
// at 4960 ms give 5000.
HRESULT Outpin::GetStreamTime(int32_t* ms) {
  if (!ms) return E_POINTER;
  int32_t audio = 0, video = 0;
  GetAudioTime(&audio);
  GetVideoTime(&video);
  *ms = std::max(audio, video);
  return S_OK;
}

}  // namespace RyxFlvMux
