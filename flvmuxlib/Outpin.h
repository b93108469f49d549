#pragma once
// The multiplexer's output pin. Its connection side only ever passes EndOfStream downstream; the
// packets leave through the output handler set with IFlvMuxConfig::SetOutput. It owns the
// multiplexing state: the two input queues, their admission rules, the interleaving, the
// metadata record, the frame information messages and the statistics.
//
// Everything below runs with the filter mutex held, including every handler call: the handler
// must not call back into this multiplexer.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "flvmuxlib/AbsoluteTime.h"
#include "flvmuxlib/FlvMuxInterfaces.h"
#include "flvmuxlib/FrameInfo.h"
#include "flvmuxlib/MuxStatistics.h"
#include "flvmuxlib/Pin.h"
#include "flvmuxlib/TimecodeList.h"
#include "media/framework/DebugLog.h"

namespace RyxFlvMux {

class Outpin final : public Pin,
                     public RyxFlvSDK::IAACConfig,
                     public RyxFlvSDK::IH264Config,
                     public RyxFlvSDK::IFlvMuxConfig,
                     public RyxFlvSDK::IFlvMuxStats,
                     public RyxPyrel::IMetadata,
                     public RyxPyrel::ICuePoints {
 public:
  static constexpr int64_t kUnset = INT64_MIN;
  static constexpr uint32_t kMaxAscHeader = 1024;

  enum class VideoKind { kFlv = 1, kH264 = 2, kNone = 3 };
  enum class AudioKind { kPcm = 1, kNellymoser = 2, kMp3 = 3, kAac = 4, kNone = 5 };

  Outpin(Filter* filter, int instance);
  ~Outpin();

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return BasePin::AddRef(); }
  ULONG Release() override { return BasePin::Release(); }

  // IPin, connection side.
  HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;
  HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
  HRESULT Disconnect() override;
  HRESULT QueryAccept(const AM_MEDIA_TYPE* type) override;
  HRESULT QueryInternalConnections(IPin** pins, ULONG* count) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;
  HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  // RyxFlvSDK::IAACConfig: at most kMaxAscHeader bytes (else E_INVALIDARG, the previous kept).
  HRESULT SetAudioSpecificConfig(const uint8_t* bytes, uint32_t length) override;

  // RyxFlvSDK::IFlvMuxConfig
  HRESULT SetVideoQueueMax(double seconds) override;
  HRESULT SetAudioQueueMax(double seconds) override;
  HRESULT GetTimecodeHandler(TimecodeHandler** handler) override;
  HRESULT SetSystemTimeInfo(bool on) override;
  HRESULT SetDeviceTimecodeInfo(bool on) override;
  HRESULT SetFrameInfoInterval(int64_t interval) override;
  HRESULT SetOutput(int32_t channel, PacketHandler* handler) override;
  int32_t GetChannel() override;
  HRESULT SetAbsoluteTime(bool on) override;
  HRESULT SetReferenceMonth(uint32_t month, uint32_t year) override;
  HRESULT CaptureFirstPacketOffset(bool audio) override;

  // RyxFlvSDK::IFlvMuxStats
  HRESULT GetAudioBitrate(int32_t* kbps) override;
  HRESULT GetAudioAverageBitrate(int32_t* kbps) override;
  HRESULT GetReserved1(int32_t* value) override;
  HRESULT GetReserved2(int32_t* value) override;
  HRESULT GetAudioTime(int32_t* ms) override;
  HRESULT GetVideoBitrate(int32_t* kbps) override;
  HRESULT GetVideoAverageBitrate(int32_t* kbps) override;
  HRESULT GetVideoFrameRate(double* fps) override;
  HRESULT GetVideoAverageFrameRate(double* fps) override;
  HRESULT GetDroppedFramesPerSecond(int32_t* count) override;
  HRESULT GetDroppedFrames(int32_t* count) override;
  HRESULT GetVideoFrames(int32_t* count) override;
  HRESULT GetVideoTime(int32_t* ms) override;
  HRESULT GetTotalBitrate(int32_t* kbps) override;
  HRESULT GetTotalAverageBitrate(int32_t* kbps) override;
  HRESULT GetStreamTime(int32_t* ms) override;

  // RyxPyrel::IMetadata: the keys the multiplexer writes itself are refused (E_INVALIDARG).
  HRESULT CreateEcmaArray(RyxPyrel::IEcmaArray** array) override;
  HRESULT SetNumber(const char* key, double value) override;
  HRESULT SetBoolean(const char* key, int32_t value) override;
  HRESULT SetString(const char* key, const char* text, uint32_t length) override;
  HRESULT SetStringZ(const char* key, const char* text) override;
  HRESULT SetEcmaArray(const char* key, RyxPyrel::IEcmaArray* array) override;
  RyxPyrel::IEcmaArray* GetMetadata() override;

  // RyxPyrel::ICuePoints
  HRESULT AddCuePoint(RyxPyrel::IEcmaArray* array) override;

  // The streaming calls of the input pins.
  HRESULT EnqVideo(IMediaSample* sample);
  HRESULT EnqAudio(IMediaSample* sample);
  HRESULT VideoEndOfStream();
  HRESULT AudioEndOfStream();
  HRESULT VideoBeginFlush();
  HRESULT VideoEndFlush();
  HRESULT AudioBeginFlush();
  HRESULT AudioEndFlush();

