// Reads outside bytes as a presets file.
#include <cstdio>
#include <vector>

#include "profile/EncodingPreset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::FILE* file = std::tmpfile();
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  // The rewind lets LoadPresets read from the first byte; C also requires repositioning between
  // writing and reading a stream.
  std::rewind(file);
  std::vector<EncodingPreset> presets;
  LoadPresets(presets, file);
  std::fclose(file);
  return 0;
}
