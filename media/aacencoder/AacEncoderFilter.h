#pragma once
// The AAC encoder filter: 16-bit PCM in (mono or stereo, 8000 to 48000 Hz), one raw AAC-LC frame
// of 1024 samples per channel per output sample, over libavcodec's encoder. HE-AAC (spectral
// band replication, parametric stereo) has no encoder on this platform and is refused.
#include <array>
#include <mutex>
#include <string>
#include <vector>

#include "media/aacencoder/IAacEncoderParameters.h"
#include "media/framework/BaseFilter.h"
#include "media/framework/DebugLog.h"
#include "media/framework/InputPin.h"
#include "media/framework/OutputPin.h"
#include "platform/vendor/avaac/AvAacEncoder.h"

inline constexpr CLSID CLSID_AACEncoder = GuidFromText("{34C7AD29-A6FD-48E1-9AEF-E7A7397912B7}");

class AacEncoderFilter final : public ryxcommon::DS::BaseFilter, public IAacEncoderParameters {
 public:
  static HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv);

  AacEncoderFilter(IUnknown* outer, LONG* objectCounter);
  LV_DELEGATING_UNKNOWN

  // Ends the stream before the filter mutex is taken (see EndStreaming).
  HRESULT Stop() override;

  int GetPinCount() override { return 2; }
  ryxcommon::DS::BasePin* GetPin(int index) override;

  // IAacEncoderParameters
  HRESULT SetParameter(const GUID* parameter, VARIANT* value) override;
  HRESULT CommitParameters(VARIANT* reason) override;

  // What the encoder was asked for and works at while the filter streams (0 while stopped).
  int RequestedBitRate();
  int EncoderBitRate();

 protected:
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  // Leaving Running is how every stop starts, while the filters downstream still take samples:
  // the encoder's last frames go out then, and a fresh encoder takes what follows.
  HRESULT Pause() override;
  HRESULT StartStreaming() override;
  void StopStreaming() override;

 private:
  class Input final : public ryxcommon::DS::InputPin {
   public:
    explicit Input(AacEncoderFilter* filter);
    HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;

   private:
    AacEncoderFilter* const m_owner;
  };

  class Output final : public ryxcommon::DS::OutputPin {
   public:
    explicit Output(AacEncoderFilter* filter);
    HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override;
    void RebuildMediaTypes() override;

   protected:
    HRESULT ProposeMediaType(const AM_MEDIA_TYPE* requested, ryxcommon::DS::MediaType* proposal) override;
    bool AcceptsOutputType(const AM_MEDIA_TYPE& type) override;
    void DecideAllocatorProperties(ALLOCATOR_PROPERTIES& properties) override;

   private:
    // The AAC type for the input's connection.
    ryxcommon::DS::MediaType OutputType() const;

    AacEncoderFilter* const m_owner;
  };

  // Values by parameter slot, in the order of the parameter list.
  using Settings = std::array<LONG, 7>;

  // The encoding state, which m_streamLock guards. A delivery holds that lock while its buffers
  // take the filter mutex, so whoever holds the filter mutex takes the lock only while nothing
  // streams.
  HRESULT Encode(IMediaSample* sample);
  HRESULT Finish();
  void Discard();
  // Decommits the output's allocator and ends the encoding state.
  void EndStreaming();
  HRESULT Send(const std::vector<std::vector<std::uint8_t>>& packets);
  std::string OpenEncoder();

  Settings m_pending;
  Settings m_committed;
  ryxcommon::DebugLog m_log;

  std::mutex m_streamLock;
  lvvendor::AvAacEncoder m_encoder;
  bool m_streaming = false;
  bool m_flushing = false;
  int m_channels = 0;
  int m_sampleRate = 0;
  int m_requestedBitRate = 0;
  std::vector<std::int16_t> m_pcm;  // interleaved samples not yet encoded
  bool m_haveStart = false;
  REFERENCE_TIME m_firstStart = 0;
  std::int64_t m_framesOut = 0;
  ComPtr<IMemAllocator> m_allocator;  // the output's, while streaming

  Input m_input{this};
  Output m_output{this};
};
