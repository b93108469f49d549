// The VP6 encoder filter in the graph manager's graph, between the resize stand-in and recording
// renderers, on the fake VP6 driver: grouping, the receive path's drop rules, the outgoing
// reduction, key frames by time, bit-rate changes, the preview, and a worker that cannot open.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "media/encoders/FilterVP62Pyrel8E.h"
#include "media/encoders/testsupport/FakeResizeSource.h"
#include "media/encoders/testsupport/FakeVp6Driver.h"
#include "media/framework/testsupport/RecordingSink.h"
#include "platform/dshow/tests/DShowTestKit.h"

namespace lvtest {
namespace {

using ryxcommon::DS::MediaType;
using ryxds::FilterVP62Pyrel8E;
using ryxds::IVP62Pyrel8E2;
using ryxds::Vp6StreamSize;

// A stream's index is its place in the list given to Configure.
struct Stream {
  LONG width, height, kbps;
};

// A test changes frameTime first, then calls Configure, adjusts the source settings in resize,
// calls Build and finally runs the graph. Build creates the source from resize, so later changes
// to it come too late, while the filter's own settings can still be changed, even during a run.
class Vp6FilterTest : public DShowTest {
 public:
  Vp6FilterTest() {
    IBaseFilter* created = nullptr;
    EXPECT_EQ(FilterVP62Pyrel8E::CreateInstance(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&created)), S_OK);
    // Attach takes over the reference that CreateInstance returned, without adding another.
    filter.Attach(static_cast<FilterVP62Pyrel8E*>(created));
    // The fake procedure has to be in place before the filter first pauses, because that is when
    // the workers open their driver.
    filter->SetDriverProc(&FakeVp6Driver::Proc);
    filter->QueryInterface(uuidof<IVP62Pyrel8E2>(), settings.ppv());
  }
  ~Vp6FilterTest() override {
    settings.Reset();
    ReleaseGraph();
  }

  // Streams configured as the engine does; the source paces nothing.
  void Configure(const std::vector<Stream>& streams) {
    // The count must come first: the setters for rates and sizes refuse a list whose length
    // differs from it.
    ASSERT_EQ(settings->SetStreamCount(LONG(streams.size())), S_OK);
    std::vector<LONG> rates;
    std::vector<Vp6StreamSize> sizes;
    for (const Stream& s : streams) {
      rates.push_back(s.kbps);
      sizes.push_back({s.width, s.height});
    }
    ASSERT_EQ(settings->SetBitrates(LONG(rates.size()), rates.data()), S_OK);
    ASSERT_EQ(settings->SetSizes(LONG(sizes.size()), sizes.data()), S_OK);
    // The input type takes the size of stream 0, even where a later stream is larger. The source
    // gets the sizes of all the streams separately, below.
    resize.type = MediaType(MEDIASUBTYPE_I420, streams[0].width, streams[0].height, frameTime);
    resize.duration = frameTime;
    for (const Stream& s : streams) resize.sizes.push_back({int(s.width), int(s.height)});
  }
  // The graph: resize stand-in, the filter, one sink per stream (and one for the preview).
  void Build(bool preview = false) {
    source = FakeResizeSource::Create(resize);
    Add(ComPtr<IBaseFilter>(source.get()), u"Resize");
    Add(ComPtr<IBaseFilter>(filter.get()), u"VP62_PY8 Compressor");
    ASSERT_EQ(graph->ConnectDirect(Pin(source.get(), u"Output"), Pin(filter.get(), u"Input"), nullptr), S_OK);
    for (std::size_t i = 0; i < resize.sizes.size(); ++i) {
      sinks.push_back(RecordingSink::Create(nullptr));
      const std::u16string name = u"Sink" + std::u16string(1, char16_t(u'0' + i));
      Add(ComPtr<IBaseFilter>(sinks.back().get()), name.c_str());
      // Sinks are named from 0 but the filter's output pins from 1, so Output1 feeds Sink0. Adding
      // to a character gives a single digit, which is enough for nine outputs.
      const std::u16string output = u"Output" + std::u16string(1, char16_t(u'1' + i));
      ASSERT_EQ(graph->ConnectDirect(Pin(filter.get(), output.c_str()), Pin(sinks.back().get(), u"Input"), nullptr), S_OK);
    }
    if (preview) {
      previewSink = RecordingSink::Create(nullptr);
      // Decides whether this renderer takes a format change while connected, so a test must set
      // dynamicPreview before it calls Build.
      previewSink->AcceptDynamicChanges(dynamicPreview);
      Add(ComPtr<IBaseFilter>(previewSink.get()), u"Preview");
      ASSERT_EQ(graph->ConnectDirect(Pin(filter.get(), u"Preview"), Pin(previewSink.get(), u"Input"), nullptr), S_OK);
    }
  }
  // Runs until every frame has been taken and the end of stream has reached the first sink.
  void RunToEnd() {
    ASSERT_EQ(control->Run(), S_OK);
    ASSERT_TRUE(Within([&] { return sinks[0]->Controls().endOfStreams == 1; }));
    control->Stop();
  }
  std::vector<REFERENCE_TIME> Starts(int sink) {
    std::vector<REFERENCE_TIME> starts;
    for (const ReceivedSample& s : sinks[std::size_t(sink)]->Received()) starts.push_back(s.start);
    return starts;
  }
  // Frame 1 starts at 0, so with a step of 333333 frame 4 starts at 999999.
  static std::vector<REFERENCE_TIME> Times(const std::vector<int>& frames, REFERENCE_TIME step) {
    std::vector<REFERENCE_TIME> times;
    for (int f : frames) times.push_back((f - 1) * step);  // frames counted from 1
    return times;
  }
  // The settings records the fake driver got for the group of this width, in order.
  std::vector<std::vector<std::uint8_t>> RecordsOfWidth(LONG width) {
    std::vector<std::vector<std::uint8_t>> records;
    for (const auto& record : driver.SettingsRecords()) {
      std::int32_t w;
      // The width is the 32-bit word at byte 12 of a settings record. The bit-rate test reads the
      // rate from byte 28 in the same way.
      std::memcpy(&w, record.data() + 12, 4);
      if (w == width) records.push_back(record);
    }
    return records;
  }

