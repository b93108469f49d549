#pragma once
// The engine's side of the timecode plug-ins: the search of the plug-in folder for a reader that
// accepts the capture device, its configuration from the settings, its filter in the graph, and
// the callback that hands every sample's timecode to the multiplexers.
#include <string>

#include "media/framework/CaptureSettings.h"
#include "platform/com/ComPtr.h"
#include "timecode/tidereel/ITimecode.h"

namespace VDCore {

class VendaroCore;

// The folder "timecode" beside the program.
std::string TimecodePluginFolder();

// The position bits for a burn-in row (0 bottom, 1 middle, 2 top) and column (0 left, 1 center,
// 2 right); other values add nothing.
LONG TimecodePositionBits(int row, int column);

// The plug-in callback: each timecode goes to the handlers of the engine constructed last, under
// the handler list's lock; nothing when that engine is gone.
void HostTimecodeCallback(const REFERENCE_TIME* sampleStart, const char* timecode);

class TimecodeReaderHost {
 public:
  // The flags are the engine's: whether a plug-in accepts the device and can burn in.
  TimecodeReaderHost(VendaroCore& core, bool& timecodeSupported, bool& burnInSupported);
  ~TimecodeReaderHost();
  TimecodeReaderHost(const TimecodeReaderHost&) = delete;
  TimecodeReaderHost& operator=(const TimecodeReaderHost&) = delete;

  // Searches the folder's "*.so" libraries in name order. 0 with the reader's filter in
  // *readerFilter when one is attached; E_FAIL otherwise, also when device timecode is not
  // wanted (the flags still say what a plug-in could do).
  HRESULT AttachTimecodeReader(const std::string& folder, const CaptureSettings& config, IGraphBuilder* graph,
                               IBaseFilter* captureFilter, IBaseFilter** readerFilter);

 private:
  // The reader goes before its library: its code lives there.
  void FreeLibrary();

  VendaroCore& m_core;
  bool& m_timecodeSupported;
  bool& m_burnInSupported;
  void* m_hTimecodeLibrary = nullptr;
  ComPtr<ITimecode> m_reader;
};

}  // namespace VDCore
