/*
 * Feeds a PCM-to-MP3 filter by hand between a test source and a recording sink, and gathers the
 * encoded bytes. Build has to come first, then ConnectAll, which fetches the allocator that
 * StartByHand commits and Send draws its buffers from. StartByHand leaves the source stopped, so
 * the samples come from the test through Send, with times of its choosing. The sink's inspector
 * appends what arrives to one byte vector, and Stream copies that vector under the same lock.
 */
#include "media/encoders/tests/support/MP3TransRig.h"

#include <gtest/gtest.h>

#include <cstring>

#include "media/encoders/MP3TransTypes.h"
#include "media/framework/MediaTypeFunctions.h"
#include "media/framework/tests/FilterTestKit.h"
#include "media/framework/testsupport/CreateTestFilter.h"

namespace lvtest {

using ryxcommon::DS::MediaType;

// With a rate of 8000, 2000 Hz and amplitude 12000, the frames run 0, 12000, 0, -12000. The cast
// does not clamp, so the amplitude has to stay within 32767.
std::vector<int16_t> Sine(int frames, int channels, int rate, double hz, double amplitude) {
  std::vector<int16_t> values(size_t(frames) * channels);
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      values[size_t(i) * channels + c] = int16_t(std::lround(amplitude * std::sin(2 * M_PI * hz * i / rate)));
  return values;
}

// Returns the first match in the pin's own order; an entry that can't be read is skipped.
MediaType FindCapability(IAMStreamConfig* config, DWORD rate, DWORD bytesPerSecond, WORD channels) {
  int count = 0, size = 0;
  if (config->GetNumberOfCapabilities(&count, &size) != S_OK) return MediaType();
  std::vector<BYTE> caps(static_cast<size_t>(size));
  for (int i = 0; i < count; ++i) {
    AM_MEDIA_TYPE* type = nullptr;
    if (config->GetStreamCaps(i, &type, caps.data()) != S_OK) continue;
    const WAVEFORMATEX* wave = reinterpret_cast<const WAVEFORMATEX*>(type->pbFormat);
    // Compared before the type is freed, because wave points into its format block.
    const bool match =
        wave->nSamplesPerSec == rate && wave->nAvgBytesPerSec == bytesPerSecond && wave->nChannels == channels;
    // The caller owns the type that GetStreamCaps allocates, so a copy is kept and the original
    // freed on every pass, match or not.
    MediaType found;
    ryxcommon::DS::CopyMediaType(type, &found, false);
    ryxcommon::DS::DeleteMediaType(&type);
    if (match) return found;
  }
  return MediaType();
}

// Stops from the sink upwards, then drops every reference the rig holds, including the cached pin
// interface, before checking that the object count is back at zero. The null tests cover a rig
// that was never built.
MP3TransRig::~MP3TransRig() {
  for (IBaseFilter* f : {static_cast<IBaseFilter*>(sink.get()), static_cast<IBaseFilter*>(filter.get()),
                         static_cast<IBaseFilter*>(source.get())})
    if (f) f->Stop();
  if (allocator) allocator->Decommit();
  allocator.Reset();
  m_config.Reset();
  graph.Release();
  source.Reset();
  filter.Reset();
  sink.Reset();
  EXPECT_EQ(alive, 0) << "a filter or sample was left alive";
}

void MP3TransRig::Build(WORD channelCount, DWORD sampleRate, LONG sampleBytes) {
  channels = channelCount;
  rate = sampleRate;
  source = TestSource::Create(&alive, {MP3Trans::PcmType(channels, rate), sampleBytes, 10 * kMillisecond, -1, 1});
  filter = CreateTestFilter<MP3Trans::Filter>(&alive);
  sink = RecordingSink::Create(&alive);
  // The inspector captures the rig, so the sink must not deliver once the rig is gone.
  sink->SetInspector([this](IMediaSample* sample) {
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    ryxcommon::OS::Lock lock(&m_lock);
    m_stream.insert(m_stream.end(), data, data + sample->GetActualDataLength());
  });
  graph.Add(source.get(), u"Source");
  graph.Add(filter.get(), u"MP3");
  graph.Add(sink.get(), u"Sink");
}

IAMStreamConfig* MP3TransRig::Config() {
  // Queried once and kept; the caller gets a borrowed pointer that m_config owns.
  if (!m_config) PinOf(filter, u"Output")->QueryInterface(IID_IAMStreamConfig, m_config.ppv());
  return m_config.get();
}

bool MP3TransRig::ConnectAll(int kbps) {
  if (graph.ConnectPins(source, u"Output", filter, u"Input") != S_OK) return false;
  // The allocator is known only once the source and filter are connected.
  allocator = source->GetPin(0)->AllocatorInUse();
  // One kbit/s is 125 bytes per second, so 128 kbps looks for 16000. The format is set before the
  // output pin connects, so that the connection is made with the chosen bit rate.
  MediaType capability = FindCapability(Config(), rate, DWORD(kbps * 125), channels);
  if (!capability.pbFormat || Config()->SetFormat(&capability) != S_OK) return false;
  return graph.ConnectPins(filter, u"Output", sink, u"Input") == S_OK;
}

void MP3TransRig::StartByHand() {
  // The allocator hands out no buffers until committed. The sink runs before the filter so that it
  // is ready for the first output.
  ASSERT_EQ(allocator->Commit(), S_OK);
  ASSERT_EQ(sink->Run(0), S_OK);
  ASSERT_EQ(filter->Run(0), S_OK);
}

HRESULT MP3TransRig::Send(const int16_t* values, int count, REFERENCE_TIME start, REFERENCE_TIME stop,
                          bool discontinuity) {
  ComPtr<IMediaSample> sample;
  if (allocator->GetBuffer(&sample.p(), nullptr, nullptr, 0) != S_OK) return E_FAIL;
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  // The count covers the values of all channels at two bytes each: 1152 stereo frames are 2304
  // values and need 4608 bytes.
  if (sample->GetSize() < count * 2) return E_FAIL;
  std::memcpy(data, values, size_t(count) * 2);
  sample->SetActualDataLength(count * 2);
  sample->SetTime(&start, &stop);
  sample->SetDiscontinuity(discontinuity ? TRUE : FALSE);
  return static_cast<MP3Trans::Inpin*>(filter->GetPin(0))->Receive(sample.get());
}

std::vector<uint8_t> MP3TransRig::Stream() {
  ryxcommon::OS::Lock lock(&m_lock);
  return m_stream;
}

}  // namespace lvtest
