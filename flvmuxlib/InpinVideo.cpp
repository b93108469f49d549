/*
 * Decides which video formats the multiplexer takes and records what a connection fixes: the FLV
 * codec id and, for ids 4 and 5, the padding byte. One codec table feeds both the offered types
 * and the FOURCC lookup, and one format check serves both QueryAccept and ReceiveConnection. Once
 * connected, samples, end of stream and flushes go straight to the output pin.
 */
#include "flvmuxlib/InpinVideo.h"

#include <cstring>

#include "flvmuxlib/Filter.h"
#include "media/framework/MediaTypeFunctions.h"
#include "media/framework/Subtypes.h"

namespace RyxFlvMux {

using ryxcommon::DS::FilterLock;
using ryxcommon::DS::FourccSubtype;
using ryxcommon::DS::MediaType;

namespace {

struct CodecEntry {
  char fourcc[5];
  BYTE codecId;
};

// In the order the pin offers them.
constexpr CodecEntry kCodecs[InpinVideo::kPreferredMediaTypeCount] = {
    {"FLV1", 2}, {"FLV2", 2}, {"FLV3", 3}, {"FLV4", 4}, {"FLV5", 5},
    {"VP60", 4}, {"VP61", 4}, {"VP62", 4}, {"FLV7", 7},
};

bool NeedsPictureSize(BYTE codecId) { return codecId == 4 || codecId == 5; }

// The format rules shared by ReceiveConnection and QueryAccept.
bool FormatFits(const AM_MEDIA_TYPE& type, DWORD compression, bool needsSize) {
  if (type.formattype != FORMAT_VideoInfo || !type.pbFormat || type.cbFormat < sizeof(VIDEOINFOHEADER)) return false;
  const auto* format = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
  const BITMAPINFOHEADER& header = format->bmiHeader;
  if (header.biSize < sizeof(BITMAPINFOHEADER)) return false;
  // Bytes in use: the 48 before bmiHeader plus biSize, so a plain 40-byte header gives 88. The
  // comparison with biSize below catches a sum that wrapped around, and the upper limit leaves
  // room for a biSize of up to 1080.
  const ULONG used = header.biSize + offsetof(VIDEOINFOHEADER, bmiHeader);
  if (used < header.biSize || type.cbFormat < used || used > InpinVideo::kMaxFormatSize) return false;
  if (header.biCompression != compression) return false;
  // A negative height, which marks a top-down picture, is refused here just like zero.
  return !needsSize || (header.biWidth > 0 && header.biHeight > 0);
}

// Rounds up to a multiple of 16 and returns the difference. For a positive size that is 0 to 15,
// so it fits in 4 bits: 1080 rounds to 1088 and gives 8, 1920 gives 0.
BYTE PaddingTo16(LONG size) { return BYTE(((size + 15) / 16) * 16 - size); }

std::vector<MediaType> PreferredTypes() {
  std::vector<MediaType> types;
  for (const CodecEntry& entry : kCodecs) {
    MediaType type;
    type.majortype = MEDIATYPE_Video;
    type.subtype = FourccSubtype(entry.fourcc);
    type.bFixedSizeSamples = FALSE;
    type.bTemporalCompression = TRUE;
    type.lSampleSize = 0;
    // Offered without a format block; ReceiveConnection still demands a VIDEOINFOHEADER, so the
    // connector has to supply one.
    type.formattype = FORMAT_None;
    types.push_back(type);
  }
  return types;
}

}  // namespace

InpinVideo::InpinVideo(Filter* filter) : Inpin(filter, u"video") {
  SetName(u"FLVx");
  m_mediaTypes = PreferredTypes();
}

BYTE InpinVideo::CodecIdOf(DWORD fourcc) {
  for (const CodecEntry& entry : kCodecs)
    if (FourccSubtype(entry.fourcc).Data1 == fourcc) return entry.codecId;
  return 0;
}

// Points into the pin's own media type, so the result must not be kept past a disconnect.
const VIDEOINFOHEADER* InpinVideo::Format() const {
  return IsConnected() ? reinterpret_cast<const VIDEOINFOHEADER*>(m_mediaType.pbFormat) : nullptr;
}

HRESULT InpinVideo::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
  if (!connector || !type) return E_POINTER;
  FilterLock lock(m_owner);
  if (IsConnected()) return VFW_E_ALREADY_CONNECTED;
  if (!Stopped()) return VFW_E_NOT_STOPPED;
  if (type->majortype != MEDIATYPE_Video || !ryxcommon::DS::IsFourccSubtype(type->subtype))
    return VFW_E_TYPE_NOT_ACCEPTED;
  const DWORD fourcc = type->subtype.Data1;
  const BYTE codecId = CodecIdOf(fourcc);
  if (codecId == 0 || !FormatFits(*type, fourcc, NeedsPictureSize(codecId))) return VFW_E_TYPE_NOT_ACCEPTED;

