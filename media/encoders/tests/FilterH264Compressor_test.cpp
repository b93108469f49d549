// The H.264 encoder filter in the graph manager's graph, between the resize stand-in and
// recording renderers, on x264: pins and types, settings checks, the receive path's drop rules,
// the outgoing reduction, and the encoder failures the graph hears of.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "media/encoders/KestavcConverters.h"
#include "media/encoders/tests/support/H264FilterRig.h"
#include "media/framework/VideoInfo.h"
#include "platform/com/TaskMemory.h"

namespace lvtest {
namespace {

using ryxcommon::DS::MediaType;
using ryxds::H264VideoSize;

// The library with its instance creation watched: the frame rate of every settings record, or a
// refusal.
std::atomic<bool> g_refuseCreate{false};
// One entry per instance asked for, in order of creation. Reads and writes go through
// g_createdLock.
std::vector<double> g_createdRates;
std::mutex g_createdLock;

// A refusal returns before anything is recorded, so the list holds only the calls passed on to the
// library.
void* WatchedCreate(kestavc::Resolver resolver, std::uint8_t* record, int a, int b, int c, int d) {
  if (g_refuseCreate) return nullptr;
  {
    std::lock_guard<std::mutex> lock(g_createdLock);
    g_createdRates.push_back(kestavc::ReadDouble(record, kestavc::kFrameRate));
  }
  return ryxds::KestavcWithConverters().CreateInstance(resolver, record, a, b, c, d);
}

// While set, every picture fails as one whose slice finds no room in the output.
std::atomic<bool> g_failEncode{false};

// The picture is really encoded and only the result is replaced, so the codec's own state moves on
// as usual while the filter sees a failure.
int WatchedEncode(void* instance, const std::uint8_t* pixels, int stride, int width, int height,
                  std::uint32_t fourcc, int flags, std::uintptr_t* extension) {
  const int result = ryxds::KestavcWithConverters().EncodePicture(instance, pixels, stride, width, height, fourcc,
                                                                  flags, extension);
  return g_failEncode ? -1 : result;
}

// A copy of the library's table with two entries swapped; the wrappers call the originals through
// a fresh table, so they do not call themselves.
kestavc::EntryPoints WatchedLibrary() {
  kestavc::EntryPoints library = ryxds::KestavcWithConverters();
  library.CreateInstance = WatchedCreate;
  library.EncodePicture = WatchedEncode;
  return library;
}

// A rig of its own for each case of a table.
class CaseRig final : public H264FilterRig {
  // Test is abstract without a body; the empty one lets a running test create this rig as a plain
  // local object.
  void TestBody() override {}
};

class H264FilterTest : public H264FilterRig {
 public:
  // The filter keeps a pointer to the table, which is why the table is a member and not a
  // temporary.
  H264FilterTest() : library(WatchedLibrary()) {
    filter->SetLibrary(&library);
    // The flags and the list are globals shared by the whole process, so each test clears what an
    // earlier one may have left.
    g_refuseCreate = false;
    g_failEncode = false;
    std::lock_guard<std::mutex> lock(g_createdLock);
    g_createdRates.clear();
  }
  // Walks a new enumerator on each call, so the result reflects the pins as they are now. The
  // caller owns each pin and id string it gets, hence the release and the free in the loop.
  std::vector<std::u16string> PinNames() {
    std::vector<std::u16string> names;
    ComPtr<IEnumPins> pins;
    filterBase->EnumPins(&pins.p());
    IPin* pin = nullptr;
    while (pins->Next(1, &pin, nullptr) == S_OK) {
      LPWSTR id = nullptr;
      pin->QueryId(&id);
      names.emplace_back(reinterpret_cast<const char16_t*>(id));
      CoTaskMemFree(id);
      pin->Release();
    }
    return names;
  }

