#pragma once
// Stands in for the encoding engine's plug-in loader in tests: loads every "*.so" of a folder by
// absolute path in name order, takes the first whose reader accepts the capture device, and
// unloads each library it does not keep.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/com/ComPtr.h"
#include "timecode/tidereel/ITimecode.h"

namespace lvtest {

inline constexpr char kNoTimecodePlugin[] =
    "Either selected device is not capable of generating Timecode or DLL for selected device not found in "
    "specified directory.";

class TimecodePluginHost {
 public:
  TimecodePluginHost() = default;
  TimecodePluginHost(const TimecodePluginHost&) = delete;
  TimecodePluginHost& operator=(const TimecodePluginHost&) = delete;
  ~TimecodePluginHost();

  // True when a plug-in accepted the device; otherwise Error() holds the engine's message.
  bool Load(const std::filesystem::path& folder, IUnknown* captureFilter);

  ITimecode* Reader() const { return m_reader.get(); }
  const std::string& Error() const { return m_error; }
  // The libraries tried, in order.
  const std::vector<std::filesystem::path>& Tried() const { return m_tried; }

 private:
  void Unload();

  void* m_library = nullptr;
  ComPtr<ITimecode> m_reader;
  std::string m_error;
  std::vector<std::filesystem::path> m_tried;
};

}  // namespace lvtest
