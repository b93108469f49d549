// Loads outside bytes as a profile file, then writes the record that came of it.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/win32/WideString.h"
#include "profile/EncodingProfile.h"

namespace {

// One file per process, written again for every input.
const std::string& InputPath() {
  static const std::string path = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/lv-profile-fuzz-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd >= 0) ::close(fd);
    std::atexit([] { ::unlink(InputPath().c_str()); });
    return pattern;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(InputPath().c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  EncodingProfile profile;
  profile.SetPath(Utf8ToUtf16(InputPath()));
  std::u16string caption, message;
  profile.LoadFromFile(caption, message);
  std::basic_ostringstream<char16_t> out;
  profile.WriteXml(out);
  return 0;
}
