// The level meter in a graph: channel pins made and removed with the input's connection, one
// picture per measured buffer with that buffer's times, the settings interface and its
// refusals, the accepted formats and the peak measurement.
#include <gtest/gtest.h>

#include <cmath>

#include "media/filters/MeterImage.h"
#include "media/filters/tests/AudioLevelKit.h"
#include "media/framework/PcmMediaType.h"
#include "media/framework/VideoInfo.h"
#include "platform/dshow/Guids.h"

namespace {

using lvtest::AudioLevelGraph;
using lvtest::Pin;
using ryxcommon::DS::PcmMediaType;
using ryxds::FilterAudioLevel;
using ryxds::IAudioLevel;
using ryxds::MeterScale;
using ryxds::MeterSettings;

// Scripted PCM goes through a source, the meter and one video renderer per channel, and the frames
// recorded there are compared with pictures drawn directly by DrawMeter. The expected picture
// takes its type from the renderer's own connection, so it has to be made while the graph is still
// connected. The connection tests take the input away and look at what is left of the pins and
// settings. The AudioLevelFilter tests work on a bare filter with no graph, and the peak functions
// are called on plain byte arrays. Times are in units of 100 ns, which makes kSecond one second.
constexpr REFERENCE_TIME kSecond = 10'000'000;

// The picture the meter must draw for `peak` with default settings, in the renderer's type.
std::vector<BYTE> ExpectedFrame(IBaseFilter* renderer, float peak) {
  // The image size and pixel layout come from the negotiated type, so a renderer that picks
  // another format still gets a matching expectation.
  ryxcommon::DS::MediaType type;
  lvtest::Pin(renderer, u"Input")->ConnectionMediaType(&type);
  const MeterSettings settings;
  std::vector<BYTE> frame(ryxcommon::DS::GetImageSize(&type));
  std::vector<BYTE> row;
  EXPECT_EQ(ryxds::DrawMeter(settings, MeterScale::From(settings).FillFraction(peak), type, frame.data(),
                             LONG(frame.size()), row),
            S_OK);
  return frame;
}

// Walks a fresh enumerator one pin at a time; Next stops returning S_OK when no pin is left, which
// ends the loop.
int PinCount(IBaseFilter* filter) {
  ComPtr<IEnumPins> pins;
  filter->EnumPins(&pins.p());
  int count = 0;
  IPin* pin = nullptr;
  while (pins->Next(1, &pin, nullptr) == S_OK) {
    // Next hands out a counted reference, so each pin is released here or it would leak.
    pin->Release();
    ++count;
  }
  return count;
}

// 10 buffers of 100 ms a second for `seconds`, stereo 16-bit at 8 kHz; in second s the left
// channel peaks at leftPeaks[s] (once, mid-buffer) and the right at half of it.
std::vector<lvtest::ScriptedSample> StereoScript(const std::vector<int16_t>& leftPeaks) {
  std::vector<int16_t> samples;
  for (size_t second = 0; second < leftPeaks.size(); ++second)
    for (int frame = 0; frame < 8000; ++frame) {
      // 800 frames are one 100 ms buffer at 8 kHz, so frames 400, 1200, 2000 and so on put one
      // peak in the middle of every buffer. Whichever buffer of a second is measured, it holds
      // that second's peak.
      const bool peak = frame % 800 == 400;
      samples.push_back(peak ? leftPeaks[second] : int16_t(0));
      samples.push_back(peak ? int16_t(leftPeaks[second] / 2) : int16_t(0));
    }
  // A stereo 16-bit frame takes 4 bytes, so 800 * 4 bytes last the tenth of a second given as the
  // buffer's duration.
  return lvtest::Buffers(lvtest::Pcm16(samples), 800 * 4, kSecond / 10);
}

TEST_F(AudioLevelGraph, StereoMakesTwoChannelPinsThatDrawEachMeasuredBufferWithItsTimes) {
  // -32768 has no positive counterpart in 16 bits, so the second value tests the upper limit of
  // the measurement.
  Build(PcmMediaType(2, 8000, 16), StereoScript({8000, -32768, 1000}), 2);
  EXPECT_EQ(PinCount(meter), 3);
  RunFor(3);
  for (int channel = 0; channel < 2; ++channel) {
    const std::vector<lvtest::RecordedFrame> frames = recorders[channel]->Frames();
    ASSERT_EQ(frames.size(), 3u) << "only the buffers at 0, 1 and 2 s are measured";
    // The left peak of -32768 is held at 32767, while its half on the right, -16384, keeps its
    // full magnitude of 16384.
    const float peaks[2][3] = {{8000 / 32768.0f, 32767 / 32768.0f, 1000 / 32768.0f},
                               {4000 / 32768.0f, 16384 / 32768.0f, 500 / 32768.0f}};
    // Without this, a meter and an expectation that both ignored the level would still agree.
    EXPECT_NE(frames[0].bytes, frames[1].bytes) << "the level shows in the picture";
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(frames[i].start, REFERENCE_TIME(i) * kSecond);
      EXPECT_EQ(frames[i].bytes, ExpectedFrame(renderers[channel], peaks[channel][i])) << channel << " " << i;
    }
  }
}

