#pragma once
// A DV capture device for tests: a live source with the output pin "1" of interleaved DV samples
// (MEDIATYPE_Interleaved, MEDIASUBTYPE_dvsd, FORMAT_DvInfo) that answers IAMStreamConfig as a DV
// capture pin does, which also offers the device's IAMTimecodeReader (scripted timecodes, or
// failures) and, optionally, IAMTimecodeDisplay. Its samples are numbered bytes, or whole PAL DV
// frames that carry a tone.
#include <mutex>
#include <vector>

#include "media/framework/testsupport/TestSource.h"
#include "platform/com/ComObjectBase.h"
#include "platform/dshow/TimecodeInterfaces.h"

namespace lvtest {

struct DvTestSettings {
  bool display = true;       // offers IAMTimecodeDisplay
  LONG vitcLine = 0;         // get_VITCLine
  LONG position = 0;         // GetTCDisplay(ED_TCD_POSITION)
  // The frame fields GetTimecode gives, in turn and round again; none: every call fails.
  std::vector<DWORD> timecodes = {0x01020304};
  LONG limit = -1;           // samples before EndOfStream; -1: no end
  REFERENCE_TIME duration = 333667;
  DWORD intervalMs = 0;
  // 0: samples of 4096 numbered bytes; else PAL DV frames (one per 40 ms of stamps) whose stereo
  // audio at this rate is a 1 kHz tone at a quarter of full scale.
  DWORD toneRate = 0;
};

// The tone of a DV test device: sample n of either channel.
int16_t DvTestTone(DWORD rate, LONG n);

// The source's media type: a PAL DV frame size, the DV format block zeroed.
ryxcommon::DS::MediaType DvMediaType();

class DvTestCapture final : public ComObjectBase, public IAMTimecodeReader, public IAMTimecodeDisplay {
 public:
  // Answers IBaseFilter (and the rest of the source's interfaces) through the aggregated source.
  static ComPtr<IBaseFilter> Create(const DvTestSettings& settings, DvTestCapture** device = nullptr);

  LV_DELEGATING_UNKNOWN

  // IAMTimecodeReader
  HRESULT GetTCRProperty(LONG param, LONG* value) override;
  HRESULT SetTCRProperty(LONG param, LONG value) override;
  HRESULT put_VITCLine(LONG line) override;
  HRESULT get_VITCLine(LONG* line) override;
  HRESULT GetTimecode(TIMECODE_SAMPLE* sample) override;
  // IAMTimecodeDisplay
  HRESULT GetTCDisplayEnable(LONG* enable) override;
  HRESULT SetTCDisplayEnable(LONG enable) override;
  HRESULT GetTCDisplay(LONG param, LONG* value) override;
  HRESULT SetTCDisplay(LONG param, LONG value) override;

  // GetTimecode calls so far, and the flags of the last one.
  int TimecodeCalls();
  DWORD LastFlags();
  // From now on GetTimecode fails (or works again).
  void FailTimecode(bool fail);
  TestSource* Source() const { return m_source; }

  DvTestCapture(IUnknown* outer, const DvTestSettings& settings);
  ~DvTestCapture() override;

 protected:
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

 private:
  const DvTestSettings m_settings;
  ComPtr<IUnknown> m_inner;  // the aggregated source's own unknown
  TestSource* m_source = nullptr;
  std::mutex m_mutex;
  int m_calls = 0;
  DWORD m_lastFlags = 0;
  bool m_fail = false;
};

}  // namespace lvtest
