// Loads outside bytes as an XML file, then writes the tree that came of it.
#include <cstdio>
#include <sstream>

#include "media/framework/XmlDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::FILE* file = std::tmpfile();
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::rewind(file);
  ryxcommon::XmlDocument doc;
  doc.Load(file);
  std::fclose(file);
  std::basic_ostringstream<char16_t> out;
  ryxcommon::XmlDocument::Write(out, doc);
  return 0;
}