TEST_F(AudioLevelGraph, DisconnectingTheInputTakesTheChannelPinsDown) {
  Build(PcmMediaType(2, 8000, 16), StereoScript({100}), 2);
  // This enumerator is opened before the disconnect on purpose: it has to notice later that the
  // set of pins changed under it.
  ComPtr<IEnumPins> open;
  meter->EnumPins(&open.p());
  ComPtr<IPin> renderer0 = Pin(renderers[0], u"Input");
  ASSERT_EQ(graph->Disconnect(Pin(meter, u"Input")), S_OK);
  ComPtr<IPin> peer;
  EXPECT_EQ(renderer0->ConnectedTo(&peer.p()), VFW_E_NOT_CONNECTED);
  EXPECT_EQ(Pin(renderers[1], u"Input")->ConnectedTo(&peer.p()), VFW_E_NOT_CONNECTED);
  EXPECT_EQ(PinCount(meter), 1);
  EXPECT_FALSE(Pin(meter, u"Channel 0"));
  IPin* pin = nullptr;
  // The old enumerator reports that it is out of step instead of handing out pins that have been
  // removed.
  EXPECT_EQ(open->Next(1, &pin, nullptr), VFW_E_ENUM_OUT_OF_SYNC);
}

TEST_F(AudioLevelGraph, AChannelPinConnectsOnlyAfterTheInput) {
  Build(PcmMediaType(1, 8000, 16), StereoScript({100}), 0);
  // The reference held here keeps the pin object alive after the disconnect has taken it off the
  // filter, so Connect can still be called on it.
  ComPtr<IPin> channel = Pin(meter, u"Channel 0");
  ASSERT_TRUE(channel);
  ASSERT_EQ(graph->Disconnect(Pin(meter, u"Input")), S_OK);
  ComPtr<IBaseFilter> renderer = AddSystem(CLSID_VideoRenderer, u"Meter");
  EXPECT_EQ(channel->Connect(Pin(renderer, u"Input"), nullptr), E_UNEXPECTED);
}

TEST_F(AudioLevelGraph, SettersCheckTheChannelOnlyWhileConnected) {
  Build(PcmMediaType(1, 8000, 16), StereoScript({100}), 0);
  // A mono input has channel 0 alone: 1 is the first index past the end and -1 lies below the
  // range.
  EXPECT_EQ(level->SetMeterFlags(1, 0x103), E_INVALIDARG);
  EXPECT_EQ(level->SetMeterFlags(-1, 0x103), E_INVALIDARG);
  int flags = -1;
  EXPECT_EQ(level->GetMeterFlags(1, &flags), S_FALSE) << "nothing stored on a refusal";
  EXPECT_EQ(level->SetMeterFlags(0, 0x103), S_OK);
  ASSERT_EQ(graph->Disconnect(Pin(meter, u"Input")), S_OK);
  // With no input there is no channel count to test against, so the index refused above is now
  // stored.
  EXPECT_EQ(level->SetMeterFlags(1, 0x103), S_OK);
  EXPECT_EQ(level->GetMeterFlags(1, &flags), S_OK);
  EXPECT_EQ(flags, 0x103);
  EXPECT_EQ(level->GetMeterFlags(0, &flags), S_OK) << "settings outlive the connection";
  EXPECT_EQ(flags, 0x103);
}

TEST_F(AudioLevelGraph, TwentyFourBitPcmIsAcceptedAndDrawsSilence) {
  // 3 bytes times 2 channels times 8000 frames times 2 seconds. The 0x7F bytes are far from
  // silence, so a picture at level 0 shows that 24-bit samples are not measured.
  std::vector<BYTE> bytes(3 * 2 * 8000 * 2, 0x7F);
  Build(PcmMediaType(2, 8000, 24), lvtest::Buffers(bytes, 3 * 2 * 800, kSecond / 10), 2);
  RunFor(2);
  for (int channel = 0; channel < 2; ++channel) {
    const auto frames = recorders[channel]->Frames();
    // Stops the test when too few frames came, since the loop below would pass on an empty list.
    ASSERT_GE(frames.size(), 2u);
    for (const auto& frame : frames) EXPECT_EQ(frame.bytes, ExpectedFrame(renderers[channel], 0.0f));
  }
}

class AudioLevelFilter : public ::testing::Test {
 protected:
  AudioLevelFilter() {
    EXPECT_EQ(FilterAudioLevel::CreateInstance(nullptr, nullptr, IID_IBaseFilter, filter.ppv()), S_OK);
    filter->QueryInterface(IID_IAudioLevel, level.ppv());
  }
  ComPtr<IBaseFilter> filter;
  ComPtr<IAudioLevel> level;
};

