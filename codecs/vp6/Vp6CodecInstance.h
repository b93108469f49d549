#pragma once
// One codec instance, from DRV_OPEN to DRV_CLOSE: its input picture and conversion buffers, the
// colour and alpha settings blocks and contexts, and the decoder wrapper.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codecs/vp6/BorderedFrame.h"
#include "codecs/vp6/DecoderRegistry.h"
#include "codecs/vp6/InputPicture.h"
#include "codecs/vp6/StreamConfiguration.h"
#include "codecs/vp6/Vp6EncoderSettings.h"

namespace vp6 {

inline constexpr std::uint32_t kCompressionModeWord = 0x160058EE;
inline constexpr std::uint32_t kDecompressionModeWord = 0x160058F3;

// The decoder an instance runs for the decompress messages and the preview, with its settings.
struct Vp6DecoderWrapper {
  int postProcessingLevel = 6;  // the fixed level
  int option9 = 1;
  int processorShare = 70;  // percent for the automatic level; 0: the fixed level
  int pendingControlId = -1;  // none
  std::intptr_t pendingControlValue = 0;
  // Only the codec's own controls carry pointers (4: the encoder's contexts, 7: a picture); a
  // control from a settings record is a plain number.
  bool pendingIsPointer = false;
  PlanarPicture pendingPicture;  // the picture of a pending control 7
  std::uint32_t lastFormat = 0;
  PictureRecord* destination = nullptr;
  DecoderHandle* colour = nullptr;
  bool alpha = false;
  DecoderHandle* alphaDecoder = nullptr;
  PictureRecord* alphaPicture = nullptr;
  std::vector<std::uint8_t> alphaPlane;
  int alphaWidth = 0, alphaHeight = 0;

  bool Running() const { return colour != nullptr; }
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
