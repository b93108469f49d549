#pragma once
// The base of the F4V writer's boxes: a size (32 bits, or 1 and a 64-bit size), a type, the user
// type of "uuid" boxes; a body that computes its own length in a dry run (null stream); and the
// file position of the box's first write, so that a box of fixed size can be written again in
// place, whole or one field at a time.
#include <array>
#include <cstdint>
#include <functional>

#include "media/filewriters/CWriteStream.h"

namespace Tolquin_New {

constexpr uint32_t Fourcc(const char (&text)[5]) {
  return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 |
         uint32_t(uint8_t(text[3]));
}

class Box {
 public:
  explicit Box(uint32_t type) : m_type(type) {}
  virtual ~Box() = default;

  virtual uint32_t GetHeaderSize();
  // Takes the body length; the total goes into the 32-bit size when it fits a signed 32-bit
  // number, else size 1 and the 64-bit total.
  virtual void SetSize(uint64_t bodySize);
  // Returns the header length; a null stream only computes it.
  virtual uint32_t WriteHeader(Tolquin::IVWriteStream* stream);
  // Returns the body length; a null stream only computes it.
  virtual uint64_t WriteBody(Tolquin::IVWriteStream* stream) = 0;
  // Sizes the box, records its position and writes it; returns the total length.
  virtual uint64_t Write(Tolquin::IVWriteStream* stream);

  // Writes the box again where it was first written and comes back to where the stream was.
  void Rewrite(Tolquin::IVWriteStream* stream);
  // Writes one field again at `offset` from the box's start, through `write`.
  void RewriteField(Tolquin::IVWriteStream* stream, uint64_t offset,
                    const std::function<void(Tolquin::IVWriteStream*)>& write);
  // Writes through `write` at `position` and comes back to where the stream was.
  static void RewriteAt(Tolquin::IVWriteStream* stream, uint64_t position,
                        const std::function<void(Tolquin::IVWriteStream*)>& write);

  uint32_t Type() const { return m_type; }
  uint64_t TotalSize() const { return m_size32 == 1 ? m_size64 : m_size32; }
  uint64_t Position() const { return m_position; }
  void SetUserType(const std::array<uint8_t, 16>& userType) { m_userType = userType; }

 private:
  uint32_t m_type;
  uint32_t m_size32 = 8;
  uint64_t m_size64 = 0;
  std::array<uint8_t, 16> m_userType{};
  uint64_t m_position = 0;
};

// A box with a version (always 0 here) and 24 bits of flags after its header.
class FullBox : public Box {
 public:
  FullBox(uint32_t type, uint8_t version, uint32_t flags) : Box(type), m_version(version), m_flags(flags) {}

  uint32_t GetHeaderSize() override { return Box::GetHeaderSize() + 4; }
  uint32_t WriteHeader(Tolquin::IVWriteStream* stream) override;

  uint8_t Version() const { return m_version; }
  void SetFlags(uint32_t flags) { m_flags = flags & 0xFFFFFF; }

 private:
  uint8_t m_version;
  uint32_t m_flags;
};

// "skip": reserved room, a payload of zeros that shrinks by what the box beside it grows.
class FreeSpaceBox final : public Box {
 public:
  explicit FreeSpaceBox(uint64_t payload = 0) : Box(Fourcc("skip")), m_payload(payload) {}

  uint64_t WriteBody(Tolquin::IVWriteStream* stream) override;

  uint64_t Payload() const { return m_payload; }
  void SetPayload(uint64_t payload) { m_payload = payload; }

 private:
  uint64_t m_payload;
};

}  // namespace Tolquin_New
