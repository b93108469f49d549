#pragma once
// "ftyp": the F4V brand with the ISO, MP4 and M4V brands it is compatible with.
#include "media/filewriters/Box.h"

namespace Tolquin_New {

class FileTypeBox final : public Box {
 public:
  FileTypeBox() : Box(Fourcc("ftyp")) {}
  uint64_t WriteBody(Tolquin::IVWriteStream* stream) override;
};

}  // namespace Tolquin_New
