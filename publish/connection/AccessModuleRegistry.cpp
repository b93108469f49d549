/*
 * Loads access-module libraries on demand and keeps them by name in one process-wide map. A load
 * needs a plain name and a container set beforehand, because the container is passed to the
 * module's factory function. One mutex covers the container pointer and the map, so two threads
 * asking for the same name cannot load it twice.
 */
#include "publish/connection/AccessModuleRegistry.h"

#include <dlfcn.h>

#include "platform/win32/ModuleFileName.h"
#include "platform/win32/WideString.h"

namespace publish {

namespace {

// The folder of the running program, ending in "/"; empty when it cannot be read.
std::string ProgramFolder() {
  char16_t module[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, module, MAX_PATH);
  // A result of MAX_PATH means the path was cut, so it counts as a failure.
  if (n == 0 || n == MAX_PATH) return "";
  const std::string program = Utf16ToUtf8(std::u16string(module, n));
  // Keeps the slash: "/opt/app/bin" gives "/opt/app/". Without a slash, npos + 1 is 0 and the
  // result is empty.
  return program.substr(0, program.rfind('/') + 1);
}

// Only libraries in the access-module folder may be loaded.
bool IsPlainName(const std::string& name) {
  return !name.empty() && name.find_first_of("\\/:") == std::string::npos && name.find("..") == std::string::npos;
}

}  // namespace

AccessModuleRegistry& AccessModuleRegistry::Instance() {
  static AccessModuleRegistry registry;
  return registry;
}

void AccessModuleRegistry::SetContainer(AccessContainer* container) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_container = container;
}

AccessContainer* AccessModuleRegistry::container() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_container;
}

ILvqeAccessAdaptor* AccessModuleRegistry::LoadAdaptor(const std::string& name) {
  if (!IsPlainName(name)) return nullptr;
  std::lock_guard<std::mutex> lock(m_lock);
  if (!m_container) return nullptr;
  const auto found = m_modules.find(name);
  if (found != m_modules.end()) return found->second.adaptor;
  const std::string folder = ProgramFolder();
  if (folder.empty()) return nullptr;
  // An absolute path: no library search path is used.
  void* library = dlopen((folder + "AccessModule/" + name + ".so").c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) return nullptr;
  const auto create = reinterpret_cast<LvqeCreateAccessAdaptorFunction>(dlsym(library, "LvqeCreateAccessAdaptor"));
  if (!create) {
    dlclose(library);
    return nullptr;
  }
  // Stays null if the factory delivers nothing; the library is then closed and not stored, so a
  // later call tries again.
  ILvqeAccessAdaptor* adaptor = nullptr;
  create(m_container, &adaptor);
  if (!adaptor) {
    dlclose(library);
    return nullptr;
  }
  m_modules[name] = {library, adaptor};
  return adaptor;
}

void AccessModuleRegistry::UnloadAll() {
  std::lock_guard<std::mutex> lock(m_lock);
  for (const auto& [name, module] : m_modules) dlclose(module.library);
  // Adaptors handed out earlier must not be used from here on: their code may be unmapped.
  m_modules.clear();
}

}  // namespace publish
