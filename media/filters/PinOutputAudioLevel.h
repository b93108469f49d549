#pragma once
// One channel's output of the level meter ("Channel N"): a video pin whose worker draws the
// channel's meter for every measured buffer and delivers it with that buffer's times. The pin
// keeps a count of its own and deletes itself when it drops to 0. It offers no IMediaSeeking.
#include <atomic>
#include <string>
#include <vector>

#include "media/filters/MeterSettings.h"
#include "media/framework/OutputPin.h"
#include "media/framework/PinIdText.h"
#include "media/framework/Thread.h"

namespace ryxds {

class FilterAudioLevel;

class PinOutputAudioLevel final : private PinIdText, public ryxcommon::DS::OutputPin, public ryxcommon::OS::Thread {
 public:
  // Worker commands.
  enum : DWORD { kCommandStart = 1, kCommandRun = 2, kCommandDraw = 3, kCommandStop = 4, kCommandExit = 5 };

  PinOutputAudioLevel(FilterAudioLevel* filter, int channel, const MeterSettings& settings);
  ~PinOutputAudioLevel() override;

  ULONG AddRef() override;
  ULONG Release() override;

  // RGB24, RGB32, RGB555 or RGB565 in a VIDEOINFOHEADER of the meter's size.
  HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override;
  // Connected: the connection type; else the four types at the meter's size.
  void RebuildMediaTypes() override;

  // With the filter mutex held: the copy is replaced and its scale derived again.
  void ApplySettings(const MeterSettings& settings);
  // With the filter mutex held; called from the filter's start and stop.
  HRESULT StartStreaming();
  HRESULT StopStreaming();
  // On the streaming thread: the level of the buffer just measured and its times.
  void UpdateLevel(float peak, REFERENCE_TIME start, REFERENCE_TIME stop);
  // The pin's own allocator locks with a mutex of the pin: the worker hands its frames back while
  // a stop holds the filter mutex and waits for it.
  HANDLE GetMutexHandle() override { return m_allocatorMutex.Handle(); }

 protected:
  DWORD ThreadProc() override;
  ryxcommon::DS::BasePin* OtherPin() const override;
  bool ReadyToConnect() override;
  HRESULT ProposeMediaType(const AM_MEDIA_TYPE* requested, ryxcommon::DS::MediaType* proposal) override;
  // The receiving pin's types first, then ours.
  HRESULT OfferMediaType(IPin* receivePin, const ryxcommon::DS::MediaType& proposal) override;

 private:
  // The level and times of one measured buffer, as the draw command found them.
  struct Reading {
    float fraction;
    REFERENCE_TIME start, stop;
  };
  Reading TakeReading();
  void DeliverFrame(const Reading& reading);
  void FillFrame(IMediaSample* sample, const Reading& reading);

  FilterAudioLevel* const m_owner;
  std::atomic<ULONG> m_refs{0};
  // m_lock (the thread base's) guards the settings, the scale, the frame type, the level and the
  // times; the streaming thread writes the level, the worker reads it before it answers a draw.
  float m_fraction = 0;
  MeterSettings m_settings;
  MeterScale m_scale;
  ryxcommon::DS::MediaType m_frameType;
  REFERENCE_TIME m_start = 0;
  REFERENCE_TIME m_stop = 0;
  std::vector<BYTE> m_row;  // the worker's scratch row
  ryxcommon::OS::Mutex m_allocatorMutex;
};

}  // namespace ryxds
