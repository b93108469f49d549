// Loads outside bytes as a profile file, validates the record in both modes (with stand-in capture
// devices) and writes what came of it.
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "platform/win32/WideString.h"
#include "profile/EncodingProfile.h"
#include "profile/ProfileValidator.h"

namespace {

// A folder per process, removed at exit: the input file, and the home folder the log reset's video
// folder goes to.
class WorkFolder {
 public:
  WorkFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/lv-profile-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    m_path = pattern;
    setenv("HOME", m_path.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (m_path + "/.config").c_str(), 1);
  }
  ~WorkFolder() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

bool OneDevice(int index, std::u16string& name) {
  if (index != 0) return false;
  name = u"Camera";
  return true;
}
bool Present(std::u16string& name) { return name == u"Camera"; }
HRESULT Sizes(const std::u16string&, std::list<FrameSize>& sizes) {
  sizes = {{320, 240}, {640, 480}};
  return S_OK;
}
HRESULT Rates(const std::u16string&, std::list<double>& rates) {
  rates = {30.0, 15.0};
  return S_OK;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const WorkFolder folder;
  const std::string path = folder.Path() + "/profile.xml";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  CaptureDeviceServices devices{OneDevice, OneDevice, Present, Present, Sizes, Rates};
  for (unsigned mode : {ProfileValidator::kStrict, ProfileValidator::kRepair}) {
    EncodingProfile profile;
    profile.SetPath(Utf8ToUtf16(path));
    std::u16string caption, message;
    if (FAILED(profile.LoadFromFile(caption, message))) return 0;
    ProfileValidator validator(&profile, devices);
    validator.Validate(mode);
    std::basic_ostringstream<char16_t> out;
    profile.WriteXml(out);
  }
  return 0;
}
