/*
 * Drives a kestavc encoder instance: settings gather in m_settings, Open checks them and creates
 * the instance with its output stream, and EncodeFrame submits pictures. Coded data comes back
 * through OnEncodedChunk, which passes it to the chunk handler and puts a decoder configuration
 * ahead of the first chunk. Reconstructed pictures come back through a ring of slots whose
 * addresses the library receives. AllocatePictureSlots has to follow Open when an instance was
 * already open, because Open then calls Close, which drops the buffers.
 */
#include "CH264Encoder.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "media/encoders/AvcDecoderConfiguration.h"
#include "media/encoders/CallbackBufstream.h"
#include "media/encoders/KestavcConverters.h"
#include "media/encoders/KestavcResolver.h"
#include "platform/vendor/Bufstream.h"

namespace ryxds {

using namespace kestavc;

namespace {

constexpr char kOutputName[] = "C:\\lvqoutput.264";
constexpr int kParameterSetRoom = 1024;
constexpr int kPresetBaseline = 0;
constexpr int kPresetMain = 2;
// Used just for the input stride in EncodeFrame. AllocatePictureSlots knows its packed format as
// YUY2 and refuses this code.
constexpr FOURCC kYUYV = MakeFourCC('Y', 'U', 'Y', 'V');

// The frame area above which a machine of this many processors searches motion in whole pixels
// (when the mode word asks for the cap).
std::int64_t PrecisionAreaLimit(int processors) {
  if (processors <= 2) return 307200;
  if (processors <= 4) return 442368;
  return 786432;
}

}  // namespace

CH264Encoder::CH264Encoder(std::int32_t streamNumber, const H264ChunkHandler& chunkHandler)
    : CH264Encoder(streamNumber, chunkHandler, KestavcWithConverters()) {}

CH264Encoder::CH264Encoder(std::int32_t streamNumber, const H264ChunkHandler& chunkHandler,
                           const EntryPoints& library, int processorCount)
    : m_streamNumber(streamNumber),
      m_chunkHandler(chunkHandler.Clone()),
      m_library(library),
      m_processorCount(processorCount) {
  Reset();
}

CH264Encoder::~CH264Encoder() {
  Close();
}

void CH264Encoder::Reset() {
  for (PictureSlot& slot : m_slots) slot = PictureSlot{};
  m_pictureSize = 0;
  WriteDouble(m_settings, kFrameRate, 15.0);
  WriteInt32(m_settings, kLevel, 31);
  m_profileIndex = 0;
  WriteInt32(m_settings, kWidth, 320);
  WriteInt32(m_settings, kHeight, 240);
  WriteInt32(m_settings, kBitRate, 0);
  WriteInt32(m_settings, kBitRateCopy, 0);
  m_library.LoadPreset(m_settings, kPresetBaseline, 0);
  // Both fields are cleared after the preset is loaded, so no value from the preset survives in
  // them; SetProfile keeps the same order.
  WriteInt32(m_settings, kPresetField2212, 0);
  WriteInt32(m_settings, kPresetField72, 0);
  ValidateSettings();
}

// Index 0 loads preset 0 and index 1 loads preset 2; another index fails before anything changes.
// The index is remembered because BuildDecoderConfiguration derives the profile byte from it.
HRESULT CH264Encoder::SetProfile(std::int32_t profileIndex) {
  if (profileIndex != 0 && profileIndex != 1) return E_FAIL;
  m_library.LoadPreset(m_settings, profileIndex == 0 ? kPresetBaseline : kPresetMain, 0);
  m_profileIndex = profileIndex;
  WriteInt32(m_settings, kPresetField2212, 0);
  WriteInt32(m_settings, kPresetField72, 0);
  return S_OK;
}

// Lets the library check the settings in place. Results 0 and 4 are accepted, and other
// adjustments it made are then kept, but a changed width or height counts as failure because the
// picture buffers are laid out from those values. On failure the saved copy is restored, so a
// refused check leaves the settings as they were.
bool CH264Encoder::ValidateSettings() {
  std::uint8_t saved[kSettingsSize];
  std::memcpy(saved, m_settings, kSettingsSize);
  const int result = m_library.CheckSettings(KestavcResolver, m_settings, 1, 0);
  if ((result == 0 || result == 4) && Width() == ReadInt32(saved, kWidth) && Height() == ReadInt32(saved, kHeight)) {
    return true;
  }
  std::memcpy(m_settings, saved, kSettingsSize);
  return false;
}

// A positive count given to the constructor overrides the system's; a failed query counts as one
// processor.
int CH264Encoder::ProcessorCount() const {
  if (m_processorCount > 0) return m_processorCount;
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

// The caller owns both results. A null instance comes with a null output, but an instance can
// still come with a null output, so callers test both.
void* CH264Encoder::CreateInstanceWithOutput(bufstream** output) {
  *output = nullptr;
  void* instance = m_library.CreateInstance(KestavcResolver, m_settings, 0, -1, 0, 0);
  if (!instance) return nullptr;
  const quenmark::functor::MemFunHandler<CH264Encoder, void(tCallbackInfo)> functor(this,
                                                                                    &CH264Encoder::OnEncodedChunk);
  // Multiplying as double keeps a large frame from overflowing 32-bit int; 320x240 gives 115200
  // bytes.
  const auto bufferSize = static_cast<std::uint32_t>(static_cast<double>(Width()) * Height() * 1.5);
  *output = CreateCallbackBufstream(kOutputName, bufferSize, nullptr, &functor, 0);
  return instance;
}

// A failure after the instance is created leaves it in the members; Close, the destructor or the
// next Open releases it.
HRESULT CH264Encoder::Open() {
  if (m_instance) Close();
  WriteInt32(m_settings, kPixelPrecision, 2);
  WriteInt32(m_settings, kOpenField2852, 0);
  WriteInt32(m_settings, kOpenField2856, 0);
  // The comparison is strict and done in 64 bits. With two processors 640x480 is exactly 307200
  // and keeps precision 2, while 1280x720, at 921600, exceeds each limit and drops to 0.
  if (ReadInt32(m_settings, kModeWord) == 1 &&
      static_cast<std::int64_t>(Width()) * Height() > PrecisionAreaLimit(ProcessorCount())) {
    WriteInt32(m_settings, kPixelPrecision, 0);
  }
  if (!ValidateSettings()) return E_FAIL;
  m_instance = CreateInstanceWithOutput(&m_output);
  if (!m_instance || !m_output) return E_FAIL;
  if (m_library.AttachBufstream(m_instance, m_output, 0, 0) != 0) return E_FAIL;
  return S_OK;
}

// An unknown fourcc fails before any slot or buffer is touched. Otherwise each slot is reset and
// pointed into its own zeroed buffer, sized from the current width and height.
HRESULT CH264Encoder::AllocatePictureSlots(FOURCC fourcc) {
  const std::int32_t w = Width();
  const std::int32_t h = Height();
  const std::size_t area = static_cast<std::size_t>(w) * h;
  std::size_t size = 0;
  switch (fourcc) {
    case MakeFourCC('I', '4', '2', '0'):
    case MakeFourCC('Y', 'V', '1', '2'):
      size = static_cast<std::size_t>(static_cast<double>(area) * 1.5);
      break;
    case MakeFourCC('U', 'Y', 'V', 'Y'):
    case MakeFourCC('Y', 'U', 'Y', '2'):
      size = 2 * area;
      break;
    case MakeFourCC('B', 'G', 'R', '3'):
      // Rows are padded to a multiple of four bytes: width 322 needs 966 bytes and takes 968.
      size = static_cast<std::size_t>((3 * w + 3) & ~3) * h;
      break;
    case MakeFourCC('B', 'G', 'R', 'A'):
      size = 4 * area;
      break;
    default:
      return E_FAIL;
  }
  for (int i = 0; i < kPictureSlots; ++i) {
    m_buffers[i].assign(size, 0);
    std::uint8_t* buffer = m_buffers[i].data();
    PictureSlot& slot = m_slots[i];
    slot = PictureSlot{};
    slot.width = w;
    slot.height = h;
    slot.fourcc = fourcc;
    if (fourcc == MakeFourCC('I', '4', '2', '0') || fourcc == MakeFourCC('Y', 'V', '1', '2')) {
      slot.plane[0] = buffer;
      slot.plane[1] = buffer + area;
      // For 320x240 the chroma planes start at 76800 and 96000, in a buffer of 115200 bytes.
      slot.plane[2] = buffer + area + static_cast<std::size_t>(w / 2) * (h / 2);
      slot.stride[0] = w;
      slot.stride[1] = slot.stride[2] = w / 2;
    } else if (fourcc == MakeFourCC('U', 'Y', 'V', 'Y') || fourcc == MakeFourCC('Y', 'U', 'Y', '2')) {
      slot.plane[0] = buffer;
      slot.stride[0] = 2 * w;
    } else {
      const std::int32_t row = fourcc == MakeFourCC('B', 'G', 'R', '3') ? (3 * w + 3) & ~3 : 4 * w;
      // The first picture row is the last one in memory, and the negative stride walks back
      // towards the start of the buffer.
      slot.plane[0] = buffer + static_cast<std::size_t>(h - 1) * row;  // bottom-up
      slot.stride[0] = -row;
    }
  }
  m_pictureSize = static_cast<std::int32_t>(size);
  m_pictureFormat = fourcc;
  return S_OK;
}

// Submits one picture and hands back at most one reconstructed picture, which may belong to an
// earlier call. On entry *previewLength is the room in preview, on return the bytes copied, or 0
// if no picture was ready, the room was too small or the slot was marked unread.
HRESULT CH264Encoder::EncodeFrame(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, FOURCC fourcc,
                                  std::uint8_t* preview, std::int32_t* previewLength) {
  if (!m_instance) return E_FAIL;
  PictureSlot& slot = m_slots[m_submitCounter % kPictureSlots];
  // Without a length there is no preview of this stream: its picture need not be written back.
  slot.flags = previewLength ? 0 : kPictureUnread;
  ExtensionRecord extension = {};
  // The library gets the address of the slot itself, so m_slots must stay in place while an
  // instance is open.
  extension[0] = reinterpret_cast<std::uintptr_t>(&slot);
  ++m_submitCounter;
  // A picture the library could not code whole (a slice without room in the output) fails; its
  // reconstructed picture still comes back in turn.
  const HRESULT coded = m_library.EncodePicture(m_instance, pixels, fourcc == kYUYV ? 2 * width : width, width,
                                                height, fourcc, 8192, extension) == 0
                            ? S_OK
                            : E_FAIL;
  PictureSlot& oldest = m_slots[m_readIndex];
  // The read index stays put until this slot is complete, so pictures are taken in ring order and
  // a late one is picked up by a later call.
  if ((oldest.flags & kPictureComplete) != kPictureComplete) {
    if (previewLength) *previewLength = 0;
    return coded;
  }
  if (preview && previewLength) {
    if (*previewLength >= m_pictureSize && !(oldest.flags & kPictureUnread)) {
      std::memcpy(preview, m_buffers[m_readIndex].data(), m_pictureSize);
      *previewLength = m_pictureSize;
    } else {
      *previewLength = 0;
    }
  }
  oldest.flags &= ~(kPictureComplete | kPictureUnread);
  m_readIndex = (m_readIndex + 1) % kPictureSlots;
  return coded;
}

// Uses a short-lived instance of its own, so the one that is encoding is not asked for its
// parameter sets. On success the caller owns *bytes and releases it with std::free; on failure the
// outputs stay null and 0.
HRESULT CH264Encoder::BuildDecoderConfiguration(std::uint8_t** bytes, std::int32_t* length) {
  if (!bytes || !length) return E_POINTER;
  *bytes = nullptr;
  *length = 0;
  if (!ValidateSettings()) return E_FAIL;
  bufstream* output = nullptr;
  void* instance = CreateInstanceWithOutput(&output);
  // Each exit after creation runs this, and it copes with either object being null. The order is
  // the one Close uses: finish the instance, finish and destroy the stream, then free the
  // instance.
  const auto release = [&] {
    if (instance) {
      m_library.FinishInstance(instance, 0);
    }
    if (output) {
      output->Finish(output, 0);
      output->Destroy(output);
    }
    if (instance) m_library.FreeInstance(instance);
  };
  if (!instance || !output || m_library.AttachBufstream(instance, output, 0, 0) != 0) {
    release();
    return E_FAIL;
  }
  AvcDecoderConfiguration record;
  record.version = 1;
  record.profile = m_profileIndex == 0 ? 66 : 77;
  record.profileCompatibility = 0;
  const std::int32_t level = ReadInt32(m_settings, kLevel);
  // Level 16 is written as 11; other levels go in as their low byte, so 31 stays 31.
  record.level = level == 16 ? 11 : static_cast<std::uint8_t>(level & 0xFF);
  record.nalLengthSizeMinusOne = 3;
  std::uint8_t sets[kParameterSetRoom];
  // Carries the room in and the length used out; the result is range-checked before the sets are
  // split.
  int setsLength = kParameterSetRoom;
  if (m_library.GetParameterSets(instance, m_settings, sets, &setsLength) != 0 || setsLength < 0 ||
      setsLength > kParameterSetRoom) {
    release();
    return E_FAIL;
  }
  SplitParameterSets(sets, setsLength, &record.sequenceSets, &record.pictureSets);
  record.Serialise();
  *bytes = static_cast<std::uint8_t*>(std::malloc(record.serialised.size()));
  if (!*bytes) {
    release();
    return E_OUTOFMEMORY;
  }
  std::memcpy(*bytes, record.serialised.data(), record.serialised.size());
  *length = static_cast<std::int32_t>(record.serialised.size());
  release();
  return S_OK;
}

// The first chunk since Close triggers the configuration. If building it fails, the chunk is still
// delivered, and no retry follows because the counter moves on.
void CH264Encoder::OnEncodedChunk(tCallbackInfo chunk) {
  if (m_chunkCounter == 0) {
    std::uint8_t* record = nullptr;
    std::int32_t length = 0;
    if (SUCCEEDED(BuildDecoderConfiguration(&record, &length)) && length > 0) {
      // Four zero bytes precede the record, so a 25-byte record is sent as 29. The vector dies
      // after the handler call, so the handler must copy what it keeps.
      std::vector<std::uint8_t> configuration(4 + static_cast<std::size_t>(length), 0);
      std::memcpy(configuration.data() + 4, record, length);
      tCallbackInfo info;
      info.data = configuration.data();
      info.byteCount = length + 4;
      info.segmentFlag = 1;
      info.userValue = 0;
      (*m_chunkHandler)(tUIDAndConfRecord{m_streamNumber, true}, info);
    }
    std::free(record);
  }
  ++m_chunkCounter;
  (*m_chunkHandler)(tUIDAndConfRecord{m_streamNumber, false}, chunk);
}

// Can be called repeatedly, since the pointers are tested and then cleared. The buffers are
// released only after the instance and stream have been finished.
void CH264Encoder::Close() {
  if (m_instance) m_library.FinishInstance(m_instance, 0);
  if (m_output) {
    m_output->Finish(m_output, 0);
    m_output->Destroy(m_output);
    m_output = nullptr;
  }
  // Swapping with an empty vector gives the memory back, which clear() alone need not do.
  for (std::vector<std::uint8_t>& buffer : m_buffers) std::vector<std::uint8_t>().swap(buffer);
  for (PictureSlot& slot : m_slots) slot.plane[0] = slot.plane[1] = slot.plane[2] = nullptr;
  if (m_instance) m_library.FreeInstance(m_instance);
  m_instance = nullptr;
  m_chunkCounter = 0;
}

void CH264Encoder::SetLevel(std::int32_t level) {
  WriteInt32(m_settings, kLevel, level);
}

void CH264Encoder::SetKeyFrameInterval(std::int32_t frames) {
  // Zero or less selects 33 frames, and values above 300 are held at 300.
  WriteInt32(m_settings, kKeyFrameInterval, frames <= 0 ? 33 : frames > 300 ? 300 : frames);
}

void CH264Encoder::SetOutputSize(std::int32_t width, std::int32_t height) {
  WriteInt32(m_settings, kWidth, width);
  WriteInt32(m_settings, kHeight, height);
}

void CH264Encoder::SetFrameRate(double framesPerSecond) {
  WriteDouble(m_settings, kFrameRate, framesPerSecond);
}

void CH264Encoder::SetBitRate(std::int32_t kilobitsPerSecond) {
  // The product has to fit 32 bits, so the rate may be at most 2147483; 800 is stored as 800000 in
  // both fields.
  WriteInt32(m_settings, kBitRate, kilobitsPerSecond * 1000);
  WriteInt32(m_settings, kBitRateCopy, kilobitsPerSecond * 1000);
}

}  // namespace ryxds