  kestavc::EntryPoints library;
};

TEST_F(H264FilterTest, PinsGrowWithEachOutputConnectionAndCheckTheirStreamSize) {
  EXPECT_EQ(PinNames(), (std::vector<std::u16string>{u"Input", u"Preview", u"Output1"}));
  // Stream i belongs to the pin named Output i + 1: 160 x 96 on Output1 and 96 x 64 on Output2.
  Configure({{160, 96, 200}, {96, 64, 100}});
  source = FakeResizeSource::Create(resize);
  Add(ComPtr<IBaseFilter>(source.get()), u"Resize");
  Add(filterBase, u"H264 Compressor");
  ASSERT_EQ(graph->ConnectDirect(Pin(source.get(), u"Output"), Pin(filterBase, u"Input"), nullptr), S_OK);
  const GUID flv7 = ryxcommon::DS::FourccSubtype("FLV7");
  ComPtr<IPin> output1 = Pin(filterBase, u"Output1");
  const MediaType own(flv7, 160, 96, frameTime), stream1(flv7, 96, 64, frameTime);
  EXPECT_EQ(output1->QueryAccept(&own), S_OK) << "its own offered type";
  // A refusal from QueryAccept is S_FALSE, which is a success code, so the exact value is
  // compared.
  EXPECT_EQ(output1->QueryAccept(&stream1), S_FALSE);
  for (int i = 0; i < 2; ++i) sinks.push_back(RecordingSink::Create(nullptr));
  Add(ComPtr<IBaseFilter>(sinks[0].get()), u"Sink0");
  Add(ComPtr<IBaseFilter>(sinks[1].get()), u"Sink1");
  ASSERT_EQ(graph->ConnectDirect(output1, Pin(sinks[0].get(), u"Input"), nullptr), S_OK);
  // Connecting the last free output brings the next one.
  EXPECT_EQ(PinNames(), (std::vector<std::u16string>{u"Input", u"Preview", u"Output1", u"Output2"}));
  ComPtr<IPin> output2 = Pin(filterBase, u"Output2");
  // Stream 1 is 96 x 64: the input's size is not its size.
  EXPECT_EQ(graph->ConnectDirect(output2, Pin(sinks[1].get(), u"Input"), &own),
            VFW_E_TYPE_NOT_ACCEPTED);
  ASSERT_EQ(graph->ConnectDirect(output2, Pin(sinks[1].get(), u"Input"), nullptr), S_OK);
  MediaType connected;
  // ConnectionMediaType fills a copy, whose width shows that the negotiation settled on stream 1's
  // size.
  ASSERT_EQ(output2->ConnectionMediaType(&connected), S_OK);
  EXPECT_EQ(connected.subtype, flv7);
  EXPECT_EQ(ryxcommon::DS::GetVideoWidth(&connected), 96);
  // Output3 appears although only two streams are configured: the pins follow the connections, not
  // the stream count.
  EXPECT_EQ(PinNames(), (std::vector<std::u16string>{u"Input", u"Preview", u"Output1", u"Output2", u"Output3"}));
  // No preview renderer: the reconstructed pictures have no format and the filter cannot start.
  EXPECT_EQ(filterBase->Pause(), E_FAIL);
  // Starts as Running so that the check below fails if GetState leaves it untouched.
  FILTER_STATE state = State_Running;
  EXPECT_EQ(filterBase->GetState(0, &state), S_OK);
  EXPECT_EQ(state, State_Stopped);
}

TEST_F(H264FilterTest, InputRefusesUyvy) {
  Configure({{160, 96, 200}});
  resize.type = MediaType(MEDIASUBTYPE_UYVY, 160, 96, frameTime);
  source = FakeResizeSource::Create(resize);
  Add(ComPtr<IBaseFilter>(source.get()), u"Resize");
  Add(filterBase, u"H264 Compressor");
  // Only failure is required, since the exact code depends on how the connection attempt ends.
  EXPECT_NE(graph->ConnectDirect(Pin(source.get(), u"Output"), Pin(filterBase, u"Input"), nullptr), S_OK);
}

TEST_F(H264FilterTest, SettersCheckTheirValuesAndKeepWhatCameBefore) {
  EXPECT_EQ(settings->set_NumberOfStreams(0), E_FAIL);
  // The refused values lie just outside 1 to 10.
  EXPECT_EQ(settings->set_NumberOfStreams(11), E_FAIL);
  ASSERT_EQ(settings->set_NumberOfStreams(2), S_OK);
  // The values are checked and stored one at a time: 500 goes in, then 0 ends the call with
  // E_FAIL.
  const LONG rates[] = {500, 0};
  EXPECT_EQ(settings->set_TargetBitRates(2, rates), E_FAIL);
  LONG value = 0;
  EXPECT_EQ(settings->get_TargetBitRate(0, &value), S_OK);
  EXPECT_EQ(value, 500) << "the entry before the bad one stays";
  // With two streams, index 2 is out of range, and the getter answers that with E_POINTER.
  EXPECT_EQ(settings->get_TargetBitRate(2, &value), E_POINTER);
  // The count has to be refused before any value is read, because the array holds only two.
  EXPECT_EQ(settings->set_TargetBitRates(11, rates), E_INVALIDARG);
  EXPECT_EQ(settings->set_TargetBitRates(1, nullptr), E_POINTER);
  const LONG profiles[] = {1, 2};
  EXPECT_EQ(settings->set_Profiles(2, profiles), E_FAIL);
  EXPECT_EQ(settings->get_Profile(0, &value), S_OK);
  EXPECT_EQ(value, 1);
  const LONG keys[] = {0};
  EXPECT_EQ(settings->set_KeyFrameIntervals(1, keys), E_FAIL);
  EXPECT_EQ(settings->set_KeyFrameIntervals(-1, keys), E_INVALIDARG);
  const double fps[] = {-1};
  EXPECT_EQ(settings->set_FrameRates(1, fps), E_FAIL);
  const H264VideoSize sizes[] = {{640, 360}, {320, 180}, {160, 90}};
  // Unlike the rates, the sizes are refused as a whole: the count is checked first, so stream 0
  // does not become 640 wide.
  EXPECT_EQ(settings->set_OutputVideoSizes(3, sizes), E_INVALIDARG) << "more sizes than streams";
  const MediaType first = filter->BuildOutputType(0);
  EXPECT_EQ(ryxcommon::DS::GetVideoWidth(&first), 320) << "nothing stored";
  EXPECT_EQ(settings->set_OutputVideoSizes(2, sizes), S_OK);
  const MediaType second = filter->BuildOutputType(1);
  // This 320 comes from the second entry of sizes, now that the count fits.
  EXPECT_EQ(ryxcommon::DS::GetVideoWidth(&second), 320);
  const LONG zero = 0;
  EXPECT_EQ(settings->set_RuntimeBitRate(0, &zero, 1), E_INVALIDARG);
  // Preview streams count from 0, so with two streams 1 is the last valid index.
  EXPECT_EQ(settings->set_PreviewStream(2), E_INVALIDARG);
  EXPECT_EQ(settings->set_PreviewStream(1), S_OK);
}

TEST_F(H264FilterTest, EveryStreamTakesTheInputsFrameRate) {
  // In 100 ns units: 10000000 / 333667 is 29.97 frames a second.
  frameTime = 333667;
  Configure({{160, 96, 200}, {96, 64, 100}});
  // Valid rates, stored without complaint, yet neither may show up in the records the encoders are
  // created from.
  const double rates[] = {15, 10};
  ASSERT_EQ(settings->set_FrameRates(2, rates), S_OK);
  resize.limit = 1;
  Build(false);
  // Pausing is enough to create the encoders; the graph is never run here.
  ASSERT_EQ(control->Pause(), S_OK);
  control->Stop();
  std::lock_guard<std::mutex> lock(g_createdLock);
  ASSERT_EQ(g_createdRates.size(), 2u);
  for (double rate : g_createdRates) EXPECT_NEAR(rate, 29.97, 0.0001);
}

TEST_F(H264FilterTest, AnEncoderThatCannotOpenIsReportedToTheGraph) {
  Configure({{160, 96, 200}});
  g_refuseCreate = true;
  // With no frames to send, the event below can only come from opening the encoder, not from
  // coding a picture.
  resize.limit = 0;
  Build(false);
  // Pause still succeeds; the failure reaches the application only as an event, and only once.
  ASSERT_EQ(control->Pause(), S_OK);
  control->Stop();
  const std::vector<LONG> codes = DrainEvents();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 0x8004), 1);
  BYTE* bytes = nullptr;
  LONG length = 0;
  EXPECT_EQ(settings->get_DecoderConfiguration(0, &bytes, &length), E_FAIL);
  EXPECT_EQ(bytes, nullptr);
  g_refuseCreate = false;
  // Works with the graph stopped, once creation is allowed again, so it does not depend on an
  // encoder left over from the run.
  ASSERT_EQ(settings->get_DecoderConfiguration(0, &bytes, &length), S_OK);
  ASSERT_GT(length, 7);
  // The record opens with its version, 1, and then the profile number, 66 for Baseline.
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[1], 66) << "Baseline";
  // The buffer was allocated for the caller, who releases it with free.
  std::free(bytes);
}

