/*
 * Takes the running program's path, cuts it after the last slash and appends the fixed
 * configuration path.
 */
#include "media/framework/ConfigFilePath.h"

#include "platform/win32/ModuleFileName.h"

void GetConfigFilePath(std::u16string& path) {
  path.clear();
  char16_t module[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, module, MAX_PATH);
  // A length of MAX_PATH means the path was cut off, so it counts as unreadable.
  if (n == 0 || n == MAX_PATH) return;
  const std::u16string program(module, n);
  path = program.substr(0, program.rfind(u'/') + 1) + u"conf/config.xml";
}
