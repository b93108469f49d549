/*
 * Cuts PCM into timestamped samples, loads them into a scripted source and times source,
 * transcoder and null renderer running as one DirectShow graph. Building and connecting the graph
 * stay outside the measurement. The clock starts just before Run and stops once the source's
 * delivered and refused counts together reach the script's length.
 */
#include "media/encoders/bench/TranscoderBench.h"

#include <cstdio>
#include <cstring>
#include <thread>

#include "media/framework/testsupport/TestSource.h"
#include "platform/dshow/tests/DShowTestKit.h"

namespace lvtest {

double SecondsSince(BenchClock::time_point start) {
  return std::chrono::duration<double>(BenchClock::now() - start).count();
}

double TimeTranscoderGraph(const TranscoderUnderTest& transcoder, const std::vector<int16_t>& clip, size_t chunk) {
  const size_t values = chunk * size_t(transcoder.channels);
  const double rate = transcoder.rate;
  std::vector<ScriptedSample> script;
  // Only whole chunks are sent: 60 s at 44100 Hz is 2646000 frames, giving 2583 samples of 1024
  // and dropping the last 1008 frames.
  for (size_t first = 0; first + values <= clip.size(); first += values) {
    std::vector<BYTE> bytes(values * 2);
    std::memcpy(bytes.data(), clip.data() + first, bytes.size());
    // Times count frames, not values: in stereo the second chunk starts at value 2048, frame 1024,
    // or 232199 units of 100 ns.
    const size_t frame = first / size_t(transcoder.channels);
    script.push_back({std::move(bytes), REFERENCE_TIME(frame * 1e7 / rate), REFERENCE_TIME((frame + chunk) * 1e7 / rate),
                      true, false});
  }
  // Counted here because the script is moved into the source below.
  const LONG samples = LONG(script.size());
  ComPtr<IFilterGraph2> graph = CreateSystem<IFilterGraph2>(CLSID_FilterGraph);
  ComPtr<IMediaControl> control;
  graph->QueryInterface(IID_IMediaControl, control.ppv());
  ComPtr<IBaseFilter> renderer = CreateSystem<IBaseFilter>(CLSID_NullRenderer);
  ComPtr<TestSource> source = TestSource::Create(nullptr, {transcoder.pcmType, 0, 400000, -1, 0});
  source->SetScript(std::move(script), true);
  graph->AddFilter(source.get(), u"Source");
  graph->AddFilter(transcoder.filter, u"Transcoder");
  graph->AddFilter(renderer, u"Null");
  if (graph->ConnectDirect(Pin(source.get(), u"Output"), Pin(transcoder.filter, u"Input"), nullptr) != S_OK ||
      (transcoder.configure && !transcoder.configure(transcoder.filter)) ||
      graph->ConnectDirect(Pin(transcoder.filter, u"Output"), Pin(renderer, u"In"), nullptr) != S_OK) {
    std::fprintf(stderr, "the graph does not connect\n");
    return -1;
  }
  const BenchClock::time_point start = BenchClock::now();
  control->Run();
  while (source->Delivered() + source->Refused() < samples) std::this_thread::sleep_for(std::chrono::microseconds(200));
  const double elapsed = SecondsSince(start);
  control->Stop();
  return elapsed;
}

}  // namespace lvtest
