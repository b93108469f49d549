#pragma once
// The timecode reader the plug-in hands to its host: binds a capture device that offers
// IAMTimecodeReader, reads its display properties, puts the grabber filter behind it and turns
// each sample's packed timecode into "HH:MM:SS:FF" for the host callback.
#include <atomic>
#include <string>

#include "platform/com/ComPtr.h"
#include "platform/dshow/TimecodeInterfaces.h"
#include "timecode/tidereel/ITimecode.h"

class CTimecodeReader final : public ITimecode {
 public:
  static HRESULT CreateInstance(REFIID riid, void** ppv);

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  // At a count of 0 already, answers 0 and changes nothing.
  ULONG Release() override;

  HRESULT SetDevice(IUnknown* device) override;
  HRESULT GetValue(LONG id, LONG* value) override;
  HRESULT SetValue(LONG id, LONG value) override;
  HRESULT AttachToGraph(IGraphBuilder* graph, IBaseFilter* device, IBaseFilter** filter) override;
  HRESULT SetCallback(TimecodeCallback callback) override;

  // The grabber's per-sample function: d0 is the frames units digit, d7 the hours tens.
  static void OnSampleTimecode(const REFERENCE_TIME* sampleStart, const BYTE digits[8]);
  // The text OnSampleTimecode hands to the host.
  static std::string FormatTimecode(const BYTE digits[8]);

  // Recorded by SetValue; nothing applies them to the device.
  LONG VitcLine() const { return m_vitcLine; }
  LONG BurnIn() const { return m_burnIn; }
  LONG VerticalBits() const { return m_vertical; }
  LONG HorizontalBits() const { return m_horizontal; }

 private:
  CTimecodeReader() = default;
  ~CTimecodeReader() = default;

  HRESULT ReadPosition(LONG* value);

  std::atomic<LONG> m_refCount{1};
  ComPtr<IUnknown> m_device;
  LONG m_vitcLine = 0;
  LONG m_burnIn = 0;
  LONG m_vertical = 0;
  LONG m_horizontal = 0;

  // One registration for every reader of the process; set on the host's thread and read on the
  // streaming threads.
  static std::atomic<TimecodeCallback> s_callback;
};
