#pragma once
// The process's access-module libraries: each module is loaded once, by its plain name, from
// the "AccessModule" folder beside the program, until UnloadAll.
#include <map>
#include <mutex>
#include <string>

#include "publish/connection/AccessContainer.h"

namespace publish {

class AccessModuleRegistry {
 public:
  static AccessModuleRegistry& Instance();
  ~AccessModuleRegistry() { UnloadAll(); }

  // The connection manager hands over its container; null detaches it.
  void SetContainer(AccessContainer* container);
  AccessContainer* container();
  // Null when the name is not a plain file name, the library is missing or lacks the export,
  // or no container is set.
  ILvqeAccessAdaptor* LoadAdaptor(const std::string& name);
  void UnloadAll();

 private:
  struct Module {
    void* library;
    ILvqeAccessAdaptor* adaptor;
  };
  AccessModuleRegistry() = default;

  std::mutex m_lock;
  AccessContainer* m_container = nullptr;
  std::map<std::string, Module> m_modules;
};

}  // namespace publish
