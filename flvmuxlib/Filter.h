#pragma once
// The FLV multiplexer: one filter per encoded output, with a video input, an audio input and an
// output whose handler receives every packet as an FLV tag body. It is created directly by the
// engine (not registered). Seeking is forwarded to the video upstream, else the audio upstream.
#include "flvmuxlib/FlvMuxInterfaces.h"
#include "flvmuxlib/InpinAudio.h"
#include "flvmuxlib/InpinVideo.h"
#include "flvmuxlib/Outpin.h"
#include "media/framework/BaseFilter.h"

namespace RyxFlvMux {

class Filter final : public ryxcommon::DS::BaseFilter,
                     public ISpecifyPropertyPages,
                     public RyxFlvSDK::IFlvMetaData,
                     public IMediaSeeking {
 public:
  // The filter's non-delegating IUnknown: the inner unknown of the framework's COM base.
  using nondelegating_t = IUnknown;

  static HRESULT CreateInstance(LONG* moduleLock, IUnknown* outer, REFIID riid, void** ppv);

  Filter(IUnknown* outer, LONG* moduleLock);

  LV_DELEGATING_UNKNOWN

  // IBaseFilter, where the multiplexer differs from the framework's base.
  HRESULT EnumPins(IEnumPins** pins) override;
  HRESULT QueryVendorInfo(LPWSTR* vendorInfo) override;

  int GetPinCount() override { return 3; }
  ryxcommon::DS::BasePin* GetPin(int index) override;

  // ISpecifyPropertyPages
  HRESULT GetPages(CAUUID* pages) override;

  // RyxFlvSDK::IFlvMetaData
  HRESULT GetDuration(double* seconds) override;
  HRESULT GetWidth(double* width) override;
  HRESULT GetHeight(double* height) override;
  HRESULT GetFrameRate(double* fps) override;
  HRESULT GetReserved1(double* value) override;
  HRESULT GetReserved2(double* value) override;
  HRESULT GetCreationDate(BSTR* date) override;

  // IMediaSeeking
  HRESULT GetCapabilities(DWORD* capabilities) override;
  HRESULT CheckCapabilities(DWORD* capabilities) override;
  HRESULT IsFormatSupported(const GUID* format) override;
  HRESULT QueryPreferredFormat(GUID* format) override;
  HRESULT GetTimeFormat(GUID* format) override;
  HRESULT IsUsingTimeFormat(const GUID* format) override;
  HRESULT SetTimeFormat(const GUID* format) override;
  HRESULT GetDuration(LONGLONG* duration) override;
  HRESULT GetStopPosition(LONGLONG* stop) override;
  HRESULT GetCurrentPosition(LONGLONG* current) override;
  HRESULT ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                            const GUID* sourceFormat) override;
  HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override;
  HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) override;
  HRESULT GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
  HRESULT SetRate(double rate) override;
  HRESULT GetRate(double* rate) override;
  HRESULT GetPreroll(LONGLONG* preroll) override;

  InpinVideo& VideoPin() { return m_video; }
  InpinAudio& AudioPin() { return m_audio; }
  Outpin& Output() { return m_output; }
  // Sends an event to the graph's IMediaEventSink; nothing outside a graph.
  void NotifyGraph(long code, LONG_PTR first, LONG_PTR second);
  int InstanceNumber() const { return m_instance; }

 protected:
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  HRESULT StartStreaming() override;
  void StopStreaming() override;

 private:
  // The upstream seeking of the video input, else of the audio input; null with neither.
  ComPtr<IMediaSeeking> UpstreamSeeking(ryxcommon::DS::BasePin& pin);
  template <class Call>
  HRESULT Seek(Call call);

  const int m_instance;
  InpinVideo m_video{this};
  InpinAudio m_audio{this};
  Outpin m_output;
};

}  // namespace RyxFlvMux
