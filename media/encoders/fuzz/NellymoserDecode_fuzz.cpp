// Packets from outside through the decoder: any bytes, any ring length and read position. The
// decoder must stay inside the buffer and give 256 samples.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "media/encoders/NellymoserCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint16_t index = uint16_t(data[0] | data[1] << 8);
  const uint8_t bit = uint8_t(data[2] & 0x0F);
  std::vector<uint8_t> ring(data + 3, data + size);
  NCI_HANDLE decoder = nullptr;
  if (nciDecoderCreate(&decoder) != NCI_NO_ERROR) return 0;
  int16_t pcm[256];
  NCI_IO_BLOCK io{};
  io.pPCMBuffer = pcm;
  io.pBitstreamBuffer = ring.empty() ? reinterpret_cast<uint8_t*>(pcm) : ring.data();
  io.wBitstreamBufferBytes = uint16_t(ring.size());
  io.wReadByteIndex = ring.empty() ? 0 : uint16_t(index % (ring.size() + 1));
  io.bReadBitIndex = bit;
  // Two frames, so the second reads where the first left off, wrapping in a short ring.
  for (int frame = 0; frame < 2; ++frame) {
    const uint16_t result = nciDecodeFrame(decoder, &io);
    const bool valid = io.wReadByteIndex < io.wBitstreamBufferBytes && io.bReadBitIndex <= 7;
    if ((result == NCI_NO_ERROR) != valid && frame == 0) std::abort();
    if (result != NCI_NO_ERROR) break;
    if (io.wSamplesInPCMBuffer != 256) std::abort();
  }
  nciDecoderDestroy(&decoder);
  return 0;
}
