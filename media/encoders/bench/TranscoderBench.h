#pragma once
// Times an audio transcoder in a real graph: a source handing over a clip as fast as it is taken,
// the filter, a null renderer.
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "media/framework/MediaType.h"
#include "platform/dshow/DShow.h"

namespace lvtest {

using BenchClock = std::chrono::steady_clock;

double SecondsSince(BenchClock::time_point start);

struct TranscoderUnderTest {
  IBaseFilter* filter;
  ryxcommon::DS::MediaType pcmType;
  int rate;
  int channels;
  // Called once the input is connected, before the output connects; false fails the run.
  std::function<bool(IBaseFilter*)> configure;
};

// Seconds the graph takes for the clip (interleaved values) in samples of `chunk` sample frames;
// negative when the graph does not connect.
double TimeTranscoderGraph(const TranscoderUnderTest& transcoder, const std::vector<int16_t>& clip, size_t chunk);

}  // namespace lvtest
