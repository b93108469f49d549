/*
 * Splits an input buffer into values that finish an earlier frame and values that start new ones,
 * then derives the frame count and first frame time.
 */
#include "media/encoders/MP3TransItem.h"

namespace MP3Trans {

Item Item::Make(REFERENCE_TIME start, REFERENCE_TIME stop, int n, int previous, int blockSize, int rate,
                int channels) {
  Item item;
  item.m_Start = start;
  item.m_Stop = stop;
  item.m_Samples = n;
  item.m_SamplesLeft = n;
  item.m_SamplesPrevious = previous;
  const int own = n - previous;
  // With own 3000 and blockSize 1152, 696 values are over, so 456 are borrowed and 3 frames
  // result.
  item.m_SampleNext = own % blockSize == 0 ? 0 : blockSize - own % blockSize;
  item.m_Mp3Frames = (own + item.m_SampleNext) / blockSize;
  item.m_Mp3StartTime = start + REFERENCE_TIME(double(previous) / (double(rate) * channels) * 1e7);
  return item;
}

}  // namespace MP3Trans
