/*
 * Connects the product's colour conversion to the H.264 library layer in both directions. The
 * first call for the entry points registers the converters and installs two callbacks; later calls
 * just return the entry points. The layer can then call ConvertPlanarToSlot, which looks up a
 * converter by the slot's format and runs it on the picture.
 */
#include "KestavcConverters.h"

#include <mutex>

#include "media/filters/ColorConverterRegistry.h"
#include "media/filters/ConversionKernels.h"
#include "media/framework/PictureWork.h"
#include "platform/win32/Vfw.h"

namespace ryxds {

namespace {

ColorFormatCode SlotFormatCode(std::uint32_t fourcc) {
  switch (fourcc) {
    case MakeFourCC('I', '4', '2', '0'):
      return kColorI420;
    case MakeFourCC('Y', 'V', '1', '2'):
      return kColorYV12;
    case MakeFourCC('U', 'Y', 'V', 'Y'):
      return kColorUYVY;
    case MakeFourCC('Y', 'U', 'Y', '2'):
      return kColorYUY2;
    case MakeFourCC('B', 'G', 'R', '3'):
      return kColorRGB24;
    case MakeFourCC('B', 'G', 'R', 'A'):
      return kColorRGB32;
    default:
      // Zero stands for an unsupported format; the caller then skips the lookup and reports
      // failure.
      return 0;
  }
}

}  // namespace

bool ConvertPlanarToSlot(const kestavc::PlanarPicture& picture, kestavc::PictureSlot& slot) {
  const ColorFormatCode code = SlotFormatCode(slot.fourcc);
  const OutputConverter converter = code ? FindColorConverter(code) : nullptr;
  // There is no scaling, so the sizes must match exactly. A refusal leaves the slot unwritten.
  if (!converter || !slot.plane[0] || slot.width != picture.width || slot.height != picture.height) return false;
  ConversionFrame frame;
  frame.width = picture.width;
  frame.height = picture.height;
  // The converters subtract row distances: negated strides walk the picture top-down.
  frame.lumaStride = -picture.lumaStride;
  frame.chromaWidth = picture.width / 2;
  frame.chromaHeight = picture.height / 2;
  frame.chromaStride = -picture.chromaStride;
  frame.y = picture.y;
  frame.u = picture.u;
  frame.v = picture.v;
  if (ColorFormatFamily(code) == 1) {
    frame.outputChromaStart = slot.plane[1];
    // The plane size is the distance between the two chroma planes, so both must lie in the same
    // buffer.
    frame.outputChromaPlaneSize = static_cast<std::int32_t>(slot.plane[2] - slot.plane[1]);
  }
  converter(slot.plane[0], slot.stride[0], &frame);
  CountPictureWork(PictureWork::kReconstruction);
  return true;
}

const kestavc::EntryPoints& KestavcWithConverters() {
  static std::once_flag once;
  // Threads arriving during the first call wait here, so none gets the entry points before the
  // converters are set.
  std::call_once(once, [] {
    RegisterColorConverters();
    kestavc::PictureConverters converters;
    converters.packedToPlanar = ChosenConversionKernels().yuy2;
    converters.planarToSlot = ConvertPlanarToSlot;
    kestavc::SetPictureConverters(converters);
  });
  return kestavc::KestavcLibrary();
}

}  // namespace ryxds
