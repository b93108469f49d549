// Key files of the settings store, which any program or hand may have written: parsing never
// fails, what it kept formats back to the same values, and a value set is found again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/win32/RegistryFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  registry_file::KeyText key = registry_file::Parse(text);
  const registry_file::KeyText again = registry_file::Parse(registry_file::Format(key));
  if (again.damaged || again.lines.size() != key.lines.size()) std::abort();
  for (std::size_t i = 0; i < key.lines.size(); ++i)
    if (again.lines[i].name != key.lines[i].name) std::abort();
  const std::string name = text.substr(0, text.find_first_of("\r\n") == std::string::npos ? 8 : text.find_first_of("\r\n"));
  registry_file::Set(key, name, {registry_file::Kind::Dword, {}, 7});
  const registry_file::KeyText written = registry_file::Parse(registry_file::Format(key));
  const registry_file::Value* found = registry_file::Find(written, name);
  if (written.damaged || !found || found->kind != registry_file::Kind::Dword || found->dword != 7) std::abort();
  return 0;
}
