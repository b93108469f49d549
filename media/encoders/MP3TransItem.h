#pragma once
// One entry of the transcoder's item list: an input sample that starts at least one MP3 frame,
// with the arithmetic that maps the frames it starts back to its times.
#include "platform/win32/Types.h"

namespace MP3Trans {

struct Item {
  REFERENCE_TIME m_Start = 0;
  REFERENCE_TIME m_Stop = 0;
  REFERENCE_TIME m_Mp3StartTime = 0;  // of the next frame attributed to this item
  int m_Samples = 0;                  // input values (samples x channels)
  int m_SamplesLeft = 0;
  int m_SamplesPrevious = 0;  // leading values that complete the previous item's last frame
  int m_SampleNext = 0;       // values borrowed from the next sample to complete the last frame
  int m_Mp3Frames = 0;
  int m_Mp3FramesOutput = 0;

  // n values of which the first `previous` complete an earlier frame; blockSize values per frame.
  static Item Make(REFERENCE_TIME start, REFERENCE_TIME stop, int n, int previous, int blockSize, int rate,
                   int channels);
};

}  // namespace MP3Trans