TEST_F(AudioLevelFilter, FormatsWithoutAFrameSizeAreRefused) {
  ComPtr<IPin> input;
  ASSERT_EQ(filter->FindPin(u"Input", &input.p()), S_OK);
  const struct {
    WORD channels, bits;
    HRESULT accept;
  } cases[] = {{2, 16, S_OK}, {1, 8, S_OK}, {2, 24, S_OK}, {0, 16, S_FALSE}, {2, 4, S_FALSE}};
  // Zero channels give a frame of no bytes, and 4 bits do not fill a whole byte per sample; 24
  // bits do, so that format is accepted although its level is not measured.
  for (const auto& c : cases) {
    const ryxcommon::DS::MediaType type = PcmMediaType(c.channels, 8000, c.bits);
    EXPECT_EQ(input->QueryAccept(&type), c.accept) << c.channels << "x" << c.bits;
  }
}

TEST_F(AudioLevelFilter, UnsetChannelsReportTheDefaults) {
  int width = 0, height = 0;
  // S_FALSE means nothing was stored for this channel, yet the default values are still written to
  // the outputs.
  EXPECT_EQ(level->GetMeterSize(5, &width, &height), S_FALSE);
  EXPECT_EQ(width, 96);
  EXPECT_EQ(height, 96);
  // Null outputs are allowed here, which lets a caller ask just whether something is stored.
  EXPECT_EQ(level->GetMeterSize(5, nullptr, nullptr), S_FALSE);
}

TEST_F(AudioLevelFilter, SettingsThatCannotBeDrawnAreRefused) {
  EXPECT_EQ(level->SetScaleBottom(0, 0.0f), E_INVALIDARG);
  EXPECT_EQ(level->SetScaleBottom(0, 3.0f), E_INVALIDARG);
  // NaN compares false with every number, so a plain "not below zero" test would let it through.
  EXPECT_EQ(level->SetScaleBottom(0, std::nanf("")), E_INVALIDARG);
  EXPECT_EQ(level->SetSegments(0, 0, 0x2D2D2D), E_INVALIDARG);
  EXPECT_EQ(level->SetMeterSize(0, 0, 20), E_INVALIDARG);
  EXPECT_EQ(level->SetMeterSize(0, 20, -1), E_INVALIDARG);
  EXPECT_EQ(level->GetMeterSize(0, nullptr, nullptr), S_FALSE) << "nothing stored on a refusal";
  // Valid values follow on the same channel, to show that the refusals did not block it; a segment
  // length of 1 sits right beside the refused 0.
  EXPECT_EQ(level->SetScaleBottom(0, -60.0f), S_OK);
  EXPECT_EQ(level->SetSegments(0, 1, 0x2D2D2D), S_OK);
  int length = 0;
  ryxds::MeterColour gap = 0;
  EXPECT_EQ(level->GetSegments(0, &length, &gap), S_OK);
  EXPECT_EQ(length, 1);
  EXPECT_EQ(gap, 0x2D2D2Du);
}

TEST(AudioLevelPeak, PeaksAreFractionsOfFullScaleBelowOne) {
  const struct {
    std::vector<int16_t> samples;
    float peak;
  } cases16[] = {{{}, 0.0f}, {{0, 0}, 0.0f}, {{100, -200}, 200 / 32768.0f}, {{-32768, 5}, 32767 / 32768.0f},
                 {{32767}, 32767 / 32768.0f}};
  for (const auto& c : cases16) {
    const auto bytes = lvtest::Pcm16(c.samples);
    // The samples are mono, so the frame count equals the sample count and frames lie 2 bytes
    // apart. The empty case passes a count of 0 and must give 0.
    EXPECT_EQ(FilterAudioLevel::PeakLevel16(bytes.data(), long(c.samples.size()), 2), c.peak);
  }
  // Unsigned 8-bit audio is silent at 128. So 128 gives 0, 0 gives -128 held at 127, 255 gives 127
  // and 130 gives 2. With a step of 3 bytes, two frames read 128 and 130, and the peak is 2 / 128.
  const BYTE eight[] = {128, 0, 255, 130};
  EXPECT_EQ(FilterAudioLevel::PeakLevel8(eight, 1, 1), 0.0f);
  EXPECT_EQ(FilterAudioLevel::PeakLevel8(eight, 2, 1), 127 / 128.0f);
  EXPECT_EQ(FilterAudioLevel::PeakLevel8(eight + 2, 1, 1), 127 / 128.0f);
  EXPECT_EQ(FilterAudioLevel::PeakLevel8(eight, 2, 3), 2 / 128.0f) << "one frame apart: 0 and 255 are skipped";
}

}  // namespace
