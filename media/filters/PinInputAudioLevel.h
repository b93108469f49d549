#pragma once
// The level meter's input: PCM audio of at least one channel and 8 bits per sample. Connecting it
// makes one output pin per channel; disconnecting it takes them down. Of the buffers received, at
// most one per second of stream time is measured.
#include <atomic>

#include "media/framework/InputPin.h"

namespace ryxds {

class FilterAudioLevel;

class PinInputAudioLevel final : public ryxcommon::DS::InputPin {
 public:
  // "No buffer processed yet".
  static constexpr REFERENCE_TIME kNoTime = 0xFFFFFFFF;

  explicit PinInputAudioLevel(FilterAudioLevel* filter);

  // A frame size of 0 (fewer than 8 bits or no channel) would divide by zero when measuring.
  HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override;
  HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
  HRESULT Disconnect() override;
  // Passed to the peer of every connected output pin; the last answer, S_OK without one.
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;
  HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT ReceiveCanBlock() override;

  // When the filter leaves Stopped.
  void ForgetLastStart() { m_lastStart = kNoTime; }

 private:
  template <class Call>
  HRESULT ForwardToOutputs(Call call);

  FilterAudioLevel* const m_owner;
  std::atomic<REFERENCE_TIME> m_lastStart{kNoTime};
};

}  // namespace ryxds
