#pragma once
// The audio gap filler: 16-bit PCM passes through unchanged; when a sample starts at least the
// fill threshold (0.05 s by default) after the previous one ended, silence covering the gap is
// delivered first, so the audio downstream stays continuous when a capture device drops some.
// Everything runs on the upstream streaming thread.
#include <atomic>

#include "media/framework/BaseFilter.h"
#include "media/framework/DebugLog.h"
#include "media/framework/IAudioFiller.h"
#include "media/framework/InputPin.h"
#include "media/framework/OutputPin.h"
#include "platform/dshow/ConfigInterfaces.h"
#include "platform/dshow/Formats.h"

namespace AudioFiller {

class Filter;

class Inpin final : public ryxcommon::DS::InputPin, public ISpecifyPropertyPages {
 public:
  // One fill covers at most this much silence; a longer gap is logged and left partly open.
  static constexpr int kMaxFillSeconds = 4;

  explicit Inpin(Filter* filter);

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return BasePin::AddRef(); }
  ULONG Release() override { return BasePin::Release(); }

  // The connection rule: 16-bit PCM with a wave format of at least one channel and one sample per second.
  HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override;
  HRESULT QueryAccept(const AM_MEDIA_TYPE* type) override;
  HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
  HRESULT Disconnect() override;
  // From the pin's format: the connection type, else the type built from a configured output.
  HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type) override;
  HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override;
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT GetPages(CAUUID* pages) override;
  void RebuildMediaTypes() override;

  // With the filter mutex held.
  const WAVEFORMATEX* Format() const;
  void SetFillThreshold(double seconds) { m_threshold = seconds; }
  void OpenLog();
  void ClearStarted() { m_started = false; }
  // The offered type built from the configured output format.
  void BuildPcmType(const WAVEFORMATEX& format);
  // Unconnected and unconfigured again: no offered format, the name "Input".
  void RestoreIdle();

 private:
  // The type a sample carries replaces the connection type when it passes the connection rule.
  HRESULT TakeSampleType(IMediaSample* sample);
  // Delivers silence from the last stop time over `count` frames; a buffer failure is returned.
  HRESULT FillSilence(IMemInputPin* downstream, IMemAllocator* allocator, const WAVEFORMATEX& format,
                      LONGLONG count, bool discontinuity);

  Filter* const m_owner;
  std::atomic<double> m_threshold{0.05};
  ryxcommon::DebugLog m_log;
  REFERENCE_TIME m_lastStop = 0;  // the streaming thread's; survives stop and run
  std::atomic<bool> m_started{false};
  ryxcommon::DS::MediaType m_configuredType;  // offered while unconnected with a format configured
};

class Outpin final : public ryxcommon::DS::OutputPin, public ISpecifyPropertyPages, public IAMStreamConfig {
 public:
  Outpin(Filter* filter, Inpin* input);

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return BasePin::AddRef(); }
  ULONG Release() override { return BasePin::Release(); }

  HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override;
  HRESULT QueryAccept(const AM_MEDIA_TYPE* type) override;
  // Connecting before the input (and without a configured format) takes the given PCM type and
  // offers its format on the input.
  HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;
  HRESULT Disconnect() override;
  // From the pin's format (the input's or the configured one), also while unconnected.
  HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type) override;
  HRESULT GetPages(CAUUID* pages) override;
  void RebuildMediaTypes() override;

  // IAMStreamConfig
  HRESULT SetFormat(AM_MEDIA_TYPE* type) override;
  HRESULT GetFormat(AM_MEDIA_TYPE** type) override;
  HRESULT GetNumberOfCapabilities(int* count, int* size) override;
  HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) override;

  // With the filter mutex held.
  void CopyInputType();
  bool FormatConfigured() const { return m_configured; }
  const ryxcommon::DS::MediaType& CurrentType() const { return m_current; }
  // Neither pin connected, no format configured: types cleared, names back to "Input" and "Output".
  void ResetWhenIdle();

 protected:
  bool ReadyToConnect() override { return true; }
  HRESULT ProposeMediaType(const AM_MEDIA_TYPE* requested, ryxcommon::DS::MediaType* proposal) override;
  void DecideAllocatorProperties(ALLOCATOR_PROPERTIES& properties) override;

 private:
  Filter* const m_owner;
  Inpin* const m_inputPin;
  ryxcommon::DS::MediaType m_current;  // the output's type: the input's, or the configured one
  bool m_configured = false;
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
