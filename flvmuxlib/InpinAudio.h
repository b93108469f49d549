#pragma once
// The multiplexer's audio input: PCM, MP3, AAC and Nellymoser (as WAVE_FORMAT_EXTENSIBLE with
// the Nellymoser sub-format, or as the plain tag 0xFFFF). The connection fixes the flags byte
// that opens every audio tag body.
#include <array>

#include "flvmuxlib/Inpin.h"
#include "platform/dshow/Formats.h"

namespace RyxFlvMux {

class InpinAudio final : public Inpin {
 public:
  static const GUID MEDIASUBTYPE_AAC;
  static const GUID MEDIASUBTYPE_NM;
  // The stored format: a WAVEFORMATEX with its extra bytes, or a WAVEFORMATEXTENSIBLE.
  static constexpr std::size_t kMaxFormatSize = sizeof(WAVEFORMATEXTENSIBLE);

  enum class Codec { kNone, kPcm, kMp3, kAac, kNellymoser };

  explicit InpinAudio(Filter* filter);

  HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
  HRESULT QueryAccept(const AM_MEDIA_TYPE* type) override;
  HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override;
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;

  // With the filter mutex held.
  Codec Kind() const { return m_codec; }
  BYTE Flags() const { return m_flags; }
  const WAVEFORMATEX& Wave() const { return *reinterpret_cast<const WAVEFORMATEX*>(m_format.data()); }
  // Nellymoser: 64-byte packets gathered into one body while interleaving.
  int PacketsPerBody() const { return m_packetsPerBody; }

  // The flags byte for a format, or VFW_E_TYPE_NOT_ACCEPTED. `expectedTag` comes from the subtype.
  static HRESULT FlagsFor(const AM_MEDIA_TYPE& type, WORD expectedTag, BYTE* flags);

 private:
  void ForgetConnection() override;

  Codec m_codec = Codec::kNone;
  BYTE m_flags = 0;
  alignas(8) std::array<BYTE, kMaxFormatSize> m_format{};
  int m_packetsPerBody = 1;
};

}  // namespace RyxFlvMux
