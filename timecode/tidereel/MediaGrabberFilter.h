#pragma once
// The timecode grabber: a pass-through filter between a DV capture device and the rest of the
// capture graph. Before each sample goes on unchanged, it asks the device's timecode reader for
// the current timecode and hands the packed digits and the sample's start time to a per-sample
// function. Created only through MediaGrabberCreateInstance; never registered.
#include <mutex>

#include "media/framework/BaseFilter.h"
#include "timecode/tidereel/ITCSettings.h"
#include "timecode/tidereel/MediaGrabberInpin.h"
#include "timecode/tidereel/MediaGrabberOutpin.h"

namespace MediaGrabber {

inline constexpr CLSID CLSID_MediaGrabber = GuidFromText("{63BF43CE-BAA6-4E41-AB3A-31816E7370BB}");

class Filter final : public ryxcommon::DS::BaseFilter, public ITCSettings {
 public:
  static HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv);

  Filter(IUnknown* outer, LONG* objectCounter);

  LV_DELEGATING_UNKNOWN

  // ITCSettings
  HRESULT SetTimecodeReader(IAMTimecodeReader* reader) override;
  HRESULT SetSampleCallback(SampleCallback callback) override;

  // Enumerated in this order: Input, Output, Input2.
  int GetPinCount() override { return 3; }
  ryxcommon::DS::BasePin* GetPin(int index) override;
  // Next for 0 pins is E_INVALIDARG.
  bool OlderFamily() const override { return true; }

  Inpin& Input() { return m_input; }
  Inpin2& Input2() { return m_input2; }
  Outpin& Output() { return m_output; }

  // Asks the reader for the current timecode and calls the per-sample function with it; nothing
  // when either is missing or the reader fails.
  void RunTimecodeStep(IMediaSample* sample);
  // With the filter mutex held: while "Output" is unconnected, its type follows the inputs
  // ("Input" first).
  void UpdateOutputType();

 protected:
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

 private:
  Inpin m_input{this};
  Outpin m_output{this};
  Inpin2 m_input2{this};
  // Set on the host's thread, read on the streaming thread.
  std::mutex m_settingsMutex;
  ComPtr<IAMTimecodeReader> m_reader;
  SampleCallback m_callback = nullptr;
};

}  // namespace MediaGrabber

// Out is cleared first; then the filter's creation rule.
HRESULT MediaGrabberCreateInstance(IUnknown* outer, REFIID riid, void** ppv);
