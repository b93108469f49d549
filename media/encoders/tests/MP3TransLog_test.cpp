// The transcoder's debug log "Mp3trans.txt": the banner and settings of an opened encoder, the
// lines of each sample and frame, and a failed open logged once per start while it is retried.
// This program lives in a folder of its own, where it writes the "conf/config.xml" that turns the
// debug logs on.
#include <gtest/gtest.h>

#include "media/encoders/MP3TransTypes.h"
#include "media/encoders/tests/support/MP3TransRig.h"
#include "media/framework/tests/FilterTestKit.h"
#include "media/framework/testsupport/EnabledDebugLogs.h"

namespace lvtest {
namespace {

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

class MP3TransLog : public ::testing::Test {
 public:
  std::string Text() { return m_logs.Text("Audio/Mp3/Mp3trans.txt"); }

 private:
  EnabledDebugLogs m_logs;
};

TEST_F(MP3TransLog, TheEncoderSettingsAndEverySampleAndFrame) {
  {
    MP3TransRig rig;
    rig.Build(2, 44100);
    ASSERT_TRUE(rig.ConnectAll(128));
    rig.StartByHand();
    const std::vector<int16_t> tone = Sine(8820, 2, 44100);
    for (int k = 0; k < 2; ++k) ASSERT_EQ(rig.Send(tone.data() + k * 8820, 8820, k * 100 * kMillisecond, (k + 1) * 100 * kMillisecond), S_OK);
    ASSERT_FALSE(rig.sink->Received().empty());
  }
  const std::string text = Text();
  EXPECT_EQ(Count(text, "*********** MP3s Encoder V"), 1u) << text;
  for (const char* line : {"MP3s Encoder Settings:", "\tEncoding Channels:2", "\tBit bit rate:128.000000 kBit/s",
                           "\tOutput sampling rate:44100 Hz", "PCM arrived: st=0.000000 et=0.100000 len_in=8820",
                           "MP3[1]Out- st=0.000000 et=0.026122 len="})
    EXPECT_EQ(Count(text, line), 1u) << line << "\n" << text;
  EXPECT_EQ(Count(text, "PCM consumed."), 2u) << text;
  EXPECT_EQ(Count(text, "Processing Time = "), 2u) << text;
}

TEST_F(MP3TransLog, AFailedOpenIsLoggedOncePerStart) {
  {
    MP3TransRig rig;
    rig.Build(1, 5512);
    ASSERT_EQ(rig.graph.ConnectPins(rig.source, u"Output", rig.filter, u"Input"), S_OK);
    rig.allocator = rig.source->GetPin(0)->AllocatorInUse();
    // No capability carries 5512 Hz; a type made by hand gets through to the encoder.
    ryxcommon::DS::MediaType type = MP3Trans::Mp3Type(1, 5512, 1000);
    ASSERT_EQ(rig.Config()->SetFormat(&type), S_OK);
    ASSERT_EQ(rig.graph.ConnectPins(rig.filter, u"Output", rig.sink, u"Input"), S_OK);
    rig.StartByHand();
    const std::vector<int16_t> tone = Sine(5512, 1, 5512);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(rig.Send(tone.data() + k * 551, 551, k * 100 * kMillisecond, (k + 1) * 100 * kMillisecond), S_OK);
    ASSERT_EQ(rig.filter->Stop(), S_OK);
    ASSERT_EQ(rig.filter->Run(0), S_OK);
    for (int k = 3; k < 5; ++k) EXPECT_EQ(rig.Send(tone.data() + k * 551, 551, k * 100 * kMillisecond, (k + 1) * 100 * kMillisecond), S_OK);
    EXPECT_TRUE(rig.sink->Received().empty());
  }
  const std::string text = Text();
  EXPECT_EQ(Count(text, "MP3s Encoder open failed with -2: rate 5512 Hz, 1 channels, 8000 bit/s"), 2u) << text;
  EXPECT_EQ(Count(text, "MP3s Encoder Settings:"), 0u) << text;
}

}  // namespace
}  // namespace lvtest
