#pragma once
// Counts of the whole pictures the video path writes between the capture pin and the encoders, by
// the step that writes them: what tests read to see that a picture is converted once for every
// output of its size and format, and that no output copies a picture it only reads. One relaxed
// atomic add per picture.
#include <cstdint>

namespace ryxds {

enum class PictureWork {
  kQueueCopy,       // the frame-rate controller's copy out of the capture buffers
  kTransform,       // a format conversion, crop or deinterlace, ahead of the sizes
  kScale,           // the resize, once per output size that differs from the input
  kSizeCopy,        // the resize's copy for an output of the input's size
  kReconstruction,  // a coded picture written back for the encoder's preview
  kCount
};

void CountPictureWork(PictureWork work);
// Since the process started.
std::int64_t PictureWorkCount(PictureWork work);

}  // namespace ryxds
