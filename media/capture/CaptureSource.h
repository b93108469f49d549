#pragma once
// The base of the capture source filters (V4L2, ALSA, the built-in test devices): one output pin
// "Capture" of the capture category with IAMStreamConfig over the device's capabilities and
// IAMBufferNegotiation and IAMStreamControl. The device delivers only while the filter runs, from
// a worker of the filter, with sample times in stream time on the graph clock; paused, GetState
// answers VFW_S_CANT_CUE. A device that fails while running is reported as EC_DEVICE_LOST.
// With a stop time set (IAMStreamControl::StopAt), the pin delivers the samples that end by it,
// an audio device's buffer running across it cut at it; then the device closes, the pin
// discards until the filter stops, and EC_STREAM_CONTROL_STOPPED goes to the graph. A stop
// clears the stop time.
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "media/framework/BaseFilter.h"
#include "media/framework/OutputPin.h"
#include "platform/dshow/CaptureInterfaces.h"
#include "platform/dshow/ConfigInterfaces.h"
#include "platform/dshow/GraphInterfaces.h"

// One capability: its media type and its caps block (VIDEO_STREAM_CONFIG_CAPS, 128 bytes, or
// AUDIO_STREAM_CONFIG_CAPS, 52 bytes).
struct CaptureFormat {
  ryxcommon::DS::MediaType type;
  std::vector<BYTE> caps;
};

// A 16-bit-style PCM capability of one channel count and rate.
CaptureFormat PcmCaptureFormat(WORD channels, DWORD samplesPerSecond, WORD bitsPerSample);

class CaptureSource : public ryxcommon::DS::BaseFilter {
 public:
  HRESULT Stop() override;
  HRESULT Pause() override;
  HRESULT Run(REFERENCE_TIME start) override;
  HRESULT GetState(DWORD milliseconds, FILTER_STATE* state) override;

  int GetPinCount() override { return 1; }
  ryxcommon::DS::BasePin* GetPin(int index) override;

 protected:
  // capsSize: the size of the caps blocks the device reports.
  CaptureSource(IUnknown* outer, LONG* objectCounter, REFCLSID classId, int capsSize);
  // A derived filter calls this in its destructor, before its device goes.
  void EndWorker();

  // The device's side, called with the filter mutex held unless said otherwise.
  virtual std::vector<CaptureFormat> Formats() = 0;
  // Sets the device to the type; VFW_E_INVALIDMEDIATYPE (or the device's error) when it refuses.
  // The type the device then runs with is stored by the caller.
  virtual HRESULT ApplyFormat(const AM_MEDIA_TYPE& type, ryxcommon::DS::MediaType* actual) = 0;
  // Worker thread: the device starts and stops delivering.
  virtual HRESULT OpenStream() = 0;
  virtual void CloseStream() = 0;
  // Worker thread: fills one sample (data, length, times) when the device has it. S_FALSE when
  // the filter leaves Running before that, or when nothing is left before the stop time; a
  // failure counts as the device lost.
  virtual HRESULT Capture(IMediaSample* sample) = 0;
  // The default buffer: bytes per sample and count, when nothing was suggested.
  virtual void DefaultBuffers(LONG* size, LONG* count);

  // For Capture, on the worker thread: the graph clock (the system clock without one), stream
  // time on it, and a wait until a stream time or the stop time, whichever comes first, that
  // ends early (false) when the filter leaves Running.
  REFERENCE_TIME ClockTime() const;
  REFERENCE_TIME StreamTime() const { return ClockTime() - m_runStart; }
  REFERENCE_TIME RunStart() const { return m_runStart; }
  bool WaitForStreamTime(REFERENCE_TIME streamTime);
  bool StopRequested();
  // For an audio device's Capture: of `frames` frames from frame `first` of a stream whose frame
  // 0 is at stream time `origin`, those that end by the stop time (all without one).
  LONG FramesBeforeStopTime(REFERENCE_TIME origin, LONGLONG first, LONGLONG rate, LONG frames);
  // For Capture: the bytes of the sample to fill. A downstream may ask for larger buffers than
  // the device's own; filling them whole would hold the first data back for their length.
  LONG CaptureBytes(IMediaSample* sample) const;

