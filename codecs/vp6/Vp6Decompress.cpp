/*
 * Answers the Video for Windows decompress messages by driving one colour decoder and, when alpha
 * is enabled, a second one for the alpha plane. DecompressBegin checks the formats and starts the
 * decoders, Decompress splits the input, describes the caller's memory as a picture and decodes
 * into it, and DecompressEnd releases everything. The wrapper carries the handles, the cached
 * destination picture and the settings between the calls. PreviewFrame takes the same path without
 * input data, starting the decoders itself if none are running.
 */
#include "codecs/vp6/Vp6Decompress.h"

#include <cstdlib>
#include <cstring>

#include "codecs/vp6/Vp6Decoder.h"
#include "media/filters/ColorFormatCode.h"

namespace vp6 {
namespace {

constexpr std::uint32_t kYv12 = MakeFourCC('Y', 'V', '1', '2');
constexpr DWORD kNoOutputFlags = 0x1FFFFFFF;  // flags above: hurry-up and pre-roll
constexpr int kAlphaPrefix = 3;

// Copied byte for byte from the caller's request, so the order and types of the fields are part of
// the message format.
struct PreviewRequest {
  std::int32_t stream;
  void* data;
};

int Height(const BITMAPINFOHEADER& h) { return std::abs(h.biHeight); }

// The post-processing settings of the wrapper on its running decoders.
void ApplyPostprocessing(Vp6DecoderWrapper& w) {
  // A positive share selects the automatic level through control 1; otherwise control 0 sets the
  // fixed level.
  for (DecoderHandle* h : {w.colour, w.alphaDecoder}) {
    if (h == nullptr) continue;
    if (w.processorShare > 0)
      DecoderControl(h, 1, w.processorShare);
    else
      DecoderControl(h, 0, w.postProcessingLevel);
  }
}

void GivePendingControl(Vp6DecoderWrapper& w, DecoderHandle* h) {
  // The control is not cleared once given, so decoders started later receive it too.
  if (w.pendingControlId < 0 || h == nullptr) return;
  const bool pointerControl = w.pendingControlId == kControlEncoderState || w.pendingControlId == 7;
  // The decoder casts the value of such a control to a pointer, so a plain number must not get
  // through.
  if (pointerControl && !w.pendingIsPointer) return;
  DecoderControl(h, w.pendingControlId, w.pendingControlValue);
}

int StartDecoder(Vp6DecoderWrapper& w, DecoderHandle** handle, const BITMAPINFOHEADER& source, const void* data) {
  if (DecoderCreate(handle, source.biCompression, kDecoderInterfaceVersion) != kDecoderOk) return -1;
  const StreamDescription description{source.biCompression, source.biWidth, Height(source), source.biBitCount};
  if (DecoderInit(*handle, data, &description) != kDecoderOk) return -1;
  // Has to follow DecoderInit, because the decoder's Init clears the encoder contexts that control
  // 4 hands over. On a failure above, the handle is left for the caller to release with
  // EndDecoders.
  GivePendingControl(w, *handle);
  return 0;
}

void DestroyPicture(PictureRecord*& picture) {
  if (picture) PictureDestroy(picture);
  picture = nullptr;
}

// Handles and pictures are set to null as they go, so Running() turns false and a second call
// finds nothing left to destroy.
void EndDecoders(Vp6DecoderWrapper& w) {
  for (DecoderHandle** h : {&w.colour, &w.alphaDecoder}) {
    if (*h) DecoderDestroy(*h);
    *h = nullptr;
  }
  DestroyPicture(w.destination);
  // The alpha picture points into alphaPlane, so it goes before the plane's memory.
  DestroyPicture(w.alphaPicture);
  w.alphaPlane.clear();
  w.alphaPlane.shrink_to_fit();
  w.lastFormat = 0;
}

// The bytes 00 02 58 give 2 * 256 + 88 = 600.
std::uint32_t BigEndian24(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
}

// Decodes the alpha frame and writes its plane into byte 3 of every RGB32 pixel.
int MergeAlpha(Vp6DecoderWrapper& w, const std::uint8_t* data, std::uint32_t size, std::uint8_t* first, int stride,
               int width, int height) {
  if (DecoderSetInput(w.alphaDecoder, data, size) != kDecoderOk) return -1;
  if (DecoderDecode(w.alphaDecoder, w.alphaPicture, 0) != kDecoderOk) return -1;
  // The two pictures may differ in size; pixels outside the common area keep the byte they have.
  const int rows = std::min(height, w.alphaHeight), columns = std::min(width, w.alphaWidth);
  for (int r = 0; r < rows; ++r) {
    const std::uint8_t* alpha = w.alphaPlane.data() + static_cast<std::size_t>(r) * w.alphaWidth;
    // first is the top row as displayed and stride may be negative, so the top-down alpha rows
    // also fit a bottom-up picture.
    std::uint8_t* pixel = first + static_cast<std::ptrdiff_t>(r) * stride;
    for (int c = 0; c < columns; ++c) pixel[4 * c + 3] = alpha[c];
  }
  return 0;
}

}  // namespace

// Returns 0 for a layout it does not know. A code other than 0 is no promise that the decoder can
// produce it: YVU9 is recognised here but is not among the VP6 decoder's formats, so callers still
// have to ask the decoder.
std::uint32_t DestinationFormatCode(const BITMAPINFOHEADER& h) {
  if (h.biCompression == BI_RGB) {
    switch (h.biBitCount) {
      case 16: return ryxds::kColorRGB555;
      case 24: return ryxds::kColorRGB24;
      case 32: return ryxds::kColorRGB32;
      default: return 0;
    }
  }
  if (h.biCompression == BI_BITFIELDS) {
    if (h.biBitCount != 16) return 0;
    // The three masks follow the 40-byte header.
    DWORD masks[3];
    // The caller's structure must really extend 12 bytes past the header when it says BI_BITFIELDS
    // with 16 bits.
    std::memcpy(masks, reinterpret_cast<const std::uint8_t*>(&h) + sizeof(BITMAPINFOHEADER), sizeof(masks));
    // The two layouts differ in green: five bits in 555, six in 565.
    if (masks[0] == 0x7C00 && masks[1] == 0x3E0 && masks[2] == 0x1F) return ryxds::kColorRGB555;
    if (masks[0] == 0xF800 && masks[1] == 0x7E0 && masks[2] == 0x1F) return ryxds::kColorRGB565;
    return 0;
  }
  for (std::uint32_t code : {MakeFourCC('I', '4', '2', '0'), MakeFourCC('U', 'Y', 'V', 'Y'), kYv12,
                             MakeFourCC('Y', 'U', 'Y', '2'), MakeFourCC('Y', 'V', 'U', '9')})
    if (h.biCompression == code) return code;
  return 0;
}

ICDECOMPRESSEX WholePictureRecord(DWORD flags, BITMAPINFOHEADER* source, void* sourceData,
                                  BITMAPINFOHEADER* destination, void* destinationData) {
  ICDECOMPRESSEX ex{};
  ex.dwFlags = flags;
  ex.lpbiSrc = source;
  ex.lpSrc = sourceData;
  ex.lpbiDst = destination;
  ex.lpDst = destinationData;
  if (source != nullptr) {
    // Source and destination rectangles both cover the whole picture from 0,0. The height is made
    // positive because the sign of biHeight only tells the row order.
    ex.dxSrc = ex.dxDst = source->biWidth;
    ex.dySrc = ex.dyDst = Height(*source);
  }
  return ex;
}

LRESULT DecompressGetFormat(const Vp6CodecInstance* instance, const BITMAPINFOHEADER* source,
                            BITMAPINFOHEADER* destination) {
  if (instance == nullptr) return ICERR_ERROR;
  if (source == nullptr || DecoderIsRegistered(source->biCompression) != kDecoderOk) return ICERR_BADFORMAT;
  // A null destination asks for the size of the format: the header plus 4 bytes for each palette
  // colour.
  if (destination == nullptr) return static_cast<LRESULT>(sizeof(BITMAPINFOHEADER) + 4 * source->biClrUsed);
  *destination = *source;
  destination->biSize = sizeof(BITMAPINFOHEADER);
  destination->biPlanes = 1;
  destination->biCompression = BI_RGB;
  // Alpha needs a fourth byte in each pixel, so RGB32 is proposed then and RGB24 otherwise.
  const int bytes = instance->alphaEnabled ? 4 : 3;
  destination->biBitCount = static_cast<WORD>(8 * bytes);
  destination->biSizeImage = static_cast<DWORD>(source->biWidth) * static_cast<DWORD>(Height(*source)) * bytes;
  return ICERR_OK;
}

LRESULT DecompressQuery(const Vp6CodecInstance*, const ICDECOMPRESSEX* ex) {
  if (ex == nullptr || ex->lpbiSrc == nullptr || DecoderIsRegistered(ex->lpbiSrc->biCompression) != kDecoderOk)
    return ICERR_BADFORMAT;
  // A null destination asks only whether the source can be decoded.
  if (ex->lpbiDst == nullptr) return ICERR_OK;
  const BITMAPINFOHEADER& s = *ex->lpbiSrc;
  const BITMAPINFOHEADER& d = *ex->lpbiDst;
  // Neither cropping of the source nor scaling is accepted: the source rectangle must be the whole
  // picture, and the destination must match it in width and height, whatever its row order.
  if (ex->xSrc != 0 || ex->ySrc != 0 || ex->dxSrc != s.biWidth || ex->dySrc != Height(s)) return ICERR_BADPARAM;
  if (d.biWidth != s.biWidth || Height(d) != Height(s)) return ICERR_BADPARAM;
  const StreamDescription description{s.biCompression, s.biWidth, Height(s), s.biBitCount};
  const std::uint32_t code = DestinationFormatCode(d);
  if (code == 0 || DecoderSupportsFormat(&description, code, kDecoderInterfaceVersion) != kDecoderOk)
    return ICERR_BADPARAM;
  return ICERR_OK;
}

LRESULT DecompressBegin(Vp6CodecInstance* instance, const ICDECOMPRESSEX* ex) {
  if (instance == nullptr || !instance->decoder) return ICERR_ERROR;
  // Checked before EndDecoders, so a refused format leaves running decoders untouched.
  const LRESULT query = DecompressQuery(instance, ex);
  if (query != ICERR_OK) return query;
  Vp6DecoderWrapper& w = *instance->decoder;
  EndDecoders(w);
  const BITMAPINFOHEADER& source = *ex->lpbiSrc;
  w.alpha = instance->alphaEnabled != 0;
  bool ok = StartDecoder(w, &w.colour, source, ex->lpSrc) == 0;
  if (ok && w.alpha) {
    // Gets no data, because the source buffer does not begin with the alpha frame.
    ok = StartDecoder(w, &w.alphaDecoder, source, nullptr) == 0;
    w.alphaWidth = source.biWidth;
    w.alphaHeight = Height(source);
    // Room for both chroma planes of odd sizes too, as the YV12 converter lays them out.
    const std::size_t chroma = static_cast<std::size_t>((w.alphaWidth + 1) / 2) * ((w.alphaHeight + 1) / 2);
    // For 175 x 143 this is 25025 + 2 * 88 * 72 = 37697 bytes. The picture created below keeps
    // working on this memory, so the vector must not be resized while that picture exists.
    w.alphaPlane.assign(static_cast<std::size_t>(w.alphaWidth) * w.alphaHeight + 2 * chroma, 0);
    ok = ok && DecoderSetOutputFormat(w.alphaDecoder, static_cast<std::int32_t>(kYv12)) == kDecoderOk &&
         PictureCreate(&w.alphaPicture, w.alphaPlane.data(), w.alphaWidth, w.alphaHeight, w.alphaWidth,
                       kDecoderInterfaceVersion) == kDecoderOk;
  }
  // A half-started pair is of no use, so one failure ends both decoders.
  if (!ok) {
    EndDecoders(w);
    return ICERR_ERROR;
  }
  ApplyPostprocessing(w);
  for (DecoderHandle* h : {w.colour, w.alphaDecoder})
    if (h) DecoderControl(h, 9, w.option9);
  return ICERR_OK;
}

LRESULT Decompress(Vp6CodecInstance* instance, const ICDECOMPRESSEX* ex, int stream) {
  if (instance == nullptr || !instance->decoder || !instance->decoder->Running() || ex == nullptr ||
      ex->lpbiSrc == nullptr)
    return ICERR_ERROR;
  Vp6DecoderWrapper& w = *instance->decoder;
  const auto* data = static_cast<const std::uint8_t*>(ex->lpSrc);
  // Null data gives size 0, which makes the decoder draw its present picture, or the encoder's,
  // without decoding.
  std::uint32_t size = data ? ex->lpbiSrc->biSizeImage : 0;
  const std::uint8_t* alphaData = nullptr;
  std::uint32_t alphaSize = 0;
  if (w.alpha && data != nullptr) {
    // The colour frame's size comes from outside: it must fit in what was given.
    if (size < kAlphaPrefix) return ICERR_ERROR;
    // The buffer holds a 3-byte colour size, the colour frame and then the alpha frame. With 1000
    // bytes and a colour size of 600, alpha starts at byte 603 and has 397 bytes. The size is
    // compared with size - kAlphaPrefix, since adding the prefix to an outside value is not needed
    // and the subtraction cannot wrap after the check above.
    const std::uint32_t colour = BigEndian24(data);
    if (colour > size - kAlphaPrefix) return ICERR_ERROR;
    alphaData = data + kAlphaPrefix + colour;
    alphaSize = size - kAlphaPrefix - colour;
    data += kAlphaPrefix;
    size = colour;
  }
  if (DecoderSetInput(w.colour, data, size) != kDecoderOk) return ICERR_ERROR;
  // The frame is still decoded, because later frames may predict from it; only the output is left
  // out.
  if (ex->dwFlags > kNoOutputFlags) return DecoderDecode(w.colour, nullptr, stream);
  if (ex->lpbiDst == nullptr || ex->lpDst == nullptr) return ICERR_ERROR;
  const BITMAPINFOHEADER& d = *ex->lpbiDst;
  if (d.biWidth <= 0 || d.biHeight == 0) return ICERR_BADPARAM;
  const std::uint32_t code = DestinationFormatCode(d);
  if (DecoderSetOutputFormat(w.colour, static_cast<std::int32_t>(code)) != kDecoderOk) return ICERR_ERROR;
  const int family = ryxds::ColorFormatFamily(code);
  if (family < 0) return ICERR_ERROR;
  // The family serves as the bytes per pixel of the first plane, with 1 for planar formats.
  int rowBytes = d.biWidth * family;
  // RGB rows in a DIB are padded to 4 bytes: 175 pixels take 525 bytes, rounded up to 528.
  if (code == ryxds::kColorRGB24) rowBytes = (rowBytes + 3) & ~3;
  const int height = Height(d);
  // YUV pictures run top-down unless the height is negative; RGB the other way round.
  const bool bottomUp = (family == 1 || code == MakeFourCC('Y', 'U', 'Y', '2') || code == MakeFourCC('U', 'Y', 'V', 'Y'))
                            ? d.biHeight < 0
                            : d.biHeight > 0;
  auto* memory = static_cast<std::uint8_t*>(ex->lpDst);
  // In a bottom-up picture the top row lies last in memory. For 176 x 144 in RGB24 it starts at
  // 143 * 528 = 75504, and the stride of -528 leads down the picture.
  std::uint8_t* first = bottomUp ? memory + static_cast<std::ptrdiff_t>(height - 1) * rowBytes : memory;
  const int stride = bottomUp ? -rowBytes : rowBytes;
  // With an unchanged format only the address is replaced. Width, height and stride stay those of
  // the picture's creation, so they are expected to hold until the next DecompressBegin, which
  // drops the picture.
  if (w.destination != nullptr && w.lastFormat == code) {
    PictureSetData(w.destination, first);
  } else {
    DestroyPicture(w.destination);
    if (PictureCreate(&w.destination, first, d.biWidth, height, stride, kDecoderInterfaceVersion) != kDecoderOk)
      return ICERR_ERROR;
    w.lastFormat = code;
  }
  // Set for each frame, as the cached picture would otherwise keep the rectangle of the call
  // before.
  PictureSetCrop(w.destination, ex->xDst, ex->yDst, ex->dxDst, ex->dyDst);
  const int rc = DecoderDecode(w.colour, w.destination, stream);
  if (rc != kDecoderOk) return ICERR_ERROR;
  // Comes after the colour conversion, which fills the same pixels. Only RGB32 has a byte for
  // alpha, so for other formats the alpha frame is not decoded.
  if (w.alpha && code == ryxds::kColorRGB32 && alphaData != nullptr &&
      MergeAlpha(w, alphaData, alphaSize, first, stride, d.biWidth, height) != 0)
    return ICERR_ERROR;
  return ICERR_OK;
}

LRESULT DecompressEnd(Vp6CodecInstance* instance) {
  if (instance == nullptr || !instance->decoder) return ICERR_ERROR;
  EndDecoders(*instance->decoder);
  return ICERR_OK;
}

// Stores the level for decoders started later and gives it at once to those already running.
void SetFixedPostprocLevel(Vp6DecoderWrapper& w, int level) {
  w.postProcessingLevel = level;
  for (DecoderHandle* h : {w.colour, w.alphaDecoder})
    if (h) DecoderControl(h, 0, level);
}

void SetPendingControl(Vp6DecoderWrapper& w, int id, std::intptr_t value, bool pointer) {
  w.pendingControlId = id;
  w.pendingControlValue = value;
  w.pendingIsPointer = pointer;
  // A running colour decoder gets the control now; otherwise StartDecoder passes it on.
  GivePendingControl(w, w.colour);
}

LRESULT PreviewFrame(Vp6CodecInstance* instance, BITMAPINFOHEADER* destination, const void* request) {
  if (instance == nullptr || !instance->decoder || request == nullptr) return ICERR_ERROR;
  PreviewRequest r;
  // Copied because the request is an untyped pointer whose alignment is not known.
  std::memcpy(&r, request, sizeof(r));
  BITMAPINFOHEADER source{};
  source.biWidth = instance->sourceWidth;
  source.biHeight = instance->sourceHeight;
  source.biPlanes = 1;
  source.biBitCount = 24;
  source.biCompression = instance->fourcc;
  // The source data is null: the picture is meant to come from the encoder contexts given by
  // control 4.
  ICDECOMPRESSEX ex = WholePictureRecord(0, &source, nullptr, destination, r.data);
  Vp6DecoderWrapper& w = *instance->decoder;
  // Saved here because the preview changes both settings and must put them back, also when
  // Decompress fails.
  const int share = w.processorShare, level = w.postProcessingLevel;
  if (!w.Running()) {
    const LRESULT begun = DecompressBegin(instance, &ex);
    if (begun != ICERR_OK) {
      EndDecoders(w);
      return begun;
    }
    instance->previewDecoderStarted = 1;
  }
  // The preview shows the reconstruction at level 0, and the share is cleared so that the fixed
  // level applies.
  w.processorShare = 0;
  SetFixedPostprocLevel(w, 0);
  const LRESULT result = Decompress(instance, &ex, r.stream);
  w.processorShare = share;
  SetFixedPostprocLevel(w, level);
  // Restoring the level sends control 0, so the automatic control is sent again after it to be the
  // last one in force.
  if (share > 0) ApplyPostprocessing(w);
  return result;
}

}  // namespace vp6
