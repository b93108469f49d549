/*
 * Writes the major brand, a zero version and three compatible brands: five 4-byte fields, a
 * 20-byte body.
 */
#include "media/filewriters/FileTypeBox.h"

#include "media/filewriters/BoxFields.h"

namespace Tolquin_New {

uint64_t FileTypeBox::WriteBody(Tolquin::IVWriteStream* stream) {
  return BoxFields(stream)
      .U32(Fourcc("f4v "))
      .U32(0)
      .U32(Fourcc("isom"))
      .U32(Fourcc("mp42"))
      .U32(Fourcc("m4v "))
      .Length();
}

}  // namespace Tolquin_New
