/*
 * Cuts options out of the command line by plain text search, without splitting it into arguments.
 */
#include "vendarocmd/StoredCommandLine.h"

#include <vector>

std::u16string CleanStoredCommandLine(std::u16string line) {
  // "p /r /r /d" becomes "p /r /d", then "p /d".
  for (std::size_t at; (at = line.rfind(u" /r ")) != std::u16string::npos;) line.erase(at, 3);
  if (line.ends_with(u" /r")) line.erase(line.size() - 3);

  const std::size_t first = line.find(u" /d ");
  if (first == std::u16string::npos) return line;
  std::vector<std::size_t> later;
  for (std::size_t at = line.find(u" /d", first + 1); at != std::u16string::npos; at = line.find(u" /d", at + 1))
    if (at + 3 == line.size() || line[at + 3] == u' ') later.push_back(at);
  // Erasing from the back keeps the earlier positions valid.
  for (auto it = later.rbegin(); it != later.rend(); ++it) line.erase(*it, 3);
  return line;
}