  // Declared first and so destroyed last, after the filter and the sinks have been released.
  FakeVp6Driver driver;
  ComPtr<FilterVP62Pyrel8E> filter;
  ComPtr<IVP62Pyrel8E2> settings;
  // In units of 100 ns, so about 30 frames per second. Configure copies it into the media type and
  // the source's frame duration.
  REFERENCE_TIME frameTime = 333333;
  ResizeSourceSettings resize;
  ComPtr<FakeResizeSource> source;
  std::vector<ComPtr<RecordingSink>> sinks;
  ComPtr<RecordingSink> previewSink;
  bool dynamicPreview = false;
};

TEST(Vp6StreamGroupsTest, GroupsBySizeLargestFirstAndByBitRateWithin) {
  struct Case {
    std::vector<Vp6StreamSize> sizes;
    std::vector<LONG> rates;
    std::vector<std::vector<int>> groups;  // stream indices
  };
  // The first two rows differ only in their rates: streams 0 and 2 share a size, and whichever has
  // the higher rate leads the group. 640x360 and 480x480 both cover 230400 pixels yet stay apart,
  // and the 640x360 stream comes first whichever way they are listed, so input order does not
  // settle that tie.
  const Case cases[] = {
      {{{640, 480}, {320, 240}, {640, 480}}, {800, 300, 500}, {{0, 2}, {1}}},
      {{{640, 480}, {320, 240}, {640, 480}}, {500, 300, 800}, {{2, 0}, {1}}},
      {{{640, 360}, {480, 480}}, {500, 500}, {{0}, {1}}},
      {{{480, 480}, {640, 360}}, {500, 500}, {{0}, {1}}},
      {{{320, 240}, {1280, 720}, {640, 360}}, {300, 1500, 700}, {{1}, {2}, {0}}},
  };
  for (const Case& c : cases) {
    const std::vector<ryxds::Vp6Group> groups = ryxds::GroupStreams(int(c.sizes.size()), c.sizes.data(), c.rates.data());
    std::vector<std::vector<int>> streams;
    // Reduces the groups to bare stream indices, so that they can be compared with the table in
    // one step.
    for (const auto& g : groups) {
      streams.emplace_back();
      for (const auto& e : g.entries) streams.back().push_back(e.stream);
    }
    EXPECT_EQ(streams, c.groups) << c.sizes.size() << " streams, first " << c.sizes[0].width;
  }
}

TEST_F(Vp6FilterTest, GroupsShareOneWorkerEach) {
  Configure({{640, 480, 800}, {320, 240, 300}, {640, 480, 500}});
  // Asked before the graph exists, so the answer comes from the configured sizes alone. Stream 1
  // is the only one of its size, while stream 2 shares 640x480 with stream 0. The starting 7 shows
  // that the 0 is really written.
  BYTE sharing = 7;
  EXPECT_EQ(settings->IsStreamSharingEncoder(1, &sharing), S_OK);
  EXPECT_EQ(sharing, 0);
  EXPECT_EQ(settings->IsStreamSharingEncoder(2, &sharing), S_OK);
  EXPECT_EQ(sharing, 1);
  EXPECT_EQ(settings->IsStreamSharingEncoder(3, &sharing), E_INVALIDARG);
  resize.limit = 3;
  Build();
  RunToEnd();
  EXPECT_EQ(driver.Codes().size() > 0, true);
  int opens = 0;
  for (UINT code : driver.Codes()) opens += code == DRV_OPEN;
  // Three streams in two sizes open the driver twice, once for each group.
  EXPECT_EQ(opens, 2);
  // Each stream gets its own coded frames: the fake codec writes the stream's place in its group.
  const int positions[] = {0, 0, 1};
  for (int s = 0; s < 3; ++s) {
    const std::vector<ReceivedSample> received = sinks[std::size_t(s)]->Received();
    ASSERT_EQ(received.size(), 3u) << s;
    EXPECT_EQ(received[0].firstByte, positions[s]) << s;
    // The fake frame's length also depends on the place: 16 bytes for streams 0 and 1, and 24 for
    // stream 2.
    EXPECT_EQ(received[0].length, 16 + 8 * positions[s]) << s;
    EXPECT_TRUE(received[0].syncPoint);
    EXPECT_FALSE(received[1].syncPoint);
  }
  // One record for 640x480, although two streams use that size: settings go to the driver per
  // group.
  EXPECT_EQ(RecordsOfWidth(640).size(), 1u);
  EXPECT_EQ(RecordsOfWidth(320).size(), 1u);
}

TEST_F(Vp6FilterTest, NegativeAndBackwardTimestampsAreDroppedAndEqualOnesKept) {
  Configure({{64, 48, 300}});
  // -5 is dropped as negative and 1 because it lies behind the 2 already taken. The dropped 1 does
  // not move the mark, and the later 2s equal it, so they pass. That leaves 0, 2, 2, 2 and a drop
  // count of 2.
  resize.starts = {-5, 0, 2, 1, 2, 2};
  Build();
  RunToEnd();
  EXPECT_EQ(Starts(0), (std::vector<REFERENCE_TIME>{0, 2, 2, 2}));
  double dropped = 0;
  EXPECT_EQ(settings->GetDroppedTotal(&dropped), S_OK);
  EXPECT_EQ(dropped, 2.0);
}

TEST_F(Vp6FilterTest, TooManyRejectedFramesTellTheGraphAndIgnoreTheRest) {
  frameTime = 400000;  // 25 frames per second
  Configure({{64, 48, 300}});
  // The first frame starts at one second, so the zeros that follow all lie behind it.
  resize.starts.push_back(10000000);
  for (int i = 0; i < 27; ++i) resize.starts.push_back(0);  // backward
  // These five have good timestamps but arrive after the limit was passed, so they are ignored
  // too.
  for (int i = 1; i <= 5; ++i) resize.starts.push_back(10000000 + i * frameTime);
  Build();
  RunToEnd();
  EXPECT_EQ(Starts(0), (std::vector<REFERENCE_TIME>{10000000}));
  const std::vector<LONG> codes = DrainEvents();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 0x8003), 1);
  double dropped = 0;
  settings->GetDroppedTotal(&dropped);
  // The 27 backward frames and the 5 ignored ones add up to 32, so ignored frames count as
  // dropped. The event above is still sent only once.
  EXPECT_EQ(dropped, 32.0);
}