TEST_F(H264FilterTest, EqualStartsAreKeptBackwardOnesDroppedAndARunOfThemEndsTheStream) {
  struct Case {
    const char* name;
    std::vector<REFERENCE_TIME> starts;
    double dropped;
    int wrongTimestampEvents;
  };
  // Each list has a good frame at one second, then 30 or 31 frames at 0, then three good frames
  // that show whether the stream still lives.
  std::vector<REFERENCE_TIME> thirty, thirtyOne;
  for (std::vector<REFERENCE_TIME>* run : {&thirty, &thirtyOne}) {
    run->push_back(10000000);
    for (int i = 0; i < (run == &thirty ? 30 : 31); ++i) run->push_back(0);
    for (int i = 1; i <= 3; ++i) run->push_back(10000000 + i * 333333);
  }
  // In the first row only 333332 is dropped, being below the last start, while the repeated 333333
  // passes. After 30 backward frames the next good one is still taken; the 31st ends the stream,
  // so the three good frames are lost too, making 34.
  const Case cases[] = {
      {"equal and 100 ns back", {0, 333333, 333333, 333332, 666666}, 1, 0},
      {"negative", {-1, 0, 333333}, 1, 0},
      {"30 bad frames", thirty, 30, 0},
      {"31 bad frames", thirtyOne, 31 + 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CaseRig rig;
    rig.Configure({{160, 96, 200}});
    rig.resize.starts = c.starts;
    rig.Build(false);
    ASSERT_EQ(rig.control->Run(), S_OK);
    // Dropped frames count as delivered: the filter accepts them from the source and reports the
    // loss only through its drop count and events.
    ASSERT_TRUE(Within([&] { return rig.source->Delivered() == LONG(c.starts.size()); }, std::chrono::seconds(60)));
    rig.Stop();
    EXPECT_EQ(rig.dropped, c.dropped);
    const std::vector<LONG> codes = rig.DrainEvents();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 0x8003), c.wrongTimestampEvents);
  }
}

