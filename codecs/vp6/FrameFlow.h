#pragma once
// The per-frame flow over an instance's contexts: skipping and dropping, the frame type, the
// target and quantizer of every stream, the hand-over of the input picture with the noise filter,
// the coding pass, and the feedback into the buffer model, the correction factors and the
// statistics files.

#include <cstdint>
#include <string>
#include <vector>

#include "codecs/vp6/InputPicture.h"
#include "codecs/vp6/StreamConfiguration.h"

namespace vp6 {

inline constexpr int kFrameFailed = -100;

// The input picture as the coding pass takes it.
PlanarPicture PlanarOf(const InputPicture& picture);

// Codes one frame into every stream. kCodecOk (a skipped or dropped frame gives 0 bytes in every
// stream), or kFrameFailed when a stream's frame could not be prepared or coded. `keyFrame` tells
// whether stream 0 coded a key frame. `frameTime` (100 ns units) drives the frame-rate estimate.
int CompressFrame(Vp6Contexts& contexts, const InputPicture& picture, bool& keyFrame, std::int64_t frameTime = 0);

// At compress begin: the statistics files of every stream for its pass (stream k > 0 uses the
// configured path with "-k" appended).
void OpenStatistics(Vp6Contexts& contexts, const Vp6SettingsBlock& block);
// Control 258, after it set the pass (1 writes, 2 reads): every stream's statistics as
// "firstpass.fst" and "firstpass.sst" in `folder` (stream k > 0 with "-k" appended to both); the
// reading sets the floor from the totals by the legacy estimate.
inline constexpr int kLegacyStatisticsControl = 258;
void OpenLegacyStatistics(Vp6Contexts& contexts, const std::string& folder);
// At compress end: the first pass writes its totals; every file closes. Adds the files that were
// read as statistics (the only ones the instance may delete) to `readFiles`.
void FinishStatistics(Vp6Contexts& contexts, std::vector<std::string>& readFiles);

// Bytes of stream k's last frame and where they are.
std::uint32_t StreamFrameBytes(Vp6Contexts& contexts, int stream);
const std::uint8_t* StreamFrameData(Vp6Contexts& contexts, int stream);

}  // namespace vp6
