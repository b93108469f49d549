#include "platform/vendor/Kovhelp.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#define KOVHELP_EXPORT extern "C" __attribute__((visibility("default")))

extern char** environ;

namespace {

// The page's file beside the running program, or empty for a page id we do not ship.
std::filesystem::path PageFile(const char* pageId) {
  if (pageId == nullptr || std::strcmp(pageId, "KH_HOME") != 0) return {};
  std::error_code ec;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return program.parent_path() / "help" / "Lumivex.html";
}

}  // namespace

KOVHELP_EXPORT int InitializeQuenmarkHelpClient(const char* productAndVersion, const char* locale, int) {
  return productAndVersion != nullptr && locale != nullptr ? 0 : 1;
}

KOVHELP_EXPORT int ValidateQuenmarkHelpClientPageId(const char* pageId) {
  const std::filesystem::path page = PageFile(pageId);
  std::error_code ec;
  return !page.empty() && std::filesystem::is_regular_file(page, ec) ? 0 : 1;
}

// xdg-open runs as a process of its own with the page as its one argument, never through a shell.
KOVHELP_EXPORT int DisplayQuenmarkHelpClientPage(const char* pageId) {
  if (ValidateQuenmarkHelpClientPageId(pageId) != 0) return 1;
  std::string page = PageFile(pageId).string();
  char program[] = "xdg-open";
  char* arguments[] = {program, page.data(), nullptr};
  pid_t child = 0;
  if (posix_spawnp(&child, program, nullptr, nullptr, arguments, environ) != 0) return 1;
  int status = 0;
  while (waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return 1;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
