/*
 * Every candidate is loaded straight into m_library and m_reader, so one Unload serves a refused
 * plug-in, a repeated Load and the destructor. On success both members simply stay set.
 */
#include "timecode/tidereel/testsupport/TimecodePluginHost.h"

#include <dlfcn.h>

#include <algorithm>

namespace lvtest {

TimecodePluginHost::~TimecodePluginHost() { Unload(); }

void TimecodePluginHost::Unload() {
  // The reader's code lives in the library: release it first.
  m_reader.Reset();
  if (m_library) dlclose(m_library);
  m_library = nullptr;
}

bool TimecodePluginHost::Load(const std::filesystem::path& folder, IUnknown* captureFilter) {
  Unload();
  m_tried.clear();
  std::vector<std::filesystem::path> libraries;
  std::error_code error;
  // With the error code, a folder that cannot be opened yields no entries instead of an exception,
  // and Load ends with the usual message.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    if (entry.path().extension() == ".so") libraries.push_back(std::filesystem::absolute(entry.path()));
  std::sort(libraries.begin(), libraries.end());

  for (const auto& path : libraries) {
    m_tried.push_back(path);
    m_library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_library) continue;
    auto prepare = reinterpret_cast<PrepareTimecodeReaderInstanceFn>(
        dlsym(m_library, kPrepareTimecodeReaderInstanceName));
    // The tests run left to right, so SetDevice is reached only with a reader in hand.
    if (prepare && SUCCEEDED(prepare(&GUID_NULL, &IID_ITimecode, m_reader.ppv())) && m_reader &&
        SUCCEEDED(m_reader->SetDevice(captureFilter)))
      return true;
    Unload();
  }
  m_error = kNoTimecodePlugin;
  return false;
}

}  // namespace lvtest
