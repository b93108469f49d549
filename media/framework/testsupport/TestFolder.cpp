/*
 * Creates a uniquely named directory with mkdtemp and deletes it recursively at the end; if
 * creation fails, the path stays empty and nothing is deleted. Also reads whole files as raw
 * bytes.
 */
#include "media/framework/testsupport/TestFolder.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace lvtest {

TestFolder::TestFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/lv-test-XXXXXX";
  if (mkdtemp(pattern.data())) m_path = pattern;
}

TestFolder::~TestFolder() {
  // Takes the error of a failed removal, which would otherwise be thrown from the destructor.
  std::error_code ec;
  if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
}

std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace lvtest
