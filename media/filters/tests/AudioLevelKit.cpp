/*
 * Serialises PCM samples, cuts them into timed buffers and plays them through a DirectShow graph
 * of a scripted source, the meter and a renderer for each channel. Build has to run before RunFor,
 * which relies on the source, the recorders and the script length that Build stores.
 */
#include "media/filters/tests/AudioLevelKit.h"

#include "media/framework/GraphFunctions.h"

namespace lvtest {

std::vector<BYTE> Pcm16(const std::vector<int16_t>& samples) {
  std::vector<BYTE> bytes;
  // Low byte first: -2 is 0xFFFE and becomes FE FF. The cast to unsigned keeps sign bits out of
  // the shift.
  for (int16_t sample : samples) {
    bytes.push_back(BYTE(uint16_t(sample) & 0xFF));
    bytes.push_back(BYTE(uint16_t(sample) >> 8));
  }
  return bytes;
}

std::vector<ScriptedSample> Buffers(const std::vector<BYTE>& bytes, size_t bufferBytes, REFERENCE_TIME step) {
  std::vector<ScriptedSample> script;
  for (size_t at = 0; at < bytes.size(); at += bufferBytes) {
    ScriptedSample sample;
    // The last buffer may be short: 10 bytes in buffers of 4 give 4, 4 and 2. bufferBytes must not
    // be 0, or the loop would not advance.
    sample.bytes.assign(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(std::min(bytes.size(), at + bufferBytes)));
    sample.start = REFERENCE_TIME(script.size()) * step;
    sample.stop = sample.start + step;
    script.push_back(std::move(sample));
  }
  return script;
}

AudioLevelGraph::~AudioLevelGraph() {
  // Filter references go first, then the graph, so that at the end each recorder's last reference
  // is the one held here.
  level.Reset();
  meter.Reset();
  source.Reset();
  renderers.clear();
  ReleaseGraph();
  for (auto& recorder : recorders) EXPECT_TRUE(ReleaseLast(recorder)) << "a renderer kept its frame sink";
}

void AudioLevelGraph::Build(const ryxcommon::DS::MediaType& pcm, std::vector<ScriptedSample> script, int count) {
  SourceSettings settings;
  settings.type = pcm;
  settings.sampleSize = 0;
  // Taken from the largest buffer, before the script is moved into the source below.
  for (const ScriptedSample& sample : script) settings.sampleSize = std::max(settings.sampleSize, LONG(sample.bytes.size()));
  source = TestSource::Create(&alive, settings);
  scripted = LONG(script.size());
  source->SetScript(std::move(script), false);
  Add(ComPtr<IBaseFilter>(source.get()), u"Source");
  ASSERT_EQ(ryxds::FilterAudioLevel::CreateInstance(&alive, nullptr, IID_IBaseFilter, meter.ppv()), S_OK);
  meter->QueryInterface(IID_IAudioLevel, level.ppv());
  Add(meter, u"Audio Monitor");
  ASSERT_EQ(ConnectDirect(graph, source.get(), meter), S_OK);
  for (int i = 0; i < count; ++i) {
    renderers.push_back(AddSystem(CLSID_VideoRenderer, i == 0 ? u"Meter 0" : u"Meter 1"));
    recorders.push_back(FrameRecorder::Create());
    ComPtr<IVideoFrameSource> frames;
    renderers.back()->QueryInterface(IID_IVideoFrameSource, frames.ppv());
    ASSERT_EQ(frames->SetFrameSink(recorders.back()), S_OK);
    const std::string digit = std::to_string(i);
    const std::u16string id = u"Channel " + std::u16string(digit.begin(), digit.end());
    ASSERT_EQ(graph->ConnectDirect(Pin(meter, id.c_str()), Pin(renderers.back(), u"Input"), nullptr), S_OK);
  }
}

void AudioLevelGraph::RunFor(size_t frames) {
  ASSERT_EQ(control->Run(), S_OK);
  EXPECT_TRUE(Within([&] {
    // Refused samples count as gone too, so a rejected buffer does not hold up the wait.
    if (source->Delivered() + source->Refused() < scripted) return false;
    for (auto& recorder : recorders)
      if (recorder->Frames().size() < frames) return false;
    return true;
  }));
  EXPECT_EQ(control->Stop(), S_OK);
}

}  // namespace lvtest