struct Reduction {
  LONG percent;
  std::vector<int> kept;  // frames counted from 1
};

void PrintTo(const Reduction& r, std::ostream* out) { *out << r.percent << "%"; }

class Vp6ReductionTest : public Vp6FilterTest, public ::testing::WithParamInterface<Reduction> {};

TEST_P(Vp6ReductionTest, KeepsItsShareOfTheFrames) {
  Configure({{64, 48, 300}});
  resize.limit = 12;
  Build();
  // Set after the graph is built but before it runs, so the share applies from the first frame.
  ASSERT_EQ(settings->SetOutgoingFpsPercent(0, GetParam().percent), S_OK);
  RunToEnd();
  EXPECT_EQ(Starts(0), Times(GetParam().kept, frameTime));
}

// At 80 percent every fifth frame is left out, here 5 and 10, and 85 gives exactly the same
// frames. At 50 every second frame stays, starting with the first. At 30 and 20 the opening frames
// go instead: the first one kept is frame 4 or frame 5, and then every third or fifth.
INSTANTIATE_TEST_SUITE_P(Percentages, Vp6ReductionTest,
                         ::testing::Values(Reduction{80, {1, 2, 3, 4, 6, 7, 8, 9, 11, 12}},
                                           Reduction{85, {1, 2, 3, 4, 6, 7, 8, 9, 11, 12}},
                                           Reduction{50, {1, 3, 5, 7, 9, 11}},
                                           Reduction{30, {4, 7, 10}},
                                           Reduction{20, {5, 10}},
                                           Reduction{100, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}));

