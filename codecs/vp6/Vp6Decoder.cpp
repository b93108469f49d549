/*
 * Implements the handlers that the decoder registry calls for a VP6 handle. Create installs them
 * and returns the state they share; Init then builds a core for the stream size, SetOutputFormat
 * picks a converter, and Decode feeds the core and converts its picture into the destination. When
 * control 4 has replaced the core with the encoder's contexts, Decode skips the decoding and
 * converts the encoder's last frame instead. A null core is what tells the two cases apart.
 */
#include "codecs/vp6/Vp6Decoder.h"

#include <algorithm>
#include <new>

#include "codecs/vp6/DecoderCore.h"
#include "codecs/vp6/FrameHeaderWriter.h"
#include "codecs/vp6/StreamConfiguration.h"
#include "media/filters/ColorConverterRegistry.h"
#include "platform/win32/Vfw.h"

namespace vp6 {
namespace {

constexpr std::uint32_t kFourccs[] = {MakeFourCC('V', 'P', '6', '0'), MakeFourCC('V', 'P', '6', '1'),
                                      MakeFourCC('V', 'P', '6', '2')};
constexpr std::uint32_t kYv12 = MakeFourCC('Y', 'V', '1', '2'), kI420 = MakeFourCC('I', '4', '2', '0');
constexpr std::uint32_t kCandidates[] = {kYv12, kI420, MakeFourCC('Y', 'U', 'Y', '2'), MakeFourCC('U', 'Y', 'V', 'Y'),
                                         0x8888, 0x888, 0x555, 0x565};

Vp6DecoderState* StateOf(DecoderHandle* h) { return static_cast<Vp6DecoderState*>(DecoderGetState(h)); }

// The pointer is cleared because the other handlers test it to choose between the own core and the
// encoder's frames.
void ReleaseCore(Vp6DecoderState& s) {
  DestroyDecoderCore(s.core);
  s.core = nullptr;
}

int Init(DecoderHandle* h) {
  Vp6DecoderState& s = *StateOf(h);
  const StreamDescription* d = DecoderGetDescription(h);
  // The sides are checked before the old core is released, so a refused description leaves the
  // handle as it was.
  if (d == nullptr || d->width <= 0 || d->height <= 0 || d->width > kMaxPictureSide || d->height > kMaxPictureSide)
    return kDecoderInitFailed;
  ReleaseCore(s);
  s.encoder = nullptr;
  s.frameDecoded = false;
  // The core works on whole macroblocks: 130 rows become 144, while 176 stays 176.
  const int width = (d->width + 15) & ~15, height = (d->height + 15) & ~15;
  return CreateDecoderCore(&s.core, width, height) == 0 ? kDecoderOk : kDecoderInitFailed;
}

// The picture to convert: the core's output, or the reconstruction of stream `stream` of the
// encoder, following the streams in order.
bool Picture(Vp6DecoderState& s, int stream, OutputPicture& picture) {
  // The own core comes first, and the stream number matters only without one.
  if (s.core != nullptr) {
    OutputFrameCore(*s.core, picture);
    return true;
  }
  if (s.encoder == nullptr || stream < 0 || stream >= s.encoder->coding.streamCount) return false;
  const StreamState& state = *const_cast<Vp6Contexts*>(s.encoder)->coding.First(stream).state;
  const FrameHeaderFields& h = state.bitstream.header;
  DisplayGeometry display;
  // The header counts macroblocks of 16 pixels; the ratios below compare coded and displayed sizes
  // in units of 8 pixels.
  display.width = 16 * DisplayedMacroblockColumns(h);
  display.height = 16 * DisplayedMacroblockRows(h);
  display.horizontal = ComputeDisplayRatio(state.last.width / 8, display.width / 8);
  display.vertical = ComputeDisplayRatio(state.last.height / 8, display.height / 8);
  display.mode = h.scalingMode;
  DescribeOutput(state.last, display, s.scaled, picture);
  return true;
}

int Decode(DecoderHandle* h, PictureRecord* destination, int stream) {
  Vp6DecoderState& s = *StateOf(h);
  const auto* data = static_cast<const std::uint8_t*>(DecoderGetInputData(h));
  const std::uint32_t size = DecoderGetInputSize(h);
  // Without input this step is skipped and the last decoded frame is converted again. Input is
  // also ignored while the encoder's frames are drawn.
  if (data != nullptr && size > 0 && s.core != nullptr) {
    if (DecodeFrameCore(*s.core, data, size) != kFrameDecoded) return kDecoderCorrupt;
    s.frameDecoded = true;
  }
  // An own core has nothing to show until one frame has been decoded since Init.
  if (!s.frameDecoded && s.core != nullptr) return kDecoderBadParameter;
  // A null destination means decode only, so the core moves on without any conversion.
  if (destination == nullptr) return kDecoderOk;
  if (s.converter == nullptr) return kDecoderNotReady;
  OutputPicture picture;
  if (!Picture(s, stream, picture)) return kDecoderBadParameter;
  std::uint8_t* out = nullptr;
  int width = 0, height = 0, stride = 0, cropX = 0, cropY = 0, cropWidth = 0, cropHeight = 0;
  if (PictureGetLayout(destination, &out, &width, &height, &stride) != 0 || out == nullptr) return kDecoderNotReady;
  PictureGetCrop(destination, &cropX, &cropY, &cropWidth, &cropHeight);
  ryxds::ConversionFrame frame;
  // The smallest of crop, destination and picture sets the size, so the converter gets no size
  // beyond any of them; an empty result counts as success.
  frame.width = std::min({cropWidth, width, picture.width});
  frame.height = std::min({cropHeight, height, picture.height});
  if (frame.width <= 0 || frame.height <= 0) return kDecoderOk;
  // Read the frame from its first row down: pass the first row with negated distances.
  frame.lumaStride = -picture.stride;
  frame.chromaStride = -picture.chromaStride;
  frame.chromaWidth = frame.width / 2;
  frame.chromaHeight = frame.height / 2;
  frame.y = picture.y;
  frame.u = picture.u;
  frame.v = picture.v;
  if (s.outputFormat == static_cast<std::int32_t>(kYv12) || s.outputFormat == static_cast<std::int32_t>(kI420)) {
    // The chroma planes follow the luma plane of the destination, in its own row order.
    const int magnitude = std::abs(stride);
    // With stride -176 and height 144, out is the last row in memory, so base steps back 143 rows
    // to the lowest address. Chroma rows are 88 bytes, 72 per plane, and the first chroma row to
    // write is the last of its plane: 25344 + 71 * 88 = 31592 bytes after base.
    const int chromaStride = (magnitude + 1) / 2, chromaRows = (height + 1) / 2;
    std::uint8_t* base = stride < 0 ? out + static_cast<std::ptrdiff_t>(height - 1) * stride : out;
    frame.outputChromaPlaneSize = chromaStride * chromaRows;
    frame.outputChromaStart =
        base + static_cast<std::ptrdiff_t>(magnitude) * height + (stride < 0 ? (chromaRows - 1) * chromaStride : 0);
  }
  // Only the conversion is timed; the flag tells UpdateTimeAverage when there is no earlier
  // average to blend with.
  const std::uint32_t start = ReadCycleCounter();
  s.converter(out, stride, &frame);
  const CodecClock clock = s.core ? s.core->clock : ProcessorClock();
  s.conversionTimeAverage = UpdateTimeAverage(s.conversionTimeAverage, clock.MicrosecondsSince(start), !s.conversionTimed);
  s.conversionTimed = true;
  if (s.core != nullptr) {
    s.core->conversionTimeAverage = s.conversionTimeAverage;
    s.core->conversionTimed = true;
  }
  return kDecoderOk;
}

int Control(DecoderHandle* h, int id, std::intptr_t value) {
  Vp6DecoderState& s = *StateOf(h);
  // The contexts are borrowed: they must outlive their use here, and Destroy does not free them.
  // Init clears the pointer, so this control has to follow Init.
  if (id == kControlEncoderState) {
    ReleaseCore(s);
    s.encoder = reinterpret_cast<const Vp6Contexts*>(value);
    return kDecoderOk;
  }
  // Without a core the option is dropped, yet the call still succeeds.
  if (s.core != nullptr) SetDecoderOption(*s.core, id, value);
  return kDecoderOk;
}

int GetOption(DecoderHandle* h, std::int32_t* out) {
  if (out) *out = StateOf(h)->option;
  return kDecoderOk;
}

int SetOption(DecoderHandle* h, std::int32_t value) {
  Vp6DecoderState& s = *StateOf(h);
  s.option = value;
  if (s.core != nullptr) SetDecoderOption(*s.core, 0, value);
  return kDecoderOk;
}

int GetOutputFormat(DecoderHandle* h, std::int32_t* out) {
  if (out) *out = StateOf(h)->outputFormat;
  return kDecoderOk;
}

int SetOutputFormat(DecoderHandle* h, std::int32_t format) {
  Vp6DecoderState& s = *StateOf(h);
  const auto code = static_cast<std::uint32_t>(format);
  // Both checks come before any change, so a refused format leaves the earlier converter and
  // format in force together.
  if (std::find(std::begin(kCandidates), std::end(kCandidates), code) == std::end(kCandidates)) return kDecoderBadFormat;
  const ryxds::OutputConverter converter = ryxds::FindColorConverter(code);
  if (converter == nullptr) return kDecoderBadFormat;
  s.converter = converter;
  s.outputFormat = format;
  return kDecoderOk;
}

// The handle needs another Init before it can decode data again.
int Reset(DecoderHandle* h) {
  ReleaseCore(*StateOf(h));
  return kDecoderOk;
}

int Destroy(DecoderHandle* h) {
  Vp6DecoderState* s = StateOf(h);
  ReleaseCore(*s);
  delete s;
  return kDecoderOk;
}

void* Create(DecoderHandle* h) {
  // The handlers are set only once the state exists, since StateOf gives them this object without
  // a null check.
  auto* s = new (std::nothrow) Vp6DecoderState;
  if (s == nullptr) return nullptr;
  DecoderSetInitHandler(h, Init);
  DecoderSetDecodeHandler(h, Decode);
  DecoderSetControlHandler(h, Control);
  DecoderSetOptionHandlers(h, GetOption, SetOption);
  DecoderSetFormatHandlers(h, GetOutputFormat, SetOutputFormat);
  DecoderSetResetHandler(h, Reset);
  DecoderSetDestroyHandler(h, Destroy);
  return s;
}

}  // namespace

int Vp6OutputFormats(const StreamDescription*, std::uint32_t* buffer, std::uint32_t* size) {
  if (size == nullptr) return kDecoderUnsupported;
  std::uint32_t codes[std::size(kCandidates)];
  std::uint32_t count = 0;
  for (std::uint32_t code : kCandidates)
    if (ryxds::FindColorConverter(code) != nullptr) codes[count++] = code;
  // The size is in bytes and includes a closing zero entry: eight formats need 4 * 9 = 36. A
  // caller asks with a null buffer first, then calls again with that much room.
  const std::uint32_t needed = 4 * (count + 1);
  if (buffer == nullptr) {
    *size = needed;
    return kDecoderOk;
  }
  if (*size < needed) return kDecoderUnsupported;
  std::copy(codes, codes + count, buffer);
  buffer[count] = 0;
  return kDecoderOk;
}

int RegisterVp6Decoders() {
  for (std::size_t i = 0; i < std::size(kFourccs); ++i) {
    const int rc = DecoderRegister(Create, Vp6OutputFormats, kFourccs[i], kDecoderInterfaceVersion);
    // Only the codes registered before the failing one are undone: a failure at i = 2 removes 1,
    // then 0.
    if (rc != kDecoderOk) {
      while (i-- > 0) DecoderUnregister(kFourccs[i], kDecoderInterfaceVersion);
      return rc;
    }
  }
  // Done last, so a failed registration leaves no globals to release; UnregisterVp6Decoders goes
  // through the steps in reverse.
  InitDecoderGlobals();
  return kDecoderOk;
}

void UnregisterVp6Decoders() {
  ReleaseDecoderGlobals();
  for (std::size_t i = std::size(kFourccs); i-- > 0;) DecoderUnregister(kFourccs[i], kDecoderInterfaceVersion);
}

}  // namespace vp6
