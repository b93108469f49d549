#pragma once
// The two conversions of the transcoder's input pin. Both run on the upstream streaming thread
// only (and reset while stopped), so they keep their state without a lock.
#include "media/encoders/NMTrans.h"
#include "media/encoders/NellymoserCodec.h"
#include "media/framework/DebugLog.h"

namespace RyxNMTrans {

class Inpin::convert_base {
 public:
  virtual ~convert_base() = default;
  // downstream and allocator are the output's (null while it is unconnected).
  virtual HRESULT convert(IMediaSample* sample, IMemInputPin* downstream, IMemAllocator* allocator) = 0;
  virtual void reset() {}

 protected:
  convert_base();
  // Stamps and hands one output buffer downstream, then logs it; the expected end is start
  // plus one frame of 256 samples.
  HRESULT Deliver(IMemInputPin* downstream, IMediaSample* buffer, REFERENCE_TIME start, REFERENCE_TIME stop,
                  bool discontinuity, double rate);

  // The sample's data, length and times, logged on arrival; VFW_E_SAMPLE_TIME_NOT_SET without
  // times, VFW_E_START_TIME_AFTER_END when the start is not before the stop.
  HRESULT ReadInput(IMediaSample* sample, BYTE** data, LONG* length, REFERENCE_TIME* start, REFERENCE_TIME* stop);
  virtual const char* InputName() const = 0;

  ryxcommon::DebugLog m_log;
  ryxcommon::DebugLog m_timeLog;
};

class Inpin::convert_pcm final : public convert_base {
 public:
  explicit convert_pcm(DWORD rate);
  ~convert_pcm() override;
  HRESULT convert(IMediaSample* sample, IMemInputPin* downstream, IMemAllocator* allocator) override;
  void reset() override;

 private:
  const char* InputName() const override { return "PCM"; }
  // Encodes 256 samples into a new buffer and delivers it.
  HRESULT EncodeAndDeliver(const int16_t* samples, IMemInputPin* downstream, IMediaSample* buffer,
                           REFERENCE_TIME start, REFERENCE_TIME stop, bool discontinuity);
  void KeepPending(const int16_t* samples, int count, REFERENCE_TIME start, REFERENCE_TIME stop);

  NCI_HANDLE m_encoder = nullptr;
  int16_t m_pending[256] = {};
  int m_len = 0;
  REFERENCE_TIME m_start_time = -1;
  REFERENCE_TIME m_stop_time = -1;
  const double m_rate;
  const LONGLONG m_duration;
};

class Inpin::convert_nellymoser final : public convert_base {
 public:
  explicit convert_nellymoser(DWORD rate);
  ~convert_nellymoser() override;
  HRESULT convert(IMediaSample* sample, IMemInputPin* downstream, IMemAllocator* allocator) override;

 private:
  const char* InputName() const override { return "NM"; }
  NCI_HANDLE m_decoder = nullptr;
  const double m_rate;
};

}  // namespace RyxNMTrans
