#pragma once
// Device control: the live graph's filters, the recording level of the sound card, the timecode
// capabilities, and the statistics and server states the window shows.
#include "engine/EncodingStatistics.h"
#include "platform/com/Unknown.h"
#include "platform/dshow/GraphInterfaces.h"
#include "publish/connectionmanager/ConnectionStatistics.h"

namespace VDCore {

struct ICoreSettings : IUnknown {
  virtual HRESULT GetVideoSourceFilter(IBaseFilter** filter) = 0;
  virtual HRESULT GetAudioSourceFilter(IBaseFilter** filter) = 0;
  virtual HRESULT FindFilter(const char16_t* name, IBaseFilter** filter) = 0;
  // No reference is added: valid until the next graph teardown.
  virtual HRESULT GetGraphBuilder(IGraphBuilder** builder) = 0;
  virtual HRESULT GetCaptureGraphBuilder(ICaptureGraphBuilder2** builder) = 0;
  // [0] timecode supported, [1] burn-in supported.
  virtual HRESULT GetTimecodeCapabilities(bool capabilities[2]) = 0;
  virtual HRESULT GetStatistics(EncodingStatistics* statistics) = 0;
  virtual HRESULT GetConnectionStates(publish::StatisticsTable& table) = 0;
  virtual HRESULT SetAudioVolume(LONG percent) = 0;
  virtual HRESULT GetAudioVolume(int* percent) = 0;

 protected:
  ~ICoreSettings() = default;
};

}  // namespace VDCore

LV_DECLARE_UUID(VDCore::ICoreSettings, "{F1ABC26B-271E-4044-B9D6-6005F3CC5BAF}");
