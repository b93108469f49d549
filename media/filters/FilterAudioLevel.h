#pragma once
// The level meter ("Audio Monitor"): measures the peak of PCM audio, at most one buffer per second
// of stream time, and has one video output pin per channel that delivers a picture of that
// channel's level. The audio itself is not passed on. Each channel is configured through
// IAudioLevel; its settings outlive reconnections.
#include <atomic>
#include <map>
#include <vector>

#include "media/filters/IAudioLevel.h"
#include "media/filters/PinInputAudioLevel.h"
#include "media/filters/PinOutputAudioLevel.h"
#include "media/framework/BaseFilter.h"
#include "media/framework/PersistBlock.h"
#include "platform/dshow/ConfigInterfaces.h"
#include "platform/dshow/Formats.h"
#include "platform/dshow/StorageInterfaces.h"

namespace ryxds {

class FilterAudioLevel final : public ryxcommon::DS::BaseFilter,
                               public IPersistStream,
                               public ISpecifyPropertyPages,
                               public IAudioLevel {
 public:
  // The stored form: the number of channels with settings (read back and ignored).
  static constexpr ULONG kPersistedSize = 4;

  static HRESULT CreateInstance(LONG* objectCounter, IUnknown* outer, REFIID riid, void** ppv);

  FilterAudioLevel(IUnknown* outer, LONG* objectCounter);
  ~FilterAudioLevel() override;

  LV_DELEGATING_UNKNOWN

  HRESULT GetClassID(CLSID* classId) override { return BaseFilter::GetClassID(classId); }
  HRESULT IsDirty() override;
  HRESULT Load(IStream* stream) override;
  HRESULT Save(IStream* stream, BOOL clearDirty) override;
  HRESULT GetSizeMax(ULARGE_INTEGER* size) override;
  HRESULT GetPages(CAUUID* pages) override;

  // Pin 0 is the input, pin i the output of channel i - 1.
  int GetPinCount() override;
  ryxcommon::DS::BasePin* GetPin(int index) override;

  HRESULT GetScaleBottom(int channel, float* bottom) override;
  HRESULT GetScaleTop(int channel, float* top) override;
  HRESULT GetMeterFlags(int channel, int* flags) override;
  HRESULT GetZoneLevels(int channel, float* first, float* second) override;
  HRESULT GetMeterColours(int channel, MeterColour* background, MeterColour* zone1, MeterColour* zone2,
                          MeterColour* zone3) override;
  HRESULT GetSegments(int channel, int* length, MeterColour* gap) override;
  HRESULT GetMeterSize(int channel, int* width, int* height) override;
  HRESULT SetScaleBottom(int channel, float bottom) override;
  HRESULT SetScaleTop(int channel, float top) override;
  HRESULT SetMeterFlags(int channel, int flags) override;
  HRESULT SetZoneLevels(int channel, float first, float second) override;
  HRESULT SetMeterColours(int channel, MeterColour background, MeterColour zone1, MeterColour zone2,
                          MeterColour zone3) override;
  HRESULT SetSegments(int channel, int length, MeterColour gap) override;
  HRESULT SetMeterSize(int channel, int width, int height) override;

  // The peak of `frames` samples `step` bytes apart as a fraction of full scale: unsigned 8-bit
  // (128 is silence) at most 127/128, signed 16-bit little-endian at most 32767/32768.
  static float PeakLevel8(const BYTE* samples, long frames, long step);
  static float PeakLevel16(const BYTE* samples, long frames, long step);

  // With the filter mutex held.
  PinInputAudioLevel& Input() { return m_input; }
  const std::vector<PinOutputAudioLevel*>& Outputs() const { return m_outputs; }
  // One pin per channel of the input's format.
  HRESULT CreateOutputPins(const WAVEFORMATEX& format);
  // Each connected pin is disconnected through the graph, downstream end first; then all go.
  void RemoveOutputPins();

  // On the streaming thread.
  bool Streaming() const { return m_streaming; }
  // Under the streaming lock: the peak of each channel handed to its pin and drawn.
  HRESULT MeasureBuffer(IMediaSample* sample);

 protected:
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  HRESULT StartStreaming() override;
  void StopStreaming() override;

 private:
  template <class Read>
  HRESULT ReadSettings(int channel, Read read);
  template <class Change>
  HRESULT ChangeSettings(int channel, Change change);

  ryxcommon::DS::PersistBlock m_persist;
  // Taken after the filter mutex: Receive, and the starting and stopping of the output pins.
  ryxcommon::OS::Mutex m_streamingLock;
  PinInputAudioLevel m_input{this};
  std::vector<PinOutputAudioLevel*> m_outputs;  // one reference each
  std::map<int, MeterSettings> m_settings;
  REFERENCE_TIME m_lastStart = 0;  // of the last measured buffer, under the streaming lock
  REFERENCE_TIME m_lastStop = 0;
  std::atomic<bool> m_streaming{false};
};

}  // namespace ryxds
