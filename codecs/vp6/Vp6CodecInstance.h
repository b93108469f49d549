#pragma once
// One codec instance, from DRV_OPEN to DRV_CLOSE: its input picture and conversion buffers, the
// colour and alpha settings blocks and contexts, and the decoder wrapper.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codecs/vp6/InputPicture.h"
#include "codecs/vp6/StreamConfiguration.h"
#include "codecs/vp6/Vp6EncoderSettings.h"

namespace vp6 {

inline constexpr std::uint32_t kCompressionModeWord = 0x160058EE;
inline constexpr std::uint32_t kDecompressionModeWord = 0x160058F3;

// Until a decoder is registered, the wrapper keeps what its setters store.
struct Vp6DecoderWrapper {
  int processorShare = 0;
  int postProcessingLevel = 0;
  int pendingControlId = -1;  // none
  std::intptr_t pendingControlValue = 0;
  bool running = false;
};

struct Vp6CodecInstance {
  std::uint32_t mode = 0;
  InputPicture input;
  Vp6SettingsBlock settings;
  std::unique_ptr<Vp6Contexts> contexts;
  std::unique_ptr<ConversionBuffers> conversion;
  std::int64_t frameTime = 0;  // 100 ns
  std::int64_t previousFrameTime = 0;
  std::uint32_t fourcc = 0;
  int sourceWidth = 0;
  int sourceHeight = 0;  // negative: top-down
  int stateFormat = 0;
  int stateHeaderSize = kStateHeaderSize;
  int stateBodySize = kStateBodySize;
  std::unique_ptr<Vp6DecoderWrapper> decoder;
  int previewDecoderStarted = 0;
  int alphaEnabled = 0;
  Vp6SettingsBlock alphaSettings;
  std::unique_ptr<Vp6Contexts> alphaContexts;
  std::string statisticsFolder;  // the private folder of the default statistics files
  // Files the contexts read as statistics: the only ones DRV_CLOSE may delete.
  std::vector<std::string> statisticsFiles;
  std::vector<std::string> alphaStatisticsFiles;
};

}  // namespace vp6