TEST_F(Vp6FilterTest, OutgoingPercentagesOutsideTheRangeAreRefused) {
  EXPECT_EQ(settings->SetOutgoingFpsPercent(0, 5), E_INVALIDARG);
  EXPECT_EQ(settings->SetOutgoingFpsPercent(0, 110), E_INVALIDARG);
  EXPECT_EQ(settings->SetOutgoingFpsPercent(0, 10), S_OK);
}

TEST_F(Vp6FilterTest, AKeyFrameIntervalForcesTheFirstFrameAndThenOneEveryInterval) {
  frameTime = 5000000;  // half a second
  Configure({{64, 48, 300}});
  resize.limit = 10;
  // The interval is in milliseconds: 2000 covers four half-second frames, so the key frames are 0,
  // 4 and 8.
  ASSERT_EQ(settings->SetKeyFrameInterval(2000), S_OK);
  Build();
  RunToEnd();
  std::vector<int> keys;
  const std::vector<ReceivedSample> received = sinks[0]->Received();
  // No frame is dropped in this run, so a position in the received list is also the frame's
  // number.
  for (std::size_t i = 0; i < received.size(); ++i)
    if (received[i].syncPoint) keys.push_back(int(i));
  EXPECT_EQ(keys, (std::vector<int>{0, 4, 8}));
}

// The change reaches the group that holds stream 0 (here the second, smaller one) at the next
// forced key frame, or on the next frame, forced, when it must not wait.
class Vp6BitRateChangeTest : public Vp6FilterTest, public ::testing::WithParamInterface<bool> {};

