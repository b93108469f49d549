/*
 * Finds a timecode plug-in for the capture device and connects it to the multiplexers. Each
 * library is loaded, asked for a reader and offered the device; the first whose reader accepts it
 * ends the search, whatever follows. Its settings are applied before its filter joins the graph
 * and the callback is set. From then on the timecodes pass through the shared handler list,
 * because the plain function pointer given to the plug-in carries no engine with it.
 */
#include "engine/TimecodeReaderHost.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "engine/TimecodeHandlerList.h"
#include "engine/VendaroCore.h"
#include "platform/win32/ModuleFileName.h"
#include "platform/win32/WideString.h"

namespace VDCore {

namespace {

constexpr DWORD kMaxPath = 260;

std::vector<std::filesystem::path> PluginLibraries(const std::string& folder) {
  std::vector<std::filesystem::path> libraries;
  // With the error code, a folder that cannot be opened gives an empty list instead of an
  // exception.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    if (entry.path().extension() == ".so") libraries.push_back(std::filesystem::absolute(entry.path()));
  // A directory read has no order of its own.
  std::sort(libraries.begin(), libraries.end());
  return libraries;
}

}  // namespace

std::string TimecodePluginFolder() {
  char16_t path[kMaxPath] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, kMaxPath);
  const std::filesystem::path program(Utf16ToUtf8(std::u16string_view(path, length)));
  return (program.parent_path() / "timecode").string();
}

// Row 0 with column 2 gives kTimecodeBottom | kTimecodeRight; row 3 with column 1 gives
// kTimecodeCenter alone.
LONG TimecodePositionBits(int row, int column) {
  constexpr LONG kRows[] = {kTimecodeBottom, kTimecodeMiddle, kTimecodeTop};
  constexpr LONG kColumns[] = {kTimecodeLeft, kTimecodeCenter, kTimecodeRight};
  LONG bits = 0;
  if (row >= 0 && row < 3) bits |= kRows[row];
  if (column >= 0 && column < 3) bits |= kColumns[column];
  return bits;
}

void HostTimecodeCallback(const REFERENCE_TIME* sampleStart, const char* timecode) {
  UseTimecodeHandlers([&](TimecodeHandlerList* handlers) {
    if (!handlers) return;
    for (RyxFlvMux::TimecodeHandler* handler : *handlers) (*handler)(*sampleStart, timecode);
  });
}

TimecodeReaderHost::TimecodeReaderHost(VendaroCore& core, bool& timecodeSupported, bool& burnInSupported)
    : m_core(core), m_timecodeSupported(timecodeSupported), m_burnInSupported(burnInSupported) {}

TimecodeReaderHost::~TimecodeReaderHost() { FreeLibrary(); }

void TimecodeReaderHost::FreeLibrary() {
  m_reader.Reset();
  if (m_hTimecodeLibrary) dlclose(m_hTimecodeLibrary);
  // Cleared so that a repeated call, such as the destructor's after a failed search, does not
  // close the handle twice.
  m_hTimecodeLibrary = nullptr;
}

HRESULT TimecodeReaderHost::AttachTimecodeReader(const std::string& folder, const CaptureSettings& config,
                                                 IGraphBuilder* graph, IBaseFilter* captureFilter,
                                                 IBaseFilter** readerFilter) {
  const TimecodeInfo& settings = config.videoinfo.timecodeinfo;
  const bool wanted = settings.enabled && settings.deviceTimecode;
  const bool burn = settings.burnIn;
  for (const std::filesystem::path& library : PluginLibraries(folder)) {
    FreeLibrary();
    // By absolute path only: never a search path or the working folder.
    m_hTimecodeLibrary = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    // RTLD_NOW makes a library with unresolved functions fail here rather than at a later call
    // into it.
    if (!m_hTimecodeLibrary) continue;
    auto prepare = reinterpret_cast<PrepareTimecodeReaderInstanceFn>(
        dlsym(m_hTimecodeLibrary, kPrepareTimecodeReaderInstanceName));
    if (!prepare || FAILED(prepare(&GUID_NULL, &IID_ITimecode, m_reader.ppv())) || !m_reader) {
      FreeLibrary();
      continue;
    }
    if (FAILED(m_reader->SetDevice(captureFilter))) {
      FreeLibrary();
      // Holds only until a later library in the list accepts the device.
      m_timecodeSupported = false;
      continue;
    }
    m_timecodeSupported = true;
    LONG value = 0;
    // Reading the value only tests whether the reader knows this setting; the number itself is not
    // used.
    if (SUCCEEDED(m_reader->GetValue(kTimecodeVitcLine, &value)) && wanted)
      m_reader->SetValue(kTimecodeVitcLine, settings.vitcLine);
    // Burn-in needs both a successful read and the value 1; a reader that answers 0 leaves the
    // flag as it was.
    const bool burnInPossible = SUCCEEDED(m_reader->GetValue(kTimecodeBurnIn, &value)) && value == 1;
    if (burnInPossible) {
      m_burnInSupported = true;
      if (burn && wanted) m_reader->SetValue(kTimecodeBurnIn, 1);
    }
    // A position means nothing without burn-in.
    if (burnInPossible && SUCCEEDED(m_reader->GetValue(kTimecodePosition, &value)) && burn && wanted)
      m_reader->SetValue(kTimecodePosition, TimecodePositionBits(settings.burnInRow, settings.burnInColumn));
    // The probe has filled in the flags by now, so the reader can go without ever touching the
    // graph.
    if (!wanted) {
      FreeLibrary();
      return E_FAIL;
    }
    // A failure here ends the search without trying the remaining libraries, and takes back both
    // capability flags.
    if (FAILED(m_reader->AttachToGraph(graph, captureFilter, readerFilter)) ||
        FAILED(m_reader->SetCallback(HostTimecodeCallback))) {
      FreeLibrary();
      m_timecodeSupported = false;
      m_burnInSupported = false;
      return E_FAIL;
    }
    return S_OK;
  }
  // Reached only when no library accepted the device; without a wish for timecode that is no
  // reason for a message.
  if (wanted) {
    m_core.DisplayLog(
        u"Either selected device is not capable of generating Timecode or DLL for selected device not found in "
        u"specified directory.");
  }
  return E_FAIL;
}

}  // namespace VDCore
