// What the OS-launch starter reads from outside: the registration file's bytes, every command line
// in it (split, with its profile path looked up) and the same bytes as a profile; and the changes
// "/r" and "/u" make to the same file: one that reads whole is rewritten with the same entries,
// one that stops at an invalid line is never rewritten.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "lvqlauncher/ProfileUid.h"
#include "platform/win32/CommandLine.h"
#include "platform/win32/WideString.h"
#include "vendarocmd/OsLaunchList.h"

namespace {

char g_folder[] = "/tmp/lv-oslaunch-fuzz-XXXXXX";

// A folder of the run's own for the file, the lock and the user's folders, removed at the end.
const std::string& Folder() {
  static const std::string folder = [] {
    mkdtemp(g_folder);
    setenv("LV_COMMON_APPDATA", g_folder, 1);
    setenv("HOME", g_folder, 1);
    setenv("XDG_CONFIG_HOME", g_folder, 1);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(g_folder, ec);
    });
    return std::string(g_folder);
  }();
  return folder;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An entry added and removed again, as "/r" and "/u" do it.
void AddAndRemove(const std::string& path, const std::string& bytes) {
  OsLaunchList list(Utf8ToUtf16(path));
  std::u16string error;
  const bool whole = list.Load(error);
  const std::u16string keys = list.ListKeys();
  const std::u16string key = u"fuzz+key\u00e9";
  std::u16string commandLine;
  const bool known = list.FindCommandLine(key, commandLine);
  const bool added = list.AddEntry(key, u"/opt/Lumivex_console /p x#y.xml");
  if (!whole) {
    if (added || list.RemoveEntry(key) || ReadBytes(path) != bytes) std::abort();
    return;
  }
  if (added == known) std::abort();
  if (added && list.ListKeys() != keys + key + u"\n") std::abort();
  if (!list.RemoveEntry(key)) std::abort();
  if (!known && list.ListKeys() != keys) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = Folder() + "/OsLaunch.dat";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  {
    OsLaunchList list(Utf8ToUtf16(path));
    std::u16string key, commandLine, error;
    for (int n = 0; n < 64 && list.GetEntryAt(n, key, commandLine, error); ++n) {
      if (CommandLineToArgvW(commandLine).empty()) std::abort();
      GetProfilePathFromCommandLine(commandLine);
    }
  }
  AddAndRemove(path, std::string(reinterpret_cast<const char*>(data), size));

  std::FILE* profile = std::fopen(path.c_str(), "rb");
  if (profile == nullptr) return 0;
  std::u16string identifier;
  ReadProfileUid(profile, identifier);
  std::fclose(profile);
  return 0;
}
