// The interleaving of the two queues and the stream end, driven sample by sample from the test
// thread (so the arrival order is the one a case needs) into a running multiplexer.
#include <gtest/gtest.h>

#include "MuxTestKit.h"
#include "media/framework/testsupport/RecordingSink.h"

namespace lvtest {
namespace {

using Bytes = std::vector<BYTE>;

using InterleaveTest = DirectMuxTest;

TEST_F(InterleaveTest, EqualTimesLeaveVideoFirst) {
  Start(vp6, Aac());
  Audio(0);
  Video(0);
  Video(40 * kMs);
  EXPECT_EQ(Order(), (Order_t{"a0", "v0", "a0"}));  // sequence header, video, then the AAC frame
}

TEST_F(InterleaveTest, LaterAudioWaitsForALaterFrameOrTheVideoEnd) {
  Start(vp6, Aac());
  Video(0);
  Audio(10 * kMs);
  EXPECT_EQ(Order(), (Order_t{"a0", "v0"}));
  Video(40 * kMs);
  EXPECT_EQ(Order(), (Order_t{"a0", "v0", "a10"}));
  Audio(50 * kMs);
  // The video's end settles the audio tail (up to the first packet after the last frame).
  Pin(mux, u"video")->EndOfStream();
  EXPECT_EQ(Order(), (Order_t{"a0", "v0", "a10", "v40", "a50"}));
}

TEST_F(InterleaveTest, NellymoserLeavesInPairsUnlessAudioHasEnded) {
  Start(vp6, Nellymoser(22050));
  const Bytes packet(64, 7);
  Audio(0, packet);
  Video(0);
  Video(kSecond);
  EXPECT_EQ(Order(), (Order_t{"v0"}));
  Audio(12 * kMs, packet);
  Audio(23 * kMs, packet);
  const std::vector<Packet> audioPackets = recorder.OfKind(1);
  ASSERT_EQ(audioPackets.size(), 1u);
  EXPECT_EQ(audioPackets[0].body.size(), 1u + 128u);
  EXPECT_EQ(audioPackets[0].codec, 0);
  EXPECT_EQ(audioPackets[0].timestamp, 0u);
  Pin(mux, u"audio")->EndOfStream();
  EXPECT_EQ(Order(), (Order_t{"v0", "a0", "a23", "v1000"}));
  EXPECT_EQ(recorder.OfKind(1).back().body.size(), 65u);
}

TEST_F(InterleaveTest, VideoEndDeliversAacUpToTheFirstPacketAfterTheLastFrame) {
  Start(vp6, Aac());
  Video(0);
  const REFERENCE_TIME step = 1024 * kSecond / 44100;
  for (REFERENCE_TIME t = 0; t <= 12 * kSecond; t += step) Audio(t);
  Video(10 * kSecond);
  Pin(mux, u"video")->EndOfStream();
  const std::vector<Packet> audioPackets = recorder.OfKind(1);
  // The sequence header, then frames up to 10.0333 s: the last one starts at or after it.
  const REFERENCE_TIME limit = 10 * kSecond + 333333;
  const REFERENCE_TIME last = (limit + step - 1) / step * step;
  ASSERT_GE(audioPackets.size(), 2u);
  EXPECT_EQ(audioPackets.back().timestamp, uint32_t(last / kMs));
  EXPECT_EQ(audioPackets.size(), std::size_t(last / step + 2));
  // Audio after the video's end is still accepted, and settled (released) at once.
  EXPECT_EQ(Audio(13 * kSecond), S_OK);
  EXPECT_EQ(recorder.OfKind(1).size(), audioPackets.size());
}

TEST_F(InterleaveTest, Mp3WhollyAfterTheLimitIsReleased) {
  Start(vp6, Mp3());
  Audio(5 * kSecond);
  Audio(6 * kSecond);
  Video(0);
  Video(kSecond);
  Pin(mux, u"video")->EndOfStream();
  EXPECT_EQ(Order(), (Order_t{"v0", "v1000"}));
}

TEST_F(InterleaveTest, TwoEndsOfStreamPassOneDownstream) {
  ComPtr<RecordingSink> sink = RecordingSink::Create(nullptr);
  MediaType stream;
  stream.majortype = MEDIATYPE_Stream;
  ASSERT_EQ(Pin(mux, u"stream")->Connect(Pin(sink.get(), u"Input"), &stream), S_OK);
  sink->Run(0);
  Start(vp6, Aac());
  EXPECT_EQ(Pin(mux, u"video")->EndOfStream(), S_OK);
  EXPECT_EQ(Pin(mux, u"video")->EndOfStream(), S_FALSE);
  EXPECT_EQ(sink->Controls().endOfStreams, 0);
  EXPECT_EQ(Pin(mux, u"audio")->EndOfStream(), S_OK);
  EXPECT_EQ(sink->Controls().endOfStreams, 1);
  EXPECT_EQ(Video(kSecond), VFW_E_SAMPLE_REJECTED_EOS);
  sink->Stop();
  mux->Stop();
  Pin(mux, u"stream")->Disconnect();
  Pin(sink.get(), u"Input")->Disconnect();
}

TEST_F(InterleaveTest, PcmIsCutAtEachFrameAndEnds) {
  Start(vp6, Pcm(44100, 2));
  Audio(0, Bytes(4410 * 4, 3));  // 0.1 s
  Video(0);
  Video(50 * kMs);
  Video(100 * kMs);
  // A frame less than one block after the audio clock goes first: no empty cut.
  Video(100 * kMs + 1);
  Pin(mux, u"audio")->EndOfStream();
  EXPECT_EQ(Order(), (Order_t{"v0", "a0", "v50", "a50", "v100", "v100"}));
  const std::vector<Packet> pcm = recorder.OfKind(1);
  ASSERT_EQ(pcm.size(), 2u);
  EXPECT_EQ(pcm[0].body.size(), 1u + 2205 * 4);
  EXPECT_EQ(pcm[0].body[0], 0x0F);
  EXPECT_EQ(pcm[1].body.size(), 1u + 2205 * 4);
  // A sample shorter than one block is refused without a loop.
  EXPECT_EQ(Audio(200 * kMs, Bytes(2, 1)), VFW_E_SAMPLE_REJECTED_EOS);
}

TEST_F(InterleaveTest, PcmShorterThanABlockIsDropped) {
  Start(vp6, Pcm(44100, 2));
  EXPECT_EQ(Audio(0, Bytes(2, 1)), S_OK);
  Video(0);
  Audio(0, Bytes(400, 1));
  Video(kMs);
  // 1 ms of audio (44 blocks) goes first; the frame is then less than a block ahead of the audio.
  EXPECT_EQ(Order(), (Order_t{"v0", "a0", "v1"}));
  EXPECT_EQ(recorder.OfKind(1)[0].body.size(), 1u + 44 * 4);
}

TEST_F(InterleaveTest, SamplesWithoutRoomInFrontAreCopiedForTheirHeader) {
  prefix = 0;
  StartVideo(VideoType("VP62", 321, 241, 333333));
  Video(0, {7, 8, 9});
  const std::vector<Packet> video = recorder.OfKind(2);
  ASSERT_EQ(video.size(), 1u);
  EXPECT_EQ(video[0].body, (Bytes{0x14, 0xFF, 7, 8, 9}));
}

TEST_F(InterleaveTest, VideoFlushDeliversTheQueue) {
  Start(vp6, Aac());
  Video(0);
  Video(40 * kMs);
  EXPECT_EQ(Order(), Order_t{});
  Pin(mux, u"video")->BeginFlush();
  EXPECT_EQ(Order(), (Order_t{"v0", "v40"}));
  EXPECT_EQ(Video(80 * kMs), S_FALSE);
  Pin(mux, u"video")->EndFlush();
  EXPECT_EQ(Video(80 * kMs), S_OK);
}

TEST_F(InterleaveTest, StopDrainsBothQueuesBeforeTheWriteMetadataNotification) {
  NotifySink sink;
  ComPtr<IConnectionPoint> point;
  OutputInterface<IConnectionPointContainer>(mux)->FindConnectionPoint(uuidof<RyxFlvSDK::IFlvMuxNotifySink>(),
                                                                       &point.p());
  DWORD cookie = 0;
  point->Advise(&sink, &cookie);
  Start(vp6, Mp3());
  Video(0);
  Audio(10 * kMs);
  Video(40 * kMs);
  Audio(50 * kMs);
  mux->Stop();
  EXPECT_EQ(Order(), (Order_t{"v0", "a10", "v40", "a50"}));
  const std::vector<std::string> events = sink.Events();
  EXPECT_EQ(std::vector<std::string>(events.end() - 4, events.end()),
            (std::vector<std::string>{"WriteMetadata 1", "AudioStopped", "VideoStopped", "SessionStopped"}));
  point->Unadvise(cookie);
}

}  // namespace
}  // namespace lvtest