  // The filter's transitions, with the filter mutex held.
  void initialize_stream();
  void finalize_stream();
  // Lets go of whatever is still queued.
  void ReleaseQueues();
  bool AnythingTaken() const { return m_video_reftime != kUnset || m_audio_reftime != kUnset; }

  // IFlvMetaData readings, with the filter mutex held.
  double Duration() const { return m_duration; }
  const std::string& CreationDate() const { return m_creationdate; }

  // The timecode intake (the handler of GetTimecodeHandler).
  long TakeTimecode(int64_t time, const char* text);

 private:
  using SampleQueue = std::deque<IMediaSample*>;

  // Packets.
  uint32_t PacketTime(int64_t start) const;
  void Deliver(int32_t kind, int32_t codec, const uint8_t* data, uint32_t size, uint32_t timestamp);
  bool PassesBackwardCheck(int64_t start);
  void NoteTaken(int64_t start, bool keyFrame);
  int64_t FrameDuration() const;
  static double Span(const SampleQueue& queue);
  void CheckQueueMax(const SampleQueue& queue, double maximum, const char* text);

  // Dequeues.
  void DeqVidFrame();
  void DeqAACAudioFrms();
  void DeqMP3AudioFrms();
  void DeqNMAudioFrm();
  void DeqNMAudioFrms();
  // One sample behind the flags byte (and the AAC packet type for raw AAC frames).
  void DeqOneAudioSample(const char* name, int32_t codec, bool aacRaw);
  // PCM: `blocks` blocks from the front (across samples), or everything queued with -1.
  void DeqPcmBlocks(int64_t blocks);
  void DeqAudioPacket();
  void DeliverAudio(const char* name, int64_t start, int32_t codec, int64_t countedBytes);
  void PopAudio();

  // Interleaving and stream end.
  void Interleave();
  // One step of the audio kind's interleaver; false when the pass ends.
  bool InterleaveStep();
  void SettleAudioTail();
  void ReleaseAudio();
  int64_t QueuedPcmBlocks() const;
  int64_t PcmClock() const;
  void AudioOnlyDequeue();

  // Metadata and frame information.
  void BuildMetadata();
  void EmitPlaceholder();
  void SendFrameInfo(int64_t start);
  HRESULT SetEntry(const char* key, const std::function<HRESULT(RyxPyrel::IEcmaArray*)>& set);

  // Notifications and graph events.
  template <class Call>
  void Notify(Call call, const char* failure);
  void NotifyGraph(long code);
  void SendEncodingStoppedNotification();

  // Connection side.
  ComPtr<IMemInputPin> m_meminput;

  // Configuration.
  PacketHandler* m_handler = nullptr;
  int32_t m_channel = 0;
  std::atomic<bool> m_systemTimeInfo{false};
  std::atomic<bool> m_deviceTimecodeInfo{false};
  int64_t m_frameInfoInterval = 0;
  bool m_absolute_time = false;
  ReferenceMonth m_reference;
  uint8_t m_ascHeader[kMaxAscHeader] = {};
  uint32_t m_ascHeaderLength = 0;

  // Multiplexing state.
  SampleQueue m_video_samples;
  SampleQueue m_audio_samples;
  int64_t m_video_reftime = kUnset;
  int64_t m_audio_reftime = kUnset;
  int64_t m_last_out_reftime = 0;
  int64_t m_last_audio_in = 0;
  bool m_have_video = false;
  bool m_have_audio = false;
  bool m_video_eos = false;
  bool m_audio_eos = false;
  bool m_video_flushing = false;
  bool m_audio_flushing = false;
  bool m_video_started = false;
  int32_t m_eos = 0;
  bool m_max_buffer_reached = false;
  bool m_wrong_timestamp = false;
  uint32_t m_neg_video_count = 0;
  uint32_t m_neg_audio_count = 0;
  double m_neg_video_threshold = 15.0;
  double m_video_queue_max = 60.0;
  double m_audio_queue_max = 60.0;
  VideoKind m_video_kind = VideoKind::kNone;
  AudioKind m_audio_kind = AudioKind::kNone;
  int32_t m_audio_byte_offset = 0;
  // PCM clock: the audio clock is the first start plus the blocks taken since, so it never drifts.
  int64_t m_pcm_start = 0;
  int64_t m_pcm_blocks = 0;
  uint32_t m_timeoffset = 0;
  uint32_t m_video_first_offset = 0;
  uint32_t m_audio_first_offset = 0;
  bool m_first_packet_seen = false;
  std::vector<uint8_t> m_body;  // audio, script and copied video bodies

  // Metadata.
  RyxPyrel::IEcmaArray* m_metadata;
  double m_duration = -1.0;
  std::string m_creationdate;
  std::map<int64_t, ComPtr<RyxPyrel::IEcmaArray>> m_cuePointMap;
  ComPtr<RyxPyrel::IEcmaArray> m_cuepoints;
  FrameInfoGate m_frameInfoGate;
  TimecodeList m_timecodes;

  MuxStatistics m_stats;
  ryxcommon::DebugLog m_log;
};

}  // namespace RyxFlvMux

namespace RyxFlvMux {

template <class Call>
void Outpin::Notify(Call call, const char* failure) {
  m_point.Apply<RyxFlvSDK::IFlvMuxNotifySink>(call, failure);
}

}  // namespace RyxFlvMux
