#pragma once
// The engine's listener on one multiplexer: log lines for the first output only, the metadata
// pass when a stream is initialised, and the archive file's metadata when the multiplexer asks.
#include "engine/IMuxSinkOwner.h"
#include "flvmuxlib/FlvMuxInterfaces.h"

namespace VDCore {

class MuxSink final : public RyxFlvSDK::IFlvMuxNotifySink {
 public:
  // A sink with one reference, which the caller owns. The owner outlives its sinks.
  static MuxSink* Create(IMuxSinkOwner* engine, bool reportToLog);

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

  void OnSessionStarted() override;
  void OnSessionStopped() override;
  void OnStreamInitialized() override;
  void OnAudioEncodingStarted() override;
  void OnAudioEncodingStopped() override;
  void OnVideoEncodingStarted() override;
  void OnVideoFrameDropped() override;
  void OnVideoEncodingStopped() override;
  void OnWriteMetadata(int32_t channel) override;

 private:
  MuxSink(IMuxSinkOwner* engine, bool reportToLog);
  ~MuxSink() = default;
  void Report(const char16_t* text);

  LONG volatile m_refCount = 0;
  IMuxSinkOwner* const m_engine;
  const bool m_reportToLog;
};

}  // namespace VDCore
