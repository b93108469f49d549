#pragma once
// The multi-stream H.264 encoder filter: one resized video input (a bundle of one picture per
// stream), up to ten H.264 outputs ("FLV7", one per stream, each sized to its stream), one
// CH264Encoder per stream. The receiving thread queues one output sample per stream and hands
// each stream's picture to its encoder; the coded chunks come back at once and fill the queued
// samples as FLV AVC packet bodies with composition times. A delivery thread sends the completed
// samples downstream, every stream advancing by the same count, so that the streams stay
// together. The preview shows one stream's reconstructed pictures. Settings through
// IH264Compressor.
#include <map>
#include <memory>
#include <vector>

#include "media/encoders/EncoderFilter.h"
#include "media/encoders/H264StreamEntry.h"
#include "media/encoders/IH264Compressor.h"
#include "media/encoders/InputFrameGate.h"
#include "media/framework/DebugLog.h"
#include "media/framework/InterfaceArray.h"
#include "media/framework/Thread.h"

namespace ryxds {

class FilterH264Compressor final : public EncoderFilter, public IH264Compressor {
 public:
  static constexpr CLSID kClassId = GuidFromText("{6C717A1C-45A9-11DC-8314-0800200C9A66}");
  static constexpr int kMaxStreams = 10;
  // The graph event of an encoder that cannot open or reopen.
  static constexpr LONG kEncoderFailure = 0x8004;
  // Samples a stream may hold before it delivers: the priming record, the encoder's delay and
  // the frames waiting for their composition time.
  static constexpr LONG kOutputBuffers = 16;

  // objectCounter: may be null.
  static HRESULT CreateInstance(LONG* objectCounter, IUnknown* outer, REFIID riid, void** ppv);

  FilterH264Compressor(IUnknown* outer, LONG* objectCounter);
  ~FilterH264Compressor() override;

  LV_DELEGATING_UNKNOWN

  // For tests: the library entry points of the encoders made at the next start.
  void SetLibrary(const kestavc::EntryPoints* library) { m_library = library; }

  // The pattern's hooks.
  std::vector<ryxcommon::DS::MediaType> InputMediaTypes() override;
  std::vector<ryxcommon::DS::MediaType> OutputMediaTypes() override;
  std::vector<ryxcommon::DS::MediaType> PreviewMediaTypes() override;
  bool AcceptsOutputType(int stream, const AM_MEDIA_TYPE& type, bool connecting) override;
  ryxcommon::DS::MediaType BuildOutputType(int stream) override;
  bool AcceptsPreviewType(const AM_MEDIA_TYPE& type, bool connecting) override;
  HRESULT ReceiveSample(IMediaSample* sample) override;
  // Room for the frames a stream holds before delivery, each up to twice the picture size.
  void DecideOutputAllocator(int stream, ALLOCATOR_PROPERTIES& properties) override;

  // IH264Compressor
  HRESULT set_NumberOfStreams(LONG count) override;
  HRESULT set_TargetBitRates(LONG count, const LONG* kbps) override;
  HRESULT get_TargetBitRate(LONG stream, LONG* kbps) override;
  HRESULT set_RuntimeBitRate(LONG reserved, const LONG* kbps, LONG reserved2) override;
  HRESULT set_FrameRates(LONG count, const double* rates) override;
  HRESULT get_FrameRate(LONG stream, double* rate) override;
  HRESULT set_OutgoingFrameRatePercent(LONG reserved, LONG percent) override;
  HRESULT set_OutputVideoSizes(LONG count, const H264VideoSize* sizes) override;
  HRESULT set_KeyFrameIntervals(LONG count, const LONG* frames) override;
  HRESULT get_KeyFrameInterval(LONG stream, LONG* frames) override;
  HRESULT set_Profiles(LONG count, const LONG* profiles) override;
  HRESULT get_Profile(LONG stream, LONG* profile) override;
  HRESULT set_Levels(LONG count, const LONG* levels) override;
  HRESULT get_Level(LONG stream, LONG* level) override;
  HRESULT set_PreviewStream(LONG stream) override;
  HRESULT get_DecoderConfiguration(LONG stream, BYTE** bytes, LONG* length) override;
  HRESULT get_CurrentInputFrameRate(double* fps) override;
  HRESULT get_AverageInputFrameRate(double* fps) override;
  HRESULT get_DroppedFramesLastSecond(double* frames) override;
  HRESULT get_DroppedFramesTotal(double* frames) override;

