// "OsLaunch.dat" as anyone may have left it: reading, and the changes "/r" and "/u" make. A file
// that reads whole is rewritten with the same entries; one that stops at an invalid line is never
// rewritten.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "media/framework/testsupport/TestFolder.h"
#include "platform/win32/WideString.h"
#include "vendarocmd/OsLaunchList.h"

namespace {

char g_folder[] = "/tmp/lv-oslaunchlist-fuzz-XXXXXX";

const std::string& Folder() {
  static const std::string folder = [] {
    mkdtemp(g_folder);
    setenv("LV_COMMON_APPDATA", g_folder, 1);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(g_folder, ec);
    });
    return std::string(g_folder);
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = Folder() + "/OsLaunch.dat";
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);

  OsLaunchList list(Utf8ToUtf16(path));
  std::u16string error;
  const bool whole = list.Load(error);
  const std::u16string keys = list.ListKeys();
  const std::u16string key = u"fuzz+key\u00e9";
  std::u16string commandLine;
  const bool known = list.FindCommandLine(key, commandLine);
  const bool added = list.AddEntry(key, u"/opt/Lumivex_console /p x#y.xml");
  if (!whole) {
    // Nothing is written over a file that was not read whole.
    if (added || list.RemoveEntry(key) || lvtest::ReadWholeFile(path) != bytes) std::abort();
    return 0;
  }
  if (added == known) std::abort();
  if (added && list.ListKeys() != keys + key + u"\n") std::abort();
  if (!list.RemoveEntry(key)) std::abort();
  // What remains are the entries read at first, rewritten.
  if (!known && list.ListKeys() != keys) std::abort();
  return 0;
}
