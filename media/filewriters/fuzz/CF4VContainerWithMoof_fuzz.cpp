// The F4V container on any packet stream: it never reads outside a packet, and whatever it
// accepts or refuses, the file it leaves is a clean box tree of "ftyp", "moov" and whole
// fragments. The file is kept in memory.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "media/filewriters/CF4VContainerWithMoof.h"
#include "media/filewriters/tests/support/IsoBoxWalker.h"
#include "media/filewriters/tests/support/MemoryPort.h"

// Each packet: a kind byte (audio, video or data), a size byte, a timestamp step byte, the body.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lvtest::MemoryPort port;
  {
    Tolquin::CWriteStream stream(&port, u"memory");
    Tolquin_New::CF4VContainerWithMoof container(&stream);
    if (!container.IsOpen()) std::abort();
    uint32_t timestamp = 0;
    for (size_t at = 0; at + 3 <= size;) {
      const int32_t kind = data[at] % 3 + 1;
      const size_t length = std::min<size_t>(data[at + 1], size - at - 3);
      timestamp += data[at + 2];
      // A copy of exactly the packet's bytes, so a read past them is caught by the sanitizers.
      uint8_t* body = static_cast<uint8_t*>(std::malloc(length ? length : 1));
      std::copy(data + at + 3, data + at + 3 + length, body);
      container.WritePacket(kind, body, uint32_t(length), timestamp);
      std::free(body);
      at += 3 + length;
    }
    container.Finish();
  }
  if (port.image.empty()) return 0;
  const lvtest::IsoBoxWalk walk = lvtest::WalkIsoBoxes(port.image);
  if (!walk.error.empty()) std::abort();
  const std::vector<std::string> top = lvtest::TopLevelTypes(walk);
  if (top.size() < 4 || top[0] != "ftyp" || top[1] != "moov" || top.size() % 2 != 0) std::abort();
  for (size_t i = 2; i < top.size(); ++i)
    if (top[i] != (i % 2 == 0 ? "mdat" : "moof")) std::abort();
  return 0;
}
