#pragma once
// The sample entries of the "stsd" boxes: video entries of one fixed size (with the H.264
// decoder configuration in "avcC" where there is one), audio entries of one fixed size (with the
// AAC "esds" where there is one), and the timed-metadata entry. The "skip" inside each entry
// absorbs the optional box, so every entry of a kind has one size.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/filewriters/Box.h"
#include "media/filewriters/ESDSBox.h"

namespace Tolquin_New {

class SampleDescTypeBox : public Box {
 public:
  using Box::Box;

  // The box header, the 6 reserved bytes and the data reference index.
  virtual uint32_t GetEntryHeaderSize() { return GetHeaderSize() + 8; }
  uint64_t WriteBody(Tolquin::IVWriteStream* stream) override;

 protected:
  // The fields after the data reference index.
  virtual uint64_t WriteEntryBody(Tolquin::IVWriteStream* stream) = 0;
};

// "avcC": the AVC decoder configuration record as the packet carried it.
class AVCConfigurationBox final : public Box {
 public:
  explicit AVCConfigurationBox(std::vector<uint8_t> record) : Box(Fourcc("avcC")), m_record(std::move(record)) {}
  uint64_t WriteBody(Tolquin::IVWriteStream* stream) override;

 private:
  std::vector<uint8_t> m_record;
};

class VideoSampleDescBox final : public SampleDescTypeBox {
 public:
  static constexpr uint64_t kEntrySize = 1126;
  // The "skip" payload of an entry without "avcC"; an "avcC" takes its size off it.
  static constexpr uint64_t kConfigRoom = 1032;
  // The largest decoder configuration record an entry has room for.
  static constexpr std::size_t kLargestRecord = kConfigRoom - 8;

  // `record` is the H.264 decoder configuration (empty for other codecs), at most kLargestRecord
  // bytes.
  VideoSampleDescBox(uint32_t type, uint16_t width, uint16_t height, const std::string& compressor,
                     const std::vector<uint8_t>& record);

 protected:
  uint64_t WriteEntryBody(Tolquin::IVWriteStream* stream) override;

 private:
  uint16_t m_width;
  uint16_t m_height;
  std::string m_compressor;
  std::unique_ptr<AVCConfigurationBox> m_config;
  FreeSpaceBox m_skip;
};

class AudioSampleDescBox final : public SampleDescTypeBox {
 public:
  // `config` is the AAC AudioSpecificConfig for "mp4a" entries (others have none).
  AudioSampleDescBox(uint32_t type, uint16_t channels, uint16_t sampleSize, uint32_t rate,
                     const std::vector<uint8_t>* config);

 protected:
  uint64_t WriteEntryBody(Tolquin::IVWriteStream* stream) override;

 private:
  uint16_t m_channels;
  uint16_t m_sampleSize;
  uint32_t m_rate;
  std::unique_ptr<ESDSBox> m_esds;
  FreeSpaceBox m_skip;
};

// "amf0": the timed-metadata entry, with no fields of its own.
class MetaSampleDescBox final : public SampleDescTypeBox {
 public:
  MetaSampleDescBox() : SampleDescTypeBox(Fourcc("amf0")) {}

 protected:
  uint64_t WriteEntryBody(Tolquin::IVWriteStream*) override { return 0; }
};

}  // namespace Tolquin_New