TEST_F(H264FilterTest, AFrameTheEncoderCannotCodeWholeIsDropped) {
  Configure({{160, 96, 200}});
  resize.starts = {0, 333333, 666666};
  Build(false);
  g_failEncode = true;
  ASSERT_EQ(control->Run(), S_OK);
  // Here the source does see the failure, in contrast to a frame dropped for its time: all three
  // deliveries are refused.
  ASSERT_TRUE(Within([&] { return source->Refused() == 3; }, std::chrono::seconds(60)));
  Stop();
  EXPECT_EQ(source->Delivered(), 0);
  // A refused frame is entered in the filter's drop count as well.
  EXPECT_EQ(dropped, 3);
}

TEST_F(H264FilterTest, TheOutgoingReductionDropsOneFrameInEveryPeriod) {
  struct Case {
    LONG percent;
    HRESULT result;
    double dropped;  // of 30 frames
  };
  // At 70 every third frame goes, 10 of 30, and at 50 every second, 15. At 20 only one in five
  // stays, so 24 go. 95 drops the same 3 as 90. The refused values leave the rate unreduced.
  const Case cases[] = {{95, S_OK, 3}, {90, S_OK, 3}, {70, S_OK, 10}, {50, S_OK, 15},
                        {20, S_OK, 24}, {100, S_OK, 0}, {5, E_INVALIDARG, 0}, {110, E_INVALIDARG, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.percent);
    CaseRig rig;
    rig.Configure({{160, 96, 200}});
    rig.resize.limit = 30;
    ASSERT_EQ(rig.settings->set_OutgoingFrameRatePercent(0, c.percent), c.result);
    rig.Build(false);
    // The 70% case reads the first four outputs: a loaded machine codes them well after the source
    // has delivered its frames, so the run waits for them.
    rig.RunUntil(c.percent == 70 ? 4 : 0);
    EXPECT_EQ(rig.dropped, c.dropped);
    if (c.percent == 70) {
      // Period 3: the third, sixth ... frames never reach the output.
      std::vector<REFERENCE_TIME> starts;
      // Holds each output's start, with the configuration at index 0, so the coded frames begin at
      // index 1.
      for (const ReceivedSample& s : rig.sinks[0]->Received()) starts.push_back(s.start);
      ASSERT_GE(starts.size(), 4u);
      EXPECT_EQ(starts[1], 0) << "the configuration at the priming time, then frame 1";
      EXPECT_EQ(starts[2], 333333);
      // The source frames are at 0, 333333, 666666 and 999999; the jump from 333333 to 999999 is
      // the missing third.
      EXPECT_EQ(starts[3], 3 * 333333) << "frame 3 dropped";
    }
  }
}

