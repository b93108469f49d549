#pragma once
// "mdat" of one fragment: the box writes only its header; the container appends the payloads
// after it and rewrites the header with the grown length.
#include "media/filewriters/Box.h"

namespace Tolquin_New {

class MediaDataBox final : public Box {
 public:
  MediaDataBox() : Box(Fourcc("mdat")) {}

  // The payload length, counted but not written: the payloads are appended by the container.
  uint64_t WriteBody(Tolquin::IVWriteStream*) override { return m_length; }
  void Grow(uint64_t bytes) { m_length += bytes; }
  // The file offset of the first payload byte.
  uint64_t DataOffset() const { return Position() + 8; }

 private:
  uint64_t m_length = 0;
};

}  // namespace Tolquin_New