TEST_P(Vp6BitRateChangeTest, ReachesStreamZerosGroupAtTheNextKeyFrameOrAtOnce) {
  {
    const bool now = GetParam();
    Vp6FilterTest& test = *this;
    FakeVp6Driver& caseDriver = driver;
    test.frameTime = 5000000;
    // Stream 0 is the small one, so its group is sorted behind that of stream 1. A change applied
    // to the first group would reach the wrong encoder.
    test.Configure({{320, 240, 300}, {640, 480, 800}});
    test.resize.limit = 6;
    // Spacing out the frames leaves time to make the change before all six have been sent.
    test.resize.intervalMs = 30;
    ASSERT_EQ(test.settings->SetKeyFrameInterval(2000), S_OK);
    test.Build();
    ASSERT_EQ(test.control->Run(), S_OK);
    // Waiting for a delivered frame puts the change after the opening key frame, so that one can't
    // carry it.
    ASSERT_TRUE(Within([&] { return test.sinks[0]->Received().size() >= 1; }));
    ASSERT_EQ(test.settings->ChangeBitrate(0, 700, now ? 1 : 0), S_OK);
    LONG rate = 0;
    EXPECT_EQ(test.settings->GetBitrate(0, &rate), S_OK);
    // The getter shows the new rate at once, even when the encoder gets it only at a later key
    // frame.
    EXPECT_EQ(rate, 700);
    ASSERT_TRUE(Within([&] { return test.sinks[0]->Controls().endOfStreams == 1; }));
    test.control->Stop();
    const std::vector<ReceivedSample> received = test.sinks[0]->Received();
    ASSERT_EQ(received.size(), 6u);
    // The change shows as a re-sent record of the small group with the new rate.
    const auto records = caseDriver.SettingsRecords();
    // Each frame is compressed twice, once per group, so halving the compress calls seen before
    // the new record gives the number of the frame it applies to. Eight calls, or nine when one
    // group is ahead, both give 4.
    int changedAt = -1, compresses = 0;
    for (const DriverMessage& m : caseDriver.Messages()) {
      if (m.message == ICM_COMPRESS) ++compresses;
      std::int32_t width = 0, kbps = 0;
      if (m.message == ICM_SETSTATE) {
        std::memcpy(&width, m.record.data() + 12, 4);
        std::memcpy(&kbps, m.record.data() + 28, 4);
        if (width == 320 && kbps == 700 && changedAt < 0) changedAt = compresses / 2;  // frames coded before it
      }
    }
    ASSERT_GE(changedAt, 1);
    // In both modes the first frame coded at the new rate has to be a key frame.
    EXPECT_TRUE(received[std::size_t(changedAt)].syncPoint) << changedAt;
    if (!now) {
      // Half-second frames and an interval of 2000 ms force key frames at 0 and 4, so a change
      // that waits lands on frame 4.
      EXPECT_EQ(changedAt, 4);
    }
    // The larger group kept its rate.
    for (const auto& record : test.RecordsOfWidth(640)) {
      std::int32_t kbps;
      std::memcpy(&kbps, record.data() + 28, 4);
      EXPECT_EQ(kbps, 800);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(When, Vp6BitRateChangeTest, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Now" : "AtTheNextKeyFrame"); });

// A renderer that takes the size change shows stream 1, position 1 of the shared group; one
// without IPinConnection clears the request and keeps stream 0.
class Vp6PreviewTest : public Vp6FilterTest, public ::testing::WithParamInterface<bool> {};

TEST_P(Vp6PreviewTest, APreviewOfASharedStreamRendersItsPlaceInTheGroup) {
  {
    const bool dynamic = GetParam();
    Vp6FilterTest& test = *this;
    FakeVp6Driver& caseDriver = driver;
    test.dynamicPreview = dynamic;
    // Equal sizes put both streams in one group, and the lower rate gives stream 1 place 1.
    test.Configure({{64, 48, 800}, {64, 48, 500}});
    test.resize.limit = 20;
    test.resize.intervalMs = 2;
    ASSERT_EQ(test.settings->SetPreviewStream(1), S_OK);
    test.Build(true);
    test.RunToEnd();
    std::vector<LONG> positions;
    // The messages are kept in the order sent, and the record of a preview request starts with the
    // place wanted.
    for (const DriverMessage& m : caseDriver.Messages())
      if (m.message == vp6::VP6_GET_PREVIEW_FRAME) positions.push_back(*reinterpret_cast<const LONG*>(m.record.data()));
    ASSERT_FALSE(positions.empty());
    // Only the first request is checked, so the renderer's answer must have been settled before
    // any frame was previewed.
    EXPECT_EQ(positions.front(), dynamic ? 1 : 0);
    EXPECT_GE(test.previewSink->Received().size(), 1u);
    // A 4:2:0 picture takes one and a half bytes per pixel, here 4608 bytes.
    EXPECT_EQ(test.previewSink->Received()[0].length, 64 * 48 * 3 / 2);
  }
}

INSTANTIATE_TEST_SUITE_P(Renderers, Vp6PreviewTest, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "Dynamic" : "Fixed"); });

TEST_F(Vp6FilterTest, AWorkerThatCannotOpenLeavesTheFilterStopped) {
  Configure({{64, 48, 300}, {32, 24, 200}});
  Build();
  // Two sizes need two workers. The failure has to reach the caller of Pause and leave neither of
  // them holding a driver instance.
  driver.FailOpen(true);
  EXPECT_EQ(filter->Pause(), E_FAIL);
  FILTER_STATE state = State_Running;
  filter->GetState(0, &state);
  EXPECT_EQ(state, State_Stopped);
  EXPECT_EQ(driver.OpenInstances(), 0);
  // A failed start must not spoil the filter: once the driver opens again, the same filter pauses
  // without being rebuilt.
  driver.FailOpen(false);
  EXPECT_EQ(filter->Pause(), S_OK);
  filter->Stop();
}

TEST_F(Vp6FilterTest, StartingWithoutAConnectedOutputFails) {
  Configure({{64, 48, 300}});
  source = FakeResizeSource::Create(resize);
  // The pins are connected directly, without the graph, and the outputs are left open on purpose.
  ASSERT_EQ(Pin(source.get(), u"Output")->Connect(Pin(filter.get(), u"Input"), nullptr), S_OK);
  EXPECT_EQ(filter->Pause(), VFW_E_NOT_CONNECTED);
  // No graph takes this connection down, so both ends are disconnected by hand. Connected pins
  // hold references to each other and would keep the two filters alive.
  Pin(source.get(), u"Output")->Disconnect();
  Pin(filter.get(), u"Input")->Disconnect();
}

// Three groups coding side by side while another thread changes the bit rate, the outgoing rate
// and the preview stream, and the graph starts and stops over and over (a thread-sanitizer target).
TEST_F(Vp6FilterTest, SettingsChangeFromAnotherThreadWhileGroupsCode) {
  driver.SetDelay(1);
  // Streams 0 and 3 share a size, so four streams make three groups.
  Configure({{64, 48, 800}, {32, 24, 300}, {16, 16, 200}, {64, 48, 500}});
  resize.intervalMs = 1;
  dynamicPreview = true;
  Build(true);
  // Written by this thread and read by the other, so it has to be atomic.
  std::atomic<bool> done{false};
  std::thread adjuster([&] {
    // All values stay within the accepted ranges: rates from 400 to 590, shares from 50 to 100
    // percent and streams 0 to 3. The last argument of ChangeBitrate alternates between waiting
    // for a key frame and changing at once.
    for (int i = 0; !done; ++i) {
      settings->ChangeBitrate(0, 400 + 10 * (i % 20), BYTE(i % 2));
      settings->SetOutgoingFpsPercent(0, 50 + 10 * (i % 6));
      settings->SetPreviewStream(i % 4);
      double fps;
      settings->GetIncomingFps(&fps);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  for (int round = 0; round < 8; ++round) {
    ASSERT_EQ(control->Run(), S_OK);
    // A sink keeps its samples from earlier rounds, so progress is measured from the count at the
    // start of the round. Stream 2 is watched because the outgoing share is changed for stream 0
    // only.
    const std::size_t before = sinks[2]->Received().size();
    EXPECT_TRUE(Within([&] { return sinks[2]->Received().size() >= before + 3; })) << round;
    ASSERT_EQ(control->Stop(), S_OK);
  }
  done = true;
  // The thread uses the fixture's members by reference, so it must have ended before they are
  // destroyed.
  adjuster.join();
  // Checked after the last Stop: none of the eight rounds may leave a driver instance open.
  EXPECT_EQ(driver.OpenInstances(), 0);
  EXPECT_GE(sinks[3]->Received().size(), 24u);
}

}  // namespace
}  // namespace lvtest
