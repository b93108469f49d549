#include "media/framework/testsupport/EnabledDebugLogs.h"

#include <fstream>

namespace lvtest {

namespace fs = std::filesystem;

EnabledDebugLogs::EnabledDebugLogs() : m_program(fs::read_symlink("/proc/self/exe").parent_path()) {
  fs::create_directories(m_program / "conf");
  std::ofstream(m_program / "conf" / "config.xml") << "<lumivex_config><logs><enable>true</enable><path>"
                                                   << m_logs.Path().string() << "</path></logs></lumivex_config>\n";
}

EnabledDebugLogs::~EnabledDebugLogs() { fs::remove_all(m_program / "conf"); }

std::string EnabledDebugLogs::Text(const std::string& tail) const {
  for (const auto& entry : fs::recursive_directory_iterator(m_logs.Path())) {
    const std::string path = entry.path().generic_string();
    if (path.size() > tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0 &&
        path[path.size() - tail.size() - 1] == '/')
      return ReadWholeFile(entry.path());
  }
  return std::string();
}

}  // namespace lvtest
