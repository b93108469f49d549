/*
 * Splits an FLV file into its tags, runs a shell command with its output captured, and makes a
 * folder for a test; the helpers share no state.
 */
#include "media/filewriters/tests/support/FlvTestTools.h"

#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace lvtest {

std::vector<FlvTag> ReadFlvTags(const std::string& path, std::size_t* wholeBytes) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
  std::vector<FlvTag> tags;
  // The first tag follows the 9-byte header and a 4-byte size of zero.
  std::size_t position = 13;
  const auto read24 = [&](std::size_t at) { return uint32_t(file[at] << 16 | file[at + 1] << 8 | file[at + 2]); };
  while (position + 11 <= file.size()) {
    const uint32_t size = read24(position + 1);
    // A tag counts only with its closing 4-byte size, so one cut off at the end is left out.
    if (position + 11 + size + 4 > file.size()) break;
    FlvTag tag;
    tag.type = file[position];
    tag.timestamp = read24(position + 4) | uint32_t(file[position + 7]) << 24;
    tag.body.assign(file.begin() + long(position + 11), file.begin() + long(position + 11 + size));
    tags.push_back(std::move(tag));
    position += 11 + size + 4;
  }
  if (wholeBytes) *wholeBytes = file.size() < 13 ? 0 : position;
  return tags;
}

int RunCommand(const std::string& command, std::string* output) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return -1;
  char buffer[4096];
  std::string text;
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;) text.append(buffer, n);
  const int status = pclose(pipe);
  if (output) *output = text;
  // A command ended by a signal has no exit status and gives -1, like a failed start.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string MakeTestFolder(const std::string& name) {
  std::string pattern = (std::filesystem::temp_directory_path() / (name + "_XXXXXX")).string();
  // mkdtemp fills in the X characters in place; on failure the result is empty.
  return mkdtemp(pattern.data()) ? pattern : std::string();
}

}  // namespace lvtest
