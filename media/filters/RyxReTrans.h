#pragma once
// The audio resampler: 16-bit PCM with 1 or 2 channels in, 16-bit PCM at the rate and channel
// count fixed on the output (IAMStreamConfig::SetFormat, before the input connects) out, one
// resampling engine per channel. Everything runs on the upstream streaming thread, in Receive,
// under the filter mutex.
#include <atomic>
#include <memory>
#include <vector>

#include "media/filters/IRetrans.h"
#include "media/filters/Resample.h"
#include "media/framework/BaseFilter.h"
#include "media/framework/DebugLog.h"
#include "media/framework/PcmOutputPin.h"

namespace RyxReTrans {

class Filter;

class Inpin final : public ryxcommon::DS::PcmInputPin {
 public:
  explicit Inpin(Filter* filter);

  HRESULT Receive(IMediaSample* sample) override;

  // With the filter mutex held: a new log for the start, and the first sample still to come.
  void StartLog();

 protected:
  bool AcceptsFormat(const WAVEFORMATEX& format) const override;

 private:
  friend class Filter;

  // The outputs of one input buffer, in as many output samples as they need.
  HRESULT Deliver(IMemInputPin* downstream, IMemAllocator* allocator, int frames, int channels, REFERENCE_TIME start,
                  REFERENCE_TIME stop, bool discontinuity);

  Filter* const m_owner;
  ryxcommon::DebugLog m_log;
  bool m_seen = false;  // a sample arrived since the start
};

class Outpin final : public ryxcommon::DS::PcmOutputPin {
 public:
  Outpin(Filter* filter, Inpin* input);

 protected:
  bool AcceptsFormat(const WAVEFORMATEX& format) const override;
};

class Filter final : public ryxcommon::DS::BaseFilter, public IRetrans {
 public:
  static HRESULT CreateInstance(LONG* objectCounter, IUnknown* outer, REFIID riid, void** ppv);

  Filter(IUnknown* outer, LONG* objectCounter);

  LV_DELEGATING_UNKNOWN

  int GetPinCount() override { return 2; }
  ryxcommon::DS::BasePin* GetPin(int index) override;

  HRESULT SetParameter(double value) override;
  HRESULT SetFirstSampleSink(quenmark::functor::FunctorImpl* sink) override;

  bool OlderFamily() const override { return true; }

  // Engines in use (0 while stopped), for tests and logs.
  int EngineCount() const { return static_cast<int>(m_slots.size()); }
  const Resample* Engine(int index) const { return m_slots[static_cast<size_t>(index)].engine.get(); }

 protected:
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  HRESULT StartStreaming() override;
  void StopStreaming() override;

 private:
  friend class Inpin;

  // One channel's engine with its float buffers.
  struct Slot {
    std::unique_ptr<Resample> engine;
    std::vector<float> input;
    std::vector<float> output;
    int dropLeft = 0;  // leading outputs still to drop for the engine's delay
  };

  // With the filter mutex held. Engines for the connection types' channel counts and rates; with
  // drop, each engine's delay outputs are dropped.
  void CreateResamplers(bool drop);
  void DestroyResamplers();
  // Input buffers of at least `frames` and `size` floats, output buffers of at least `size`.
  void GrowBuffers(int size, int frames);
  // Converts and resamples `frames` frames; the number of outputs per channel.
  int ResampleBuffer(const int16_t* pcm, int frames, int channelsIn, int channelsOut);

  std::atomic<quenmark::functor::FunctorImpl*> m_firstSampleSink{nullptr};
  std::atomic<double> m_parameter{0};
  std::vector<Slot> m_slots;
  Inpin m_input{this};
  Outpin m_output{this, &m_input};
};

}  // namespace RyxReTrans