  const ryxcommon::DS::MediaType& CurrentFormat() const { return m_format; }
  // The device's format at creation; the pin then offers it first.
  void SetInitialFormat(const ryxcommon::DS::MediaType& type);

 private:
  class CapturePin final : public ryxcommon::DS::OutputPin,
                           public IAMStreamConfig,
                           public IKsPropertySet,
                           public IAMBufferNegotiation,
                           public IAMStreamControl {
   public:
    explicit CapturePin(CaptureSource* source);
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return BasePin::AddRef(); }
    ULONG Release() override { return BasePin::Release(); }

    HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override;
    void RebuildMediaTypes() override;

    // IAMStreamConfig: only while stopped; the pin then offers the new format.
    HRESULT SetFormat(AM_MEDIA_TYPE* type) override;
    HRESULT GetFormat(AM_MEDIA_TYPE** type) override;
    HRESULT GetNumberOfCapabilities(int* count, int* size) override;
    HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) override;
    // IKsPropertySet: the pin category, read-only.
    HRESULT Set(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD) override { return E_NOTIMPL; }
    HRESULT Get(REFGUID propSet, DWORD id, LPVOID instanceData, DWORD instanceLength, LPVOID propertyData,
                DWORD dataLength, DWORD* returned) override;
    HRESULT QuerySupported(REFGUID propSet, DWORD id, DWORD* typeSupport) override;
    // IAMBufferNegotiation: a suggestion before connecting; the agreed properties after.
    HRESULT SuggestAllocatorProperties(const ALLOCATOR_PROPERTIES* properties) override;
    HRESULT GetAllocatorProperties(ALLOCATOR_PROPERTIES* properties) override;
    // IAMStreamControl: a stop time; the pins start with the run (StartAt answers E_NOTIMPL).
    HRESULT StartAt(const REFERENCE_TIME* start, DWORD cookie) override;
    HRESULT StopAt(const REFERENCE_TIME* stop, BOOL sendExtra, DWORD cookie) override;
    HRESULT GetInfo(AM_STREAM_INFO* info) override;

   protected:
    bool ReadyToConnect() override { return true; }
    HRESULT ProposeMediaType(const AM_MEDIA_TYPE* requested, ryxcommon::DS::MediaType* proposal) override;
    bool AcceptsOutputType(const AM_MEDIA_TYPE& type) override;
    void DecideAllocatorProperties(ALLOCATOR_PROPERTIES& properties) override;

   private:
    CaptureSource* const m_source;
    ALLOCATOR_PROPERTIES m_suggested{-1, -1, -1, -1};
  };

  void StartWorker();
  void WorkerLoop(ComPtr<IMemAllocator> allocator);
  // Worker thread: whether the captured sample goes downstream under the stop time, and whether
  // it is the last one (the first past the stop time).
  bool Deliverable(IMediaSample* sample, bool* last);
  // Worker thread, its loop ended: a loop ended by the stop time leaves the pin discarding.
  void EndAtStopTime();
  REFERENCE_TIME StopStreamTimeLocked() const;
  // To the graph; param1 is the filter unless given (the pin, for the stream control).
  void Notify(LONG code, LONG_PTR param2, LONG_PTR param1 = 0);

  const int m_capsSize;
  ryxcommon::DS::MediaType m_format;
  LONG m_captureBytes = 0;  // the device's buffer size, set when the allocator is decided
  CapturePin m_pin{this};

  // The worker and what it reads, set before it starts.
  std::thread m_worker;
  ComPtr<IReferenceClock> m_clock;
  REFERENCE_TIME m_runStart = 0;
  std::mutex m_stopLock;
  std::condition_variable m_stopChanged;
  bool m_stopping = false;
  // The stream control, under m_stopLock: the stop in reference time (MAXLONGLONG: none).
  REFERENCE_TIME m_stopAt = MAXLONGLONG;
  DWORD m_stopCookie = 0;
  bool m_sendExtra = false;
  bool m_discarding = false;
};
