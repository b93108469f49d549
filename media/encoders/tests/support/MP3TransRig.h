#pragma once
// The PCM-to-MP3 transcoder between a test source and a recording sink on the graph manager,
// its bit rate chosen as the engine chooses it, fed by hand with chosen times.
#include <cmath>
#include <cstdint>
#include <vector>

#include "media/encoders/MP3Trans.h"
#include "media/framework/tests/CaptureGraph.h"
#include "media/framework/testsupport/RecordingSink.h"
#include "media/framework/testsupport/TestSource.h"

namespace lvtest {

constexpr REFERENCE_TIME kMillisecond = 10000;

// Interleaved 16-bit values of a sine on every channel.
std::vector<int16_t> Sine(int frames, int channels, int rate, double hz = 440, double amplitude = 12000);

// The capability with this rate, byte rate and channel count, as the engine looks it up; an empty
// type when there is none.
ryxcommon::DS::MediaType FindCapability(IAMStreamConfig* config, DWORD rate, DWORD bytesPerSecond, WORD channels);

class MP3TransRig {
 public:
  ~MP3TransRig();

  void Build(WORD channels, DWORD rate, LONG sampleBytes = 65536);
  // Connects source to filter, sets the bit rate through SetFormat and connects the sink. False
  // when a step failed.
  bool ConnectAll(int kbps);
  void StartByHand();
  // One sample of interleaved values with these times, straight into the filter's input pin.
  HRESULT Send(const int16_t* values, int count, REFERENCE_TIME start, REFERENCE_TIME stop, bool discontinuity = false);
  // The frames received so far, concatenated.
  std::vector<uint8_t> Stream();
  IAMStreamConfig* Config();

  LONG alive = 0;
  WORD channels = 0;
  DWORD rate = 0;
  CaptureGraph graph;
  ComPtr<TestSource> source;
  ComPtr<MP3Trans::Filter> filter;
  ComPtr<RecordingSink> sink;
  ComPtr<IMemAllocator> allocator;

 private:
  ryxcommon::OS::CriticalSection m_lock;
  std::vector<uint8_t> m_stream;
  ComPtr<IAMStreamConfig> m_config;
};

}  // namespace lvtest
