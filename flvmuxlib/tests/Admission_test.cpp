// Admission of both inputs in a running graph: scripted sources feed one multiplexer, the
// recorder shows what reaches the output handler.
#include <gtest/gtest.h>

#include "MuxTestKit.h"

namespace lvtest {
namespace {

using Bytes = std::vector<BYTE>;

class AdmissionTest : public MuxGraphTest {};

TEST_F(AdmissionTest, VideoStartsAtTheFirstKeyFrameStampedZero) {
  Feed(u"video", VideoType("VP62", 330, 250, 400000),
       {Frame(0, {1}, false), Frame(400000, {2}, false), Frame(800000, {3, 3}), Frame(1200000, {4}, false)});
  RunAll(4);
  // The two delta frames before the key frame are discarded. The key frame at 80 ms is stamped 0,
  // yet the frame after it keeps its own 120 ms and does not become 40.
  const std::vector<Packet> video = recorder.OfKind(2);
  ASSERT_EQ(video.size(), 2u);
  EXPECT_EQ(video[0].timestamp, 0u);
  EXPECT_EQ(video[0].codec, 2);
  // The first byte is the FLV frame type and codec: 1 for a key frame, 4 for VP6. The second holds
  // the cropping: 330 is 6 short of 336 and 250 is 6 short of 256, both multiples of 16, which
  // gives 0x66.
  EXPECT_EQ(video[0].body, (Bytes{0x14, 0x66, 3, 3}));
  EXPECT_EQ(video[1].timestamp, 120u);
  EXPECT_EQ(video[1].body, (Bytes{0x24, 0x66, 4}));
  EXPECT_EQ(sink.Count("VideoStarted"), 1);
  // A VP6 stream reserves room for its metadata before the first packet.
  ASSERT_FALSE(recorder.Packets().empty());
  EXPECT_EQ(recorder.Packets()[0].kind, 6);
}

TEST_F(AdmissionTest, BodiesOfTheOtherVideoCodecs) {
  Feed(u"video", VideoType("FLV1", 176, 144, 0), {Frame(0, {9, 8}), Frame(kSecond, {7}, false)});
  RunAll(2);
  const std::vector<Packet> video = recorder.OfKind(2);
  ASSERT_EQ(video.size(), 2u);
  // Codec 2 has no cropping byte, so the payload follows the flags byte directly: 0x12 for the key
  // frame and 0x22 for the inter frame.
  EXPECT_EQ(video[0].body, (Bytes{0x12, 9, 8}));
  EXPECT_EQ(video[1].body, (Bytes{0x22, 7}));
}

TEST_F(AdmissionTest, H264DecoderConfigurationAndEndOfSequence) {
  // The samples already begin with the AVC packet type (0 for the configuration, 1 for a frame)
  // and three bytes of composition time, so the multiplexer has just the flags byte to put in
  // front.
  const Bytes config{0x00, 0, 0, 0, 0x01, 0x42, 0xC0, 0x1E};
  const Bytes frame{0x01, 0, 0, 0, 0, 0, 0, 2, 0x65, 0x88};
  Feed(u"video", VideoType("FLV7", 320, 240, 333333), {Frame(0, config), Frame(0, frame), Frame(333333, frame, false)});
  RunAll(3);
  // Three samples give four packets because stopping adds the end of sequence. It takes the last
  // frame's time, 333333 units of 100 ns, which is 33 ms.
  control->Stop();
  const std::vector<Packet> video = recorder.OfKind(2);
  ASSERT_EQ(video.size(), 4u);
  Bytes expected{0x17};
  expected.insert(expected.end(), config.begin(), config.end());
  EXPECT_EQ(video[0].body, expected);
  EXPECT_EQ(video[0].codec, 1);
  EXPECT_EQ(video[1].body[0], 0x17);
  EXPECT_EQ(video[2].body[0], 0x27);
  EXPECT_EQ(video[2].timestamp, 33u);
  EXPECT_EQ(video[3].body, (Bytes{0x17, 0x02, 0x00, 0x00, 0x00}));
  EXPECT_EQ(video[3].timestamp, 33u);
  // No placeholder in an H.264 stream, and the end of sequence comes before the write-metadata call.
  for (const Packet& packet : recorder.Packets()) EXPECT_NE(packet.kind, 6);
  const std::vector<std::string> events = sink.Events();
  // Guards the index below. The event between the two that are checked is left open.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[events.size() - 3], "WriteMetadata 7");
  EXPECT_EQ(events.back(), "SessionStopped");
}

TEST_F(AdmissionTest, ZeroLengthFrameCountsAsDropped) {
  Feed(u"video", VideoType("VP62", 320, 240, 400000), {Frame(0, {1}), Frame(400000, {}, false), Frame(800000, {3})});
  RunAll(3);
  EXPECT_EQ(recorder.OfKind(2).size(), 2u);
  int32_t dropped = 0, frames = 0;
  stats->GetDroppedFrames(&dropped);
  stats->GetVideoFrames(&frames);
  // The three samples split into two frames and one drop, so an empty sample must not be counted
  // as a frame as well.
  EXPECT_EQ(dropped, 1);
  EXPECT_EQ(frames, 2);
  EXPECT_EQ(sink.Count("FrameDropped"), 1);
}

TEST_F(AdmissionTest, PrerollSamplesAreDiscarded) {
  ScriptedSample preroll = Frame(0, {1});
  preroll.preroll = true;
  Feed(u"video", VideoType("VP62", 320, 240, 400000), {preroll, Frame(400000, {2}, false), Frame(800000, {3})});
  RunAll(3);
  // The preroll sample is a key frame but does not open the stream, so the delta frame at 40 ms is
  // discarded too and just the key frame at 80 ms arrives.
  const std::vector<Packet> video = recorder.OfKind(2);
  ASSERT_EQ(video.size(), 1u);
  EXPECT_EQ(video[0].body.back(), 3);
}

TEST_F(AdmissionTest, AudioGoingBackIsMovedJustAfterThePreviousSample) {
  ComPtr<RyxFlvSDK::IAACConfig> aac = OutputInterface<RyxFlvSDK::IAACConfig>(mux);
  const uint8_t asc[] = {0x12, 0x10};
  // With the configuration set before the graph runs, the stream opens with a packet that carries
  // it, so three samples give four packets.
  aac->SetAudioSpecificConfig(asc, 2);
  Feed(u"audio", Aac(), {Frame(100 * kMs, {1}), Frame(99 * kMs, {2}), Frame(105 * kMs, {3})});
  RunAll(3);
  const std::vector<Packet> audio = recorder.OfKind(1);
  ASSERT_EQ(audio.size(), 4u);
  EXPECT_EQ(audio[0].body, (Bytes{0xAF, 0x00, 0x12, 0x10}));
  EXPECT_EQ(audio[0].timestamp, 0u);
  EXPECT_EQ(audio[1].body, (Bytes{0xAF, 0x01, 1}));
  EXPECT_EQ(audio[1].timestamp, 100u);
  EXPECT_EQ(audio[2].timestamp, 105u);  // 99 ms became 100 + 5 ms
  // Equal times pass the backward check.
  EXPECT_EQ(audio[3].timestamp, 105u);
  EXPECT_EQ(audio[3].body, (Bytes{0xAF, 0x01, 3}));
  // An AAC-only stream carries its metadata at the head: no placeholder.
  for (const Packet& packet : recorder.Packets()) EXPECT_NE(packet.kind, 6);
}

TEST_F(AdmissionTest, AudioOnlyBodiesOfMp3AndNellymoser) {
  Feed(u"audio", Nellymoser(22050), {Frame(0, Bytes(64, 5)), Frame(30 * kMs, Bytes(128, 6))});
  RunAll(2);
  const std::vector<Packet> audio = recorder.OfKind(1);
  ASSERT_EQ(audio.size(), 2u);
  EXPECT_EQ(audio[0].codec, 3);
  EXPECT_EQ(audio[0].body.size(), 65u);
  // 0x6A reads as FLV sound format 6 (Nellymoser), 22 kHz, 16 bit, mono. It accounts for the one
  // byte that each body has beyond its sample.
  EXPECT_EQ(audio[0].body[0], 0x6A);
  EXPECT_EQ(audio[1].body.size(), 129u);
  EXPECT_EQ(audio[1].timestamp, 30u);
}

TEST_F(AdmissionTest, Mp3BodyIsTheFlagsByteAndTheFrame) {
  Feed(u"audio", Mp3(22050, 1), {Frame(0, {0xFF, 0xF3, 1}), Frame(26 * kMs, {0xFF, 0xF3, 2})});
  RunAll(2);
  const std::vector<Packet> audio = recorder.OfKind(1);
  ASSERT_EQ(audio.size(), 2u);
  EXPECT_EQ(audio[1].body, (Bytes{0x2A, 0xFF, 0xF3, 2}));
  EXPECT_EQ(audio[1].codec, 4);
  EXPECT_EQ(sink.Count("AudioStarted"), 1);
}

// After `negatives` negative starts the next sample raises the wrong-timestamps event; from then
// on both inputs are ignored.
struct NegativeCase {
  const char* what;
  bool video;
  REFERENCE_TIME avgTimePerFrame;
  // The count that trips the event, not the last one tolerated. It depends on the frame rate: 26
  // at 40 ms per frame, but 16 when the type gives none.
  int negatives;
};

class NegativeTimestampTest : public AdmissionTest, public ::testing::WithParamInterface<NegativeCase> {};

TEST_P(NegativeTimestampTest, TooManyNegativeStartsStopTheStream) {
  const NegativeCase c = GetParam();
  for (int round = 0; round < 2; ++round) {
    // One fewer negative sample first: no event, and the stream still runs.
    const int negatives = c.negatives - 1 + round;
    std::vector<ScriptedSample> script;
    // Each start is 100 ns after the one before, so the times are negative without ever going
    // backwards, and the correction for backward times does not come into play.
    for (int i = 0; i < negatives; ++i) script.push_back(Frame(-kSecond + i, {1}));
    script.push_back(Frame(kSecond, {2}));
    script.push_back(Frame(2 * kSecond, {3}));
    recorder.Packets();
    DShowTest::ReleaseGraph();
    graph = CreateSystem<IFilterGraph2>(CLSID_FilterGraph);
    graph->QueryInterface(IID_IMediaControl, control.ppv());
    graph->QueryInterface(IID_IMediaEventEx, events.ppv());
    sources.clear();
    // Both rounds use the same multiplexer, so it must leave the previous graph before it is added
    // to the new one.
    mux->JoinFilterGraph(nullptr, nullptr);
    Add(mux, u"Mux");
    if (c.video)
      Feed(u"video", VideoType("VP62", 320, 240, c.avgTimePerFrame), script);
    else
      Feed(u"audio", Mp3(), script);
    // Counting from here keeps packets recorded in the earlier round out of this round's result.
    const std::size_t before = recorder.OfKind(c.video ? 2 : 1).size();
    RunAll(script.size());
    const std::vector<LONG> codes = DrainEvents();
    const std::size_t delivered = recorder.OfKind(c.video ? 2 : 1).size() - before;
    control->Stop();
    // The multiplexer outlives the round, and its input has to be free before the next round can
    // connect a new source.
    Pin(mux, c.video ? u"video" : u"audio")->Disconnect();
    if (round == 0) {
      EXPECT_EQ(std::count(codes.begin(), codes.end(), EC_USER + 3), 0) << c.what;
      EXPECT_EQ(delivered, 2u) << c.what;
    } else {
      EXPECT_EQ(std::count(codes.begin(), codes.end(), EC_USER + 3), 1) << c.what;
      // Even the two samples with valid times, at 1 s and 2 s, are ignored once the event has been
      // raised; in the first round the same two were delivered.
      EXPECT_EQ(delivered, 0u) << c.what;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Thresholds, NegativeTimestampTest,
                         ::testing::Values(NegativeCase{"video at 25 fps", true, 400000, 26},
                                           NegativeCase{"video without a frame rate", true, 0, 16},
                                           NegativeCase{"audio", false, 0, 31}));

TEST_F(AdmissionTest, QueueBeyondItsMaximumRaisesTheEventOnce) {
  std::vector<ScriptedSample> video;
  // The inclusive bound makes 65 frames, from 0 to 64 s, against a single audio sample at 0.
  // RunAll therefore gets 65 + 1 samples.
  for (int second = 0; second <= 64; ++second) video.push_back(Frame(second * kSecond, {1}));
  Feed(u"audio", Aac(), {Frame(0, {1})});
  Feed(u"video", VideoType("VP62", 320, 240, 400000), video);
  RunAll(video.size() + 1);
  const std::vector<LONG> codes = DrainEvents();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), EC_USER + 1), 1);
}

TEST_F(AdmissionTest, WithoutAHandlerTheStreamStillRuns) {
  config->SetOutput(3, nullptr);
  Feed(u"video", VideoType("VP62", 320, 240, 400000), {Frame(0, {1}), Frame(kSecond / 2, {2, 2, 2})});
  RunAll(2);
  int32_t frames = 0, videoTime = 0;
  stats->GetVideoFrames(&frames);
  stats->GetVideoTime(&videoTime);
  EXPECT_EQ(frames, 2);
  // The statistics advance although no packet is delivered: the second frame starts at half a
  // second, hence 500 ms.
  EXPECT_EQ(videoTime, 500);
  EXPECT_TRUE(recorder.Packets().empty());
}

}  // namespace
}  // namespace lvtest
