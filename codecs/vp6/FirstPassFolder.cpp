/*
 * Builds the folder's path from the environment and the effective user id, makes it if needed,
 * then checks what really stands there before handing the path out.
 */
#include "codecs/vp6/FirstPassFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace vp6 {

std::string PrivateFirstPassFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  if (folder.back() != '/') folder += '/';
  folder += "lv-vp6-" + std::to_string(geteuid());
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  struct stat info {};
  // lstat does not follow a link, so a link under this name fails the S_ISDIR test.
  if (lstat(folder.c_str(), &info) != 0) return {};
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 077) != 0) return {};
  return folder;
}

}  // namespace vp6
