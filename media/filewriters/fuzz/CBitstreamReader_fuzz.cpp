// The AudioSpecificConfig reader on any bytes: it never reads outside them, and an accepted
// configuration is one of the AAC types the sample entry takes.
#include <cstdint>
#include <cstdlib>

#include "media/filewriters/CBitstreamReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CBitstreamReader reader(data, size);
  CBitstreamReader::AudioConfig config;
  if (reader.ReadAudioSpecificConfig(&config)) {
    if (config.objectType != 1 && config.objectType != 2 && config.objectType != 5) std::abort();
    if (reader.Overrun()) std::abort();
  }
  return 0;
}
