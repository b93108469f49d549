#pragma once
// "esds" for AAC: the MPEG-4 elementary stream descriptor with its decoder configuration (the
// AudioSpecificConfig in a fixed 5-byte slot) and its sync layer configuration. Every
// descriptor length takes the 4-byte form, so the box has one size for every configuration.
#include <cstdint>
#include <vector>

#include "media/filewriters/Box.h"

namespace Tolquin_New {

// A descriptor: a one-byte tag, a 4-byte length and a body that computes its own length in a
// dry run (null stream), like a box.
class Descriptor {
 public:
  explicit Descriptor(uint8_t tag) : m_tag(tag) {}
  virtual ~Descriptor() = default;

  virtual uint64_t WriteBody(Tolquin::IVWriteStream* stream) = 0;
  // Returns the total length; a null stream only computes it.
  uint64_t Write(Tolquin::IVWriteStream* stream);

 private:
  uint8_t m_tag;
};

class DecoderSpecificInfo final : public Descriptor {
 public:
  static constexpr uint32_t kLength = 5;
  // A configuration longer than the slot is not copied: the slot stays zero.
  explicit DecoderSpecificInfo(const std::vector<uint8_t>& config);
  uint64_t WriteBody(Tolquin::IVWriteStream* stream) override;

 private:
  uint8_t m_bytes[kLength] = {};
};

class DecoderConfigDescriptor final : public Descriptor {
 public:
  explicit DecoderConfigDescriptor(const std::vector<uint8_t>& config) : Descriptor(4), m_info(config) {}
  uint64_t WriteBody(Tolquin::IVWriteStream* stream) override;

 private:
  DecoderSpecificInfo m_info;
};

class SLConfigDescriptor final : public Descriptor {
 public:
  SLConfigDescriptor() : Descriptor(6) {}
  uint64_t WriteBody(Tolquin::IVWriteStream* stream) override;
};

class ESDescriptor final : public Descriptor {
 public:
  explicit ESDescriptor(const std::vector<uint8_t>& config) : Descriptor(3), m_decoder(config) {}
  uint64_t WriteBody(Tolquin::IVWriteStream* stream) override;

 private:
  DecoderConfigDescriptor m_decoder;
  SLConfigDescriptor m_sync;
};

class ESDSBox final : public FullBox {
 public:
  explicit ESDSBox(const std::vector<uint8_t>& config) : FullBox(Fourcc("esds"), 0, 0), m_descriptor(config) {}
  uint64_t WriteBody(Tolquin::IVWriteStream* stream) override { return m_descriptor.Write(stream); }

  // The size of every "esds" box, for the room an audio entry keeps.
  static uint64_t FullSize();

 private:
  ESDescriptor m_descriptor;
};

}  // namespace Tolquin_New
