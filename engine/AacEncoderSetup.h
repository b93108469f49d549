#pragma once
// Configures the session's AAC encoder ("Audio Encoder") for AAC or HE-AAC and gives every
// multiplexer the stream's AudioSpecificConfig for its sequence header.
#include <cstdint>

#include "media/framework/CaptureSettings.h"
#include "platform/dshow/FilterInterfaces.h"

namespace VDCore {

// The stream's AudioSpecificConfig for the settings' codec, channels and rate: its length in
// buffer, 0 when they have none.
int MakeStreamAudioSpecificConfig(const CaptureSettings& config, uint8_t* buffer, int size);

// The encoder's index of the bit rate in kbit/s; 7 (20 kbit/s) for a rate it does not offer.
int GetAacBitrateIndex(int kbps);

class AacEncoderSetup {
 public:
  AacEncoderSetup(IFilterGraph* graph, const CaptureSettings& config);

  // 0, or the first failing HRESULT (E_FAIL when the rate and channels have no AudioSpecificConfig).
  HRESULT ChangeAACSettings();

 private:
  HRESULT SetEncoderParameters();

  IFilterGraph* const m_graph;
  const CaptureSettings& m_Config;
};

}  // namespace VDCore
