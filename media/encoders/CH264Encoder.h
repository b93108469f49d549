#pragma once
// One H.264 library instance for one output stream: its settings record, the coded chunks (led
// once per Open by the decoder configuration) and the ring of reconstructed pictures.

#include <cstdint>
#include <memory>
#include <vector>

#include "media/encoders/tCallbackInfo.h"
#include "platform/com/HResult.h"
#include "platform/vendor/Kestavc.h"
#include "platform/win32/Vfw.h"

struct bufstream;

namespace ryxds {

struct tUIDAndConfRecord {
  std::int32_t streamNumber = 0;
  bool isConfiguration = false;
};

using H264ChunkHandler = quenmark::functor::Functor<void(tUIDAndConfRecord, const tCallbackInfo&)>;

class CH264Encoder {
 public:
  static constexpr int kPictureSlots = 10;

  // The handler is cloned. processorCount 0 asks the operating system at Open.
  CH264Encoder(std::int32_t streamNumber, const H264ChunkHandler& chunkHandler);
  CH264Encoder(std::int32_t streamNumber, const H264ChunkHandler& chunkHandler, const kestavc::EntryPoints& library,
               int processorCount = 0);
  ~CH264Encoder();
  CH264Encoder(const CH264Encoder&) = delete;
  CH264Encoder& operator=(const CH264Encoder&) = delete;

  void Reset();
  HRESULT SetProfile(std::int32_t profileIndex);
  bool ValidateSettings();
  HRESULT Open();
  HRESULT AllocatePictureSlots(FOURCC fourcc);
  // A null previewLength: this stream's pictures are not previewed, and the library need not
  // write them back.
  HRESULT EncodeFrame(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, FOURCC fourcc,
                      std::uint8_t* preview, std::int32_t* previewLength);
  // The serialised record, allocated with malloc (the caller frees it).
  HRESULT BuildDecoderConfiguration(std::uint8_t** bytes, std::int32_t* length);
  void OnEncodedChunk(tCallbackInfo chunk);
  void Close();

  // The settings the filter sets per stream.
  void SetLevel(std::int32_t level);
  void SetKeyFrameInterval(std::int32_t frames);  // <= 0 becomes 33, above 300 becomes 300
  void SetOutputSize(std::int32_t width, std::int32_t height);
  void SetFrameRate(double framesPerSecond);
  void SetBitRate(std::int32_t kilobitsPerSecond);

  std::uint8_t* Settings() { return m_settings; }
  std::int32_t Width() const { return kestavc::ReadInt32(m_settings, kestavc::kWidth); }
  std::int32_t Height() const { return kestavc::ReadInt32(m_settings, kestavc::kHeight); }
  std::int32_t PictureSize() const { return m_pictureSize; }
  FOURCC PictureFormat() const { return m_pictureFormat; }
  std::int32_t ProfileIndex() const { return m_profileIndex; }
  bool IsOpen() const { return m_instance != nullptr; }

 private:
  void* CreateInstanceWithOutput(bufstream** output);
  int ProcessorCount() const;

  const std::int32_t m_streamNumber;
  const std::unique_ptr<H264ChunkHandler> m_chunkHandler;
  const kestavc::EntryPoints& m_library;
  const int m_processorCount;
  void* m_instance = nullptr;
  bufstream* m_output = nullptr;
  kestavc::PictureSlot m_slots[kPictureSlots];
  std::vector<std::uint8_t> m_buffers[kPictureSlots];
  std::int32_t m_pictureSize = 0;
  FOURCC m_pictureFormat = 0;
  alignas(8) std::uint8_t m_settings[kestavc::kSettingsSize] = {};
  std::int32_t m_profileIndex = 0;
  std::uint64_t m_submitCounter = 0;  // 64 bits: a 32-bit count would wrap the ring within two years
  std::uint64_t m_chunkCounter = 0;
  std::int32_t m_readIndex = 0;
};

}  // namespace ryxds