TEST_F(H264FilterTest, ThePreviewMovesToTheRequestedStreamOnlyWithARendererThatCanChange) {
  struct Case {
    bool dynamic;
    LONG width;  // of the preview pictures
  };
  // A renderer that can change ends up with stream 1's width, 96; one that cannot stays at stream
  // 0's 160 although the setter succeeded.
  for (const Case& c : {Case{true, 96}, Case{false, 160}}) {
    SCOPED_TRACE(c.dynamic);
    CaseRig rig;
    rig.Configure({{160, 96, 200}, {96, 64, 100}});
    rig.resize.limit = 40;
    rig.dynamicPreview = c.dynamic;
    rig.Build(false);
    // Asked for after Build, when the preview is already connected, so the move needs a change of
    // format on a live connection.
    ASSERT_EQ(rig.settings->set_PreviewStream(1), S_OK);
    ASSERT_EQ(rig.control->Run(), S_OK);
    EXPECT_TRUE(Within([&] { return rig.source->Delivered() == 40 && !rig.previewSink->Received().empty(); },
                       std::chrono::seconds(60)));
    rig.Stop();
    MediaType type;
    ASSERT_EQ(Pin(rig.filterBase, u"Preview")->ConnectionMediaType(&type), S_OK);
    EXPECT_EQ(ryxcommon::DS::GetVideoWidth(&type), c.width);
    const std::vector<ReceivedSample> pictures = rig.previewSink->Received();
    ASSERT_FALSE(pictures.empty());
    // The last picture is checked, since earlier ones may predate the move: 9216 bytes for 96 x
    // 64, 23040 for 160 x 96.
    EXPECT_EQ(pictures.back().length, c.width * (c.width == 96 ? 64 : 96) * 3 / 2);
    EXPECT_TRUE(pictures.back().syncPoint);
  }
}

// For the thread checker: the streams code and deliver while another thread changes the preview,
// the bit rate and the outgoing rate, over several runs.
TEST_F(H264FilterTest, SettingsChangeWhileTheStreamsRunAndStop) {
  Configure({{160, 96, 200}, {96, 64, 100}, {64, 48, 50}});
  resize.intervalMs = 2;
  dynamicPreview = true;
  Build(false);
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    // The count carries over from run to run, so each run waits for 20 more than it found.
    const std::size_t before = Count(2);
    ASSERT_EQ(control->Run(), S_OK);
    std::atomic<bool> done{false};
    std::thread changer([&] {
      for (LONG i = 0; !done; ++i) {
        // The results are ignored on purpose: the calls only have to overlap with the streaming.
        // The steps cycle through streams 0 to 2, rates 100 to 250 and percentages 100 down to 60.
        settings->set_PreviewStream(i % 3);
        const LONG kbps = 100 + 50 * (i % 4);
        settings->set_RuntimeBitRate(0, &kbps, 1);
        settings->set_OutgoingFrameRatePercent(0, 100 - 10 * (i % 5));
        double fps = 0;
        settings->get_CurrentInputFrameRate(&fps);
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
      }
    });
    // Must not be a fatal check: returning here would destroy a thread that has not been joined,
    // which terminates the process.
    EXPECT_TRUE(Within([&] { return Count(2) >= before + 20; }, std::chrono::seconds(60)));
    done = true;
    // No setter is running any more when the graph stops and the counts are compared.
    changer.join();
    Stop();
    EXPECT_EQ(Count(0), Count(2)) << "the streams advance together";
  }
}

}  // namespace
}  // namespace lvtest
