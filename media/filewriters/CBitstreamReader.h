#pragma once
// Reads the AAC AudioSpecificConfig (ISO/IEC 14496-3) that the F4V audio sample entry needs: a
// bit reader over a byte range that notes any read past its end, and the parse of the
// configuration (or of an ADTS header in its place).
#include <cstddef>
#include <cstdint>

class CBitstreamReader {
 public:
  struct AudioConfig {
    uint32_t objectType = 0;
    uint32_t samplingFrequency = 0;
    uint32_t channelConfiguration = 0;
    bool sbr = false;
    uint32_t extensionFrequency = 0;
  };

  CBitstreamReader(const uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

  // Up to 32 bits, most significant first; 0 bits past the end, which sets Overrun.
  uint32_t ReadBits(int count);
  bool Overrun() const { return m_overrun; }
  std::size_t BitsLeft() const { return m_size * 8 > m_position ? m_size * 8 - m_position : 0; }

  // True for an accepted configuration: AAC main, LC or SBR, with channel configuration 0 to 64.
  bool ReadAudioSpecificConfig(AudioConfig* config);

  // What an accepted configuration gives a sample entry: the SBR rate when present, else the core
  // rate; channel configuration 1 is mono and 2 stereo, others leave `channels` as it was.
  static void Apply(const AudioConfig& config, uint32_t* rate, uint16_t* channels);

 private:
  uint32_t ReadObjectType();
  uint32_t ReadFrequency();
  bool ReadAdtsHeader(AudioConfig* config);
  bool ReadGaSpecificConfig(uint32_t objectType, uint32_t channelConfiguration);
  void SkipProgramConfigElement();

  const uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_position = 0;  // in bits
  bool m_overrun = false;
};
