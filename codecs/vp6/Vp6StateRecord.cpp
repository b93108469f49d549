/*
 * Carries settings between a caller's flat byte record and a codec instance. On a set, the leading
 * words pick one of three handlers: a single control, a full binary block or a text of numbers.
 * The binary and text handlers store the result in the colour settings, hand it to the running
 * contexts if there are any, and derive the alpha settings from it. Parsing and range checks come
 * before any setting is stored. A get writes only the colour settings, in binary form.
 */
#include "codecs/vp6/Vp6StateRecord.h"

#include <cstring>

#include "codecs/vp6/FrameFlow.h"
#include "codecs/vp6/Vp6Decompress.h"

namespace vp6 {

namespace {

// Copies the bytes because a caller's record need not be aligned for a 32-bit read; the value is
// taken in the machine's byte order. The caller must have checked that offset + 4 bytes exist.
std::int32_t Word(const std::uint8_t* record, int offset) {
  std::int32_t v;
  std::memcpy(&v, record + offset, 4);
  return v;
}

// The alpha block follows the colour block, keeping its own first-pass path.
void RefreshAlphaBlock(Vp6CodecInstance& instance, const BinaryRecord& record) {
  // The whole-block copy has to come first, since it would overwrite the alpha values stored after
  // it. Rates and qualities are replaced only for the streams in use; later entries keep the
  // colour values.
  Vp6SettingsBlock& alpha = instance.alphaSettings;
  CopyIntoAlphaBlock(instance.settings, alpha);
  for (int s = 0; s < alpha.streamCount; ++s) {
    alpha.targetBitRate[s] = record.alphaTargetBitRate[s];
    alpha.quality[s] = record.alphaQuality[s];
  }
  alpha.allowDF = record.alphaAllowDF;
  alpha.noiseSensitivity = record.alphaNoiseSensitivity;
  alpha.sharpness = record.alphaSharpness;
  alpha.bestAllowedQ = record.alphaBestAllowedQ;
  alpha.allowSpatialResampling = record.alphaAllowSpatialResampling;
}

LRESULT SetControl(Vp6CodecInstance& instance, const std::uint8_t* record, LPARAM size) {
  // The value is the word at bytes 12 to 15, so a shorter record cannot be read.
  if (size < kControlRecordSize) return 0;
  const int id = Word(record, 8), value = Word(record, 12);
  if (instance.contexts) {
    ApplyControl(*instance.contexts, id, value);
    if (id == kLegacyStatisticsControl && (value == 1 || value == 2))
      OpenLegacyStatistics(*instance.contexts, instance.statisticsFolder);
  } else {
    SetPendingControl(*instance.decoder, id, value, false);
  }
  return kControlRecordSize;
}

LRESULT SetBinary(Vp6CodecInstance& instance, const std::uint8_t* record, LPARAM size) {
  BinaryRecord parsed;
  if (!ReadBinaryRecord(record, static_cast<std::size_t>(size), instance.settings, parsed)) return 0;
  // Running contexts cannot be rebuilt for an empty picture.
  if (instance.contexts && (parsed.block.AlignedWidth() == 0 || parsed.block.AlignedHeight() == 0)) return 0;
  // A picture the buffers cannot be made for is refused before anything changes.
  InputPicture resized;
  auto buffers = std::make_unique<ConversionBuffers>();
  if (!buffers->Size(parsed.width, parsed.height, resized)) return 0;
  // The instance changes from here on. The new settings must be stored before the contexts are
  // configured and the alpha block refreshed, as both read them from the instance.
  instance.conversion = std::move(buffers);
  instance.input = resized;
  instance.settings = parsed.block;
  if (instance.contexts && ConfigureContexts(*instance.contexts, instance.settings) != kCodecOk) return 0;
  if (instance.alphaEnabled) {
    RefreshAlphaBlock(instance, parsed);
    if (instance.alphaContexts && ConfigureContexts(*instance.alphaContexts, instance.alphaSettings) != kCodecOk)
      return 0;
  }
  // The full record size is reported even for a shorter accepted record, such as one of 1,768
  // bytes (8 of header and 1,760 of body).
  return kStateRecordSize;
}

LRESULT SetText(Vp6CodecInstance& instance, const std::uint8_t* record, LPARAM size) {
  TextRecord text;
  std::size_t length = 0;
  if (!ReadTextRecord(reinterpret_cast<const char*>(record), static_cast<std::size_t>(size), instance.fourcc, text,
                      length))
    return 0;
  ApplyTextNumbers(text, instance.settings);
  if (instance.contexts) {
    ConfigureContexts(*instance.contexts, instance.settings);
    if (instance.alphaEnabled) {
      Vp6SettingsBlock& alpha = instance.alphaSettings;
      CopyIntoAlphaBlock(instance.settings, alpha);
      if (text.hasAlpha) {
        ApplyTextAlpha(text, alpha);
        // Set again after the alpha numbers, so this path ends equal to the colour block's.
        std::memcpy(alpha.thirdPath, instance.settings.thirdPath, kPathBytes);
      }
      if (instance.alphaContexts) ConfigureContexts(*instance.alphaContexts, alpha);
    }
  }
  return static_cast<LRESULT>(length);
}

}  // namespace

LRESULT GetState(Vp6CodecInstance* instance, std::uint8_t* record, LPARAM size) {
  if (instance == nullptr) return ICERR_ERROR;
  // Tested before the size, so a caller asking how much to allocate may pass any size.
  if (record == nullptr) return kStateAllocationSize;
  if (size < kStateRecordSize) return ICERR_BADSIZE;
  instance->stateFormat = 1;
  WriteStateRecord(instance->settings, instance->fourcc, record);
  return ICERR_OK;
}

LRESULT SetState(Vp6CodecInstance* instance, const std::uint8_t* record, LPARAM size) {
  if (instance == nullptr) return ICERR_ERROR;
  if (record == nullptr || size < kStateHeaderSize) return 0;
  // A text record begins with the FourCC as decimal digits, so its first four bytes differ from
  // the binary word: VP62 is written 842420310, and the characters 8424 do not spell VP62.
  if (static_cast<std::uint32_t>(Word(record, 0)) == instance->fourcc) {
    const int format = Word(record, 4);
    if (format == 0 || format == 1) instance->stateFormat = format;
    if (format == 0) return SetControl(*instance, record, size);
    if (format == 1) return SetBinary(*instance, record, size);
    return 0;
  }
  return SetText(*instance, record, size);
}

}  // namespace vp6
