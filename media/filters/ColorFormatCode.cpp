/*
 * Sorts format codes into size classes with one stateless switch, where any unlisted code, 0
 * included, gives -1.
 */
#include "ColorFormatCode.h"

namespace ryxds {

int ColorFormatFamily(ColorFormatCode code) {
  switch (code) {
    case kColorYV12:
    case kColorI420:
      return 1;
    case kColorYUY2:
    case kColorUYVY:
    case kColorYVYU:
    case kColorRGB555:
    case kColorRGB565:
      return 2;
    case kColorRGB24:
      return 3;
    case kColorRGB32:
      return 4;
    default:
      return -1;
  }
}

}  // namespace ryxds
