#pragma once
// What the level meter's graph tests share: PCM buffers, and one graph of a scripted source, the
// meter and one Video Renderer with a frame recorder per channel.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "media/filters/FilterAudioLevel.h"
#include "media/framework/tests/GraphTestKit.h"
#include "media/framework/testsupport/TestSource.h"
#include "platform/dshow/testsupport/FrameRecorder.h"

namespace lvtest {

// 16-bit PCM frames of `channels` interleaved samples.
std::vector<BYTE> Pcm16(const std::vector<int16_t>& samples);
// Buffers of `bytes` each, starting every `step` from 0.
std::vector<ScriptedSample> Buffers(const std::vector<BYTE>& bytes, size_t bufferBytes, REFERENCE_TIME step);

class AudioLevelGraph : public GraphTest {
 public:
  ~AudioLevelGraph() override;

  // Source (delivering `script` as `pcm`) -> meter, and a renderer for each of the first
  // `renderers` channel pins. Not run.
  void Build(const ryxcommon::DS::MediaType& pcm, std::vector<ScriptedSample> script, int renderers);
  // Runs until every renderer has `frames` frames and every sample went, then stops.
  void RunFor(size_t frames);

  ComPtr<IBaseFilter> meter;
  ComPtr<ryxds::IAudioLevel> level;
  ComPtr<TestSource> source;
  std::vector<ComPtr<IBaseFilter>> renderers;
  std::vector<ComPtr<FrameRecorder>> recorders;
  LONG scripted = 0;
};

}  // namespace lvtest