  const auto* format = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat);
  MediaType connection;
  connection.majortype = MEDIATYPE_Video;
  connection.subtype = type->subtype;
  connection.bFixedSizeSamples = FALSE;
  connection.bTemporalCompression = TRUE;
  connection.lSampleSize = 0;
  connection.formattype = FORMAT_VideoInfo;
  // The block has the full fixed size and is zeroed first, so bytes past the copied header read as
  // zero. FormatFits has already bounded the copy to this size.
  BYTE* block = ryxcommon::DS::AllocFormatBuffer(&connection, kMaxFormatSize, true);
  if (!block) return E_OUTOFMEMORY;
  std::memset(block, 0, kMaxFormatSize);
  std::memcpy(block, type->pbFormat, format->bmiHeader.biSize + offsetof(VIDEOINFOHEADER, bmiHeader));

  m_codecId = codecId;
  m_adjustment = 0;
  // For 1920x1080 the width pads by 0 and the height by 8, giving 0x08.
  if (NeedsPictureSize(codecId))
    m_adjustment = BYTE(PaddingTo16(format->bmiHeader.biWidth) << 4 | PaddingTo16(format->bmiHeader.biHeight));
  CompleteConnection(connector, connection);
  // A FOURCC keeps its first character in the lowest byte, so FLV1 comes out in reading order.
  const char16_t name[5] = {char16_t(fourcc & 0xFF), char16_t((fourcc >> 8) & 0xFF), char16_t((fourcc >> 16) & 0xFF),
                            char16_t(fourcc >> 24), 0};
  SetName(name);
  return S_OK;
}

void InpinVideo::ForgetConnection() {
  m_codecId = 0;
  m_adjustment = 0;
  SetName(u"FLVx");
}

HRESULT InpinVideo::QueryAccept(const AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  if (type->majortype != MEDIATYPE_Video) return S_FALSE;
  DWORD compression = 0;
  BYTE codecId = 0;
  if (type->subtype != GUID_NULL && type->subtype != MEDIASUBTYPE_None) {
    if (!ryxcommon::DS::IsFourccSubtype(type->subtype)) return S_FALSE;
    compression = type->subtype.Data1;
    codecId = CodecIdOf(compression);
    // H.264 connects only through ReceiveConnection.
    if (codecId == 0 || codecId == 7) return S_FALSE;
  }
  // A type without a format is accepted on its subtype alone; compression and size are checked
  // only when a format comes with it.
  if (type->formattype == GUID_NULL || type->formattype == FORMAT_None) return S_OK;
  return FormatFits(*type, compression, NeedsPictureSize(codecId)) ? S_OK : S_FALSE;
}

HRESULT InpinVideo::Receive(IMediaSample* sample) { return m_owner->Output().EnqVideo(sample); }
HRESULT InpinVideo::EndOfStream() { return m_owner->Output().VideoEndOfStream(); }
HRESULT InpinVideo::BeginFlush() { return m_owner->Output().VideoBeginFlush(); }
HRESULT InpinVideo::EndFlush() { return m_owner->Output().VideoEndFlush(); }

}  // namespace RyxFlvMux
