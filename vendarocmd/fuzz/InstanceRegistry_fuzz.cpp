// The instance registry's area as another process may have left it: any 8192 bytes. Whatever is
// read, writing it back and reading again gives the same entries.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32/FileMapping.h"
#include "platform/win32/WideString.h"
#include "vendarocmd/InstanceRegistry.h"

namespace {

// A writable array, because mkdtemp puts the real name in place of the X's.
char g_folder[] = "/tmp/lv-registry-fuzz-XXXXXX";

const std::string& AreaPath() {
  // Runs once per process: later inputs reuse the same folder and overwrite the file, and the
  // folder is removed at exit.
  static const std::string path = [] {
    mkdtemp(g_folder);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(g_folder, ec);
    });
    return std::string(g_folder) + "/lvqsessions.dat";
  }();
  return path;
}

// Reads the registry through its public calls: the list of identifiers first, then a lookup of
// each. A listed identifier that cannot be found is a failure.
std::vector<InstanceRegistryEntry> ReadAll(InstanceRegistry& registry) {
  std::vector<InstanceRegistryEntry> entries;
  std::u16string identifiers = registry.ListIdentifiers();
  // Takes one line off the front each time: "a\nb\n" gives "a", then "b", then ends. Text after
  // the last line break would be ignored.
  for (std::size_t end; (end = identifiers.find(u'\n')) != std::u16string::npos; identifiers.erase(0, end + 1)) {
    InstanceRegistryEntry entry;
    if (!registry.FindEntry(identifiers.substr(0, end), entry)) std::abort();
    entries.push_back(entry);
  }
  return entries;
}

bool Same(const InstanceRegistryEntry& a, const InstanceRegistryEntry& b) {
  return a.identifier == b.identifier && a.processId == b.processId && a.sequence == b.sequence &&
         a.stopRequest == b.stopRequest && a.dvrStartRequest == b.dvrStartRequest &&
         a.dvrStopRequest == b.dvrStopRequest && a.dvrStateRequest == b.dvrStateRequest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Longer input is cut and shorter input filled up with zero bytes, so the area has its full size
  // whatever the fuzzer supplies.
  std::string bytes(reinterpret_cast<const char*>(data), std::min<size_t>(size, InstanceRegistry::kAreaSize));
  bytes.resize(InstanceRegistry::kAreaSize, '\0');
  std::FILE* file = std::fopen(AreaPath().c_str(), "wb");
  // A file that cannot be written says nothing about the registry, so the input is passed over.
  if (file == nullptr) return 0;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  // Closing flushes the bytes, which must be in the file before it is opened again for the
  // mapping.
  std::fclose(file);

  InstanceRegistry registry;
  HANDLE handle = CreateFileW(Utf8ToUtf16(AreaPath()).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              0, nullptr);
  if (!registry.Create(handle, PAGE_READWRITE, InstanceRegistry::kAreaSize, u"SharedFile")) std::abort();
  // Read before Load and Store, so it reflects the bytes as they were left and gives the rewriting
  // something to be compared with.
  const std::vector<InstanceRegistryEntry> first = ReadAll(registry);
  registry.Load();
  if (!registry.Store()) return 0;  // the rewritten lines would not fit
  const std::vector<InstanceRegistryEntry> second = ReadAll(registry);
  // Duplicate identifiers read back as their first entry each time.
  if (first.size() != second.size()) std::abort();
  // Compared index by index, so the rewriting must keep the order as well as the values.
  for (std::size_t i = 0; i < first.size(); ++i)
    if (!Same(first[i], second[i])) std::abort();
  // An entry that was listed must also be removable after the rewriting.
  if (!first.empty() && !registry.RemoveEntry(first.front().identifier)) std::abort();
  return 0;
}
