#pragma once
// The audio gap filler: 16-bit PCM passes through unchanged; when a sample starts at least the
// fill threshold (0.05 s by default) after the previous one ended, silence covering the gap is
// delivered first, so the audio downstream stays continuous when a capture device drops some.
// Everything runs on the upstream streaming thread.
#include <atomic>

#include "media/framework/BaseFilter.h"
#include "media/framework/DebugLog.h"
#include "media/framework/IAudioFiller.h"
#include "media/framework/PcmOutputPin.h"

namespace AudioFiller {

class Filter;

class Inpin final : public ryxcommon::DS::PcmInputPin {
 public:
  // One fill covers at most this much silence; a longer gap is logged and left partly open.
  static constexpr int kMaxFillSeconds = 4;

  explicit Inpin(Filter* filter);

  HRESULT Receive(IMediaSample* sample) override;

  // With the filter mutex held.
  void SetFillThreshold(double seconds) { m_threshold = seconds; }
  void OpenLog();
  void ClearStarted() { m_started = false; }

 private:
  // Delivers silence from the last stop time over `count` frames; a buffer failure is returned.
  HRESULT FillSilence(IMemInputPin* downstream, IMemAllocator* allocator, const WAVEFORMATEX& format,
                      LONGLONG count, bool discontinuity);

  Filter* const m_owner;
  std::atomic<double> m_threshold{0.05};
  ryxcommon::DebugLog m_log;
  REFERENCE_TIME m_lastStop = 0;  // the streaming thread's; survives stop and run
  std::atomic<bool> m_started{false};
};

// The input's type replaces a configured one: the filler passes its samples through unchanged.
class Outpin final : public ryxcommon::DS::PcmOutputPin {
 public:
  Outpin(Filter* filter, Inpin* input);
};

class Filter final : public ryxcommon::DS::BaseFilter, public IAudioFiller {
 public:
  static HRESULT CreateInstance(LONG* objectCounter, IUnknown* outer, REFIID riid, void** ppv);

  Filter(IUnknown* outer, LONG* objectCounter);

  LV_DELEGATING_UNKNOWN

  int GetPinCount() override { return 2; }
  ryxcommon::DS::BasePin* GetPin(int index) override;

  HRESULT SetFillThreshold(double seconds) override;
  HRESULT SetStartCallback(quenmark::functor::FunctorImpl* callback) override;

  bool OlderFamily() const override { return true; }

 protected:
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  HRESULT StartStreaming() override;

 private:
  friend class Inpin;
  friend class Outpin;

  std::atomic<quenmark::functor::FunctorImpl*> m_callback{nullptr};
  Inpin m_input{this};
  Outpin m_output{this, &m_input};
};

}  // namespace AudioFiller