 protected:
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  // Start actions: one encoder per stream, configured and opened; the allocators committed; the
  // delivery thread started.
  HRESULT StartStreaming() override;
  // Stop actions: the delivery thread stopped, the encoders closed and their samples released,
  // the allocators decommitted.
  void StopStreaming() override;

 private:
  // Sends the completed samples of all streams downstream, every stream by the same count.
  class DeliveryThread final : public ryxcommon::OS::Thread {
   public:
    explicit DeliveryThread(FilterH264Compressor* filter) : m_filter(filter) {}
    ~DeliveryThread() override;
    bool Start();
    void Stop();
    void Wake() { SetEvent(m_wake); }

   protected:
    DWORD ThreadProc() override;

   private:
    // One pass: false when some stream had nothing to send.
    bool DeliverReady();

    FilterH264Compressor* const m_filter;
    HANDLE m_wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  };

  // An encoder whose chunks come to OnChunk.
  std::unique_ptr<CH264Encoder> MakeEncoder(int streamNumber);
  // The encoder settings of stream i from the tables (the frame rate from the input).
  void Configure(CH264Encoder& encoder, int stream, double inputRate);
  // The encoder of every stream closed and its samples released.
  void CloseStreams();
  // A list setter's common form: the count and list checked, then each value checked and stored
  // in turn; a bad value stops with `failure`, leaving the earlier ones stored.
  template <class T, class Check>
  HRESULT SetList(LONG count, const T* values, T* table, Check valid);
  template <class T>
  HRESULT GetEntry(LONG stream, T* out, const T* table);

  // Receive.
  bool HasPictures(const InterfaceArray& input);
  HRESULT ProcessFrame(const InterfaceArray& input, REFERENCE_TIME start, REFERENCE_TIME stop);
  // One output sample per stream (and a priming one before it), each queued as a record.
  HRESULT TakeOutputSamples(REFERENCE_TIME start, REFERENCE_TIME stop, bool preroll, bool prime,
                            std::vector<ComPtr<IMediaSample>>& outputs);
  HRESULT Transform(const InterfaceArray& input, const std::vector<ComPtr<IMediaSample>>& outputs,
                    IMediaSample* preview);
  HRESULT Restart();
  void OnChunk(tUIDAndConfRecord stream, const tCallbackInfo& chunk);

  const kestavc::EntryPoints* m_library = nullptr;
  ryxcommon::DebugLog m_inputLog;
  ryxcommon::DebugLog m_outputLog;
  InputFrameGate m_gate{m_inputLog};

  // The stream table, stopped-state settings.
  LONG m_streamCount = 1;
  LONG m_bitRates[kMaxStreams] = {};
  double m_frameRates[kMaxStreams];
  LONG m_profiles[kMaxStreams] = {};
  LONG m_levels[kMaxStreams];
  LONG m_keyFrameIntervals[kMaxStreams];
  H264VideoSize m_sizes[kMaxStreams];

  // While paused or running.
  ryxcommon::OS::CriticalSection m_streamLock;
  std::map<int, std::unique_ptr<H264StreamEntry>> m_streams;
  std::vector<EncoderOutputPin*> m_deliveryPins;
  FOURCC m_pictureFormat = 0;
  LONG m_inputFrameRate = 0;  // thousandths of a frame per second
  bool m_restart = false;     // the bit rates changed: the encoders reopen at the next frame
  bool m_primed = false;      // once per encoder open
  LONGLONG m_counterFrequency = 1;
  DeliveryThread m_delivery{this};
};

}  // namespace ryxds
