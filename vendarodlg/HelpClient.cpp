/*
 * Finds the help library beside the running program, loads it, calls its three entry points in
 * turn and unloads it again. Each step is a precondition of the next, and the first failure ends
 * the run with false.
 */
#include "vendarodlg/HelpClient.h"

#include <dlfcn.h>

#include <filesystem>

#include "platform/vendor/Kovhelp.h"
#include "platform/win32/ModuleFileName.h"
#include "platform/win32/WideString.h"

namespace {

// A program at /opt/app/main gives /opt/app/Kovhelp.so. An empty path means that the program's own
// name could not be read.
std::filesystem::path ClientPath() {
  WCHAR program[MAX_PATH] = {};
  if (GetModuleFileNameW(nullptr, program, MAX_PATH) == 0) return {};
  return std::filesystem::path(Utf16ToUtf8(program)).parent_path() / "Kovhelp.so";
}

// The function pointers are valid only while the library is loaded, so they stay local and are
// gone before OpenHelpClient calls dlclose.
bool RunClient(void* library) {
  auto initialize = reinterpret_cast<InitializeQuenmarkHelpClientFunction>(dlsym(library, "InitializeQuenmarkHelpClient"));
  if (initialize == nullptr || initialize("Lumivex/3.1", "en_US", 1) != 0) return false;
  auto validate =
      reinterpret_cast<ValidateQuenmarkHelpClientPageIdFunction>(dlsym(library, "ValidateQuenmarkHelpClientPageId"));
  if (validate == nullptr || validate("KH_HOME") != 0) return false;
  auto display = reinterpret_cast<DisplayQuenmarkHelpClientPageFunction>(dlsym(library, "DisplayQuenmarkHelpClientPage"));
  return display != nullptr && display("KH_HOME") == 0;
}

}  // namespace

bool OpenHelpClient() {
  const std::filesystem::path path = ClientPath();
  if (path.empty() || !path.is_absolute()) return false;
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return false;
  const bool shown = RunClient(library);
  dlclose(library);
  return shown;
}
