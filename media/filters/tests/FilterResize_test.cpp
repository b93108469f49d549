// The resize filter in a real graph: bundles of shared, copied and scaled pictures, the stamps
// on them, the stream count kept from the start, the frame-rate controller passing bundles on by
// reference, and the interface, persistence, type and allocator rules.
#include "media/filters/FilterResize.h"

#include <gtest/gtest.h>

#include "ResizeTestKit.h"
#include "media/filters/ResizeScaler.h"
#include "media/framework/VideoInfo.h"
#include "media/framework/testsupport/MemoryStream.h"

namespace lvtest {
namespace {

using ryxcommon::DS::MediaType;

// Both are even, so the planes divide exactly: 640 * 480 * 3 / 2 = 460800 bytes for a picture of
// the input's size, the figure the copy checks below rest on.
constexpr int kWidth = 640, kHeight = 480;

// One row of the table below. sizes and sharedWith are read at every index below streams, so they
// need at least that many entries; the size {0, 0} stands for the input's own size.
struct BundleCase {
  const char* name;
  int streams;
  std::vector<SIZE> sizes;
  std::vector<int> sharedWith;  // per stream, the first stream of its picture
  std::vector<int> copies;      // streams that get the input itself
};

// Inside the TEST_P body the name Bundles means this class and hides the fixture's Bundles()
// method, so that test works on what RunFor returns.
class Bundles : public ResizeRig, public ::testing::WithParamInterface<BundleCase> {};

// Sharing is judged by slots and content by bytes. Because sharedWith names the first stream of a
// group, two streams belong together exactly when their entries are equal: in TenStreams, streams
// 0, 1 and 4 have entry 0 and must show one slot, while stream 3 has entry 3 and must show
// another.
TEST_P(Bundles, NameOnePicturePerStreamSharedBySize) {
  const BundleCase& c = GetParam();
  const Bytes frame = RandomFrame(kWidth, kHeight, 3);
  Configure(c.streams, c.sizes);
  ConnectInput(VideoType(MEDIASUBTYPE_I420, kWidth, kHeight), {{frame, 0, 400000}});
  ASSERT_EQ(ConnectSink(false), S_OK);
  const std::vector<Bundle> bundles = RunFor(1);
  ASSERT_EQ(bundles.size(), 1u);
  const Bundle& bundle = bundles[0];
  ASSERT_EQ(bundle.count, c.streams);
  for (int i = 0; i < c.streams; ++i) {
    const SIZE size = c.sizes[std::size_t(i)];
    // A zero side falls back to the input's, so {0, 0} expects 460800 bytes and {90, 60} expects
    // 90 * 60 * 3 / 2 = 8100.
    const LONG w = size.cx ? size.cx : kWidth, h = size.cy ? size.cy : kHeight;
    EXPECT_EQ(bundle.pictures[std::size_t(i)].bytes.size(), std::size_t(w * h * 3 / 2)) << "stream " << i;
    EXPECT_EQ(bundle.slots[std::size_t(i)], bundle.slots[std::size_t(c.sharedWith[std::size_t(i)])]) << "stream " << i;
    // Comparing with the earlier streams is enough to cover each pair once. Without this loop, a
    // filter that put one slot in every place would pass the sharing check above.
    for (int j = 0; j < i; ++j) {
      if (c.sharedWith[std::size_t(j)] != c.sharedWith[std::size_t(i)]) {
        EXPECT_NE(bundle.slots[std::size_t(i)], bundle.slots[std::size_t(j)]) << i << " and " << j;
      }
    }
  }
  // The frame is random, so equal bytes mean an untouched copy; a picture that had been through
  // the scaler with changed values would not match.
  for (int i : c.copies) EXPECT_EQ(bundle.pictures[std::size_t(i)].bytes, frame) << "stream " << i;
}

// NoStreams still expects a bundle, with a count of 0. InputSizeIsACopy shows that grouping goes
// by the size as listed: {0, 0} and {640, 480} give the same picture size, yet they are expected
// in two slots.
INSTANTIATE_TEST_SUITE_P(
    Table, Bundles,
    ::testing::Values(BundleCase{"NoStreams", 0, {}, {}, {}},
                      BundleCase{"EqualSizesShareAPicture", 3, {{320, 240}, {160, 120}, {320, 240}}, {0, 1, 0}, {}},
                      BundleCase{"InputSizeIsACopy", 2, {{0, 0}, {640, 480}}, {0, 1}, {0, 1}},
                      // Buffers are sized for the input, not for the largest listed size.
                      BundleCase{"InputLargerThanEveryListedSize", 3, {{320, 240}, {0, 0}, {176, 144}}, {0, 1, 2}, {1}},
                      BundleCase{"TenStreams", 10,
                                 {{320, 240}, {320, 240}, {0, 0}, {176, 144}, {320, 240}, {0, 0}, {90, 60},
                                  {176, 144}, {640, 360}, {160, 120}},
                                 {0, 0, 2, 3, 0, 2, 6, 3, 8, 9}, {2, 5}}),
    [](const auto& info) { return std::string(info.param.name); });

// The two scripted samples differ in their last two flags, yet the loop expects the same syncPoint
// and preroll from both: the picture stamps take their times from the input but not these flags.
TEST_F(ResizeRig, BundleCarriesTheMarkerAndTheInputTimesAndPicturesTheirStamps) {
  const Bytes frame = RandomFrame(kWidth, kHeight, 4);
  Configure(2, {{320, 240}, {0, 0}});
  std::vector<ScriptedSample> script{{frame, 0, 400000, true, true}, {frame, 400000, 800000, false, false}};
  ConnectInput(VideoType(MEDIASUBTYPE_I420, kWidth, kHeight), script);
  ASSERT_EQ(ConnectSink(false), S_OK);
  const std::vector<Bundle> bundles = RunFor(2);
  ASSERT_EQ(bundles.size(), 2u);
  for (std::size_t n = 0; n < 2; ++n) {
    const Bundle& bundle = bundles[n];
    EXPECT_TRUE(bundle.marked);
    // The bundle sample's data is the array structure itself, so its length does not depend on the
    // picture sizes or the stream count.
    EXPECT_EQ(bundle.length, LONG(sizeof(InterfaceArray)));
    EXPECT_EQ(bundle.start, script[n].start);
    EXPECT_EQ(bundle.stop, script[n].stop);
    for (const Picture& picture : bundle.pictures) {
      EXPECT_EQ(picture.start, script[n].start);
      EXPECT_EQ(picture.stop, script[n].stop);
      EXPECT_TRUE(picture.syncPoint);
      EXPECT_FALSE(picture.preroll);
    }
  }
}

// The pictures of a run come from the groups of its start; a count set meanwhile waits for the
// next start, and a refused count changes nothing.
TEST_F(ResizeRig, StreamCountHoldsUntilTheNextStart) {
  // Three sizes are listed for two streams, so the third already has its size when the count is
  // raised during the run.
  Configure(2, {{320, 240}, {160, 120}, {176, 144}});
  ConnectInput(VideoType(MEDIASUBTYPE_I420, kWidth, kHeight), {}, 5);
  ASSERT_EQ(ConnectSink(false), S_OK);
  // 11 and -1 lie just outside the accepted counts. The bundles of the first run, checked for a
  // count of 2 below, show that neither refusal left a trace.
  EXPECT_EQ(resize->set_OutputStreams(11), E_INVALIDARG);
  EXPECT_EQ(resize->set_OutputStreams(-1), E_INVALIDARG);
  ASSERT_EQ(control->Run(), S_OK);
  ASSERT_TRUE(Within([&] { return Bundles().size() >= 2; }));
  EXPECT_EQ(resize->set_OutputStreams(3), S_OK);
  // Taken after the new count is set. Two further bundles are awaited because one may already have
  // been in the making at that moment; the second is then made with the new count in place.
  const size_t before = Bundles().size();
  ASSERT_TRUE(Within([&] { return Bundles().size() >= before + 2; }));
  ASSERT_EQ(control->Stop(), S_OK);
  std::vector<Bundle> bundles = Bundles();
  for (const Bundle& bundle : bundles) ASSERT_EQ(bundle.count, 2);
  // The recorded bundles pile up over the runs, so the second run is recognised by growth beyond
  // this number and read from the back of the list.
  const size_t firstRun = bundles.size();
  ASSERT_EQ(control->Run(), S_OK);
  ASSERT_TRUE(Within([&] { return Bundles().size() >= firstRun + 1; }));
  ASSERT_EQ(control->Stop(), S_OK);
  bundles = Bundles();
  EXPECT_EQ(bundles.back().count, 3);
  EXPECT_EQ(bundles.back().pictures[2].bytes.size(), std::size_t(176 * 144 * 3 / 2));
}

// Behind the frame-rate controller the bundles arrive by reference with their pictures intact;
// after every stop each picture is back with its allocator (the fixture checks that no sample
// keeps either filter alive).
TEST_F(ResizeRig, FrameRateControllerPassesBundlesOnAndReleasesEveryPicture) {
  Configure(3, {{320, 240}, {320, 240}, {0, 0}});
  ConnectInput(VideoType(MEDIASUBTYPE_I420, kWidth, kHeight), {}, 2);
  ASSERT_EQ(ConnectSink(true), S_OK);
  // The target grows with the run, 5, 10 and 15, since the bundles of earlier runs still count.
  for (int run = 1; run <= 3; ++run) RunFor(size_t(run) * 5);
  for (const Bundle& bundle : Bundles()) {
    ASSERT_EQ(bundle.count, 3);
    EXPECT_EQ(bundle.slots[0], bundle.slots[1]);
    ASSERT_EQ(bundle.pictures[2].bytes.size(), std::size_t(kWidth * kHeight * 3 / 2));
    // The numbered source fills frame n with n & 0xFF: the copy keeps it, the scaled picture
    // of a constant frame is that constant less the missing rounding of its two passes.
    const BYTE n = BYTE(bundle.start / 400000);
    // The start time gives back the frame number: a start of 1200000 is frame 3, whose copy must
    // consist of the byte 3 throughout.
    EXPECT_EQ(bundle.pictures[2].bytes, Bytes(bundle.pictures[2].bytes.size(), n));
    // Up to 3 below the constant is allowed and nothing above it: frame 100 accepts 97 to 100. The
    // sum b + 3 is computed as int, so it does not wrap for values near 255.
    for (BYTE b : bundle.pictures[0].bytes) ASSERT_TRUE(b <= n && b + 3 >= n) << int(b) << " of " << int(n);
  }
}

// Bad sizes are accepted when they are set and refused when the filter leaves the stopped state.
// Only the input is connected here, which keeps the sizes changeable between the attempts.
TEST_F(ResizeRig, StartFailsWhenASizeCannotBeScaled) {
  ConnectInput(VideoType(MEDIASUBTYPE_I420, kWidth, kHeight), {});
  FILTER_STATE state{};
  // One pixel wide leaves no chroma to scale to; a negative size is no size.
  for (const SIZE bad : {SIZE{1, 1}, SIZE{-4, 100}}) {
    Configure(2, {{320, 240}, bad});
    EXPECT_EQ(filter->Pause(), E_INVALIDARG);
    filter->GetState(0, &state);
    EXPECT_EQ(state, State_Stopped);
  }
  // With one stream the bad entry at index 1 is no longer used, and the same filter now starts: a
  // refused start does not spoil later ones.
  Configure(1, {});
  EXPECT_EQ(filter->Pause(), S_OK);
  EXPECT_EQ(filter->Stop(), S_OK);
}

TEST_F(ResizeRig, OffersTheThreePlanarTypesAtThePrimarySize) {
  // Enumerates afresh on every call, because the offer changes with the input connection and the
  // primary size.
  const auto offered = [&] {
    std::vector<MediaType> types;
    ComPtr<IEnumMediaTypes> list;
    Pin(filter, u"Output")->EnumMediaTypes(&list.p());
    AM_MEDIA_TYPE* type = nullptr;
    while (list->Next(1, &type, nullptr) == S_OK) {
      MediaType copy;
      // Next hands over a type the caller must free, so it is copied with its format block before
      // it is deleted.
      ryxcommon::DS::CopyMediaType(type, &copy, true);
      ryxcommon::DS::DeleteMediaType(&type);
      types.push_back(copy);
    }
    return types;
  };
  // Without an input there is no picture size to describe, so the offers name a subtype but carry
  // no format block.
  std::vector<MediaType> types = offered();
  ASSERT_EQ(types.size(), 3u);
  for (const MediaType& type : types) {
    EXPECT_EQ(type.formattype, FORMAT_None);
    EXPECT_EQ(type.cbFormat, 0u);
  }
  EXPECT_EQ(types[0].subtype, MEDIASUBTYPE_YV12);
  EXPECT_EQ(types[2].subtype, MEDIASUBTYPE_IYUV);

  ConnectInput(VideoType(MEDIASUBTYPE_I420, kWidth, kHeight), {});
  types = offered();
  ASSERT_EQ(types.size(), 3u);
  EXPECT_EQ(ryxcommon::DS::GetVideoWidth(&types[1]), kWidth) << "no primary size: the input's";
  EXPECT_EQ(types[1].subtype, MEDIASUBTYPE_I420);
  // In units of 100 ns, 400000 is 40 ms a frame, or 25 frames a second, taken from the input's
  // type.
  EXPECT_EQ(ryxcommon::DS::GetAvgTimePerFrame(&types[1]), 400000);
  // The primary size is list entry 0; the larger second entry has no influence on the offer.
  Configure(2, {{320, 180}, {1280, 720}});
  types = offered();
  EXPECT_EQ(ryxcommon::DS::GetVideoWidth(&types[0]), 320);
  EXPECT_EQ(ryxcommon::DS::GetVideoHeight(&types[0]), 180);

  int width = 0, height = 0;
  EXPECT_EQ(resize->get_InputSize(&width, nullptr), E_POINTER);
  EXPECT_EQ(resize->get_InputSize(&width, &height), S_OK);
  EXPECT_EQ(width, kWidth);
  EXPECT_EQ(height, kHeight);
}

TEST_F(ResizeRig, OutputTypesPassTheSizeCheck) {
  // The I420 input fixes the output subtype for the rest of the test; the checks then vary the
  // proposal and the primary size separately.
  ConnectInput(VideoType(MEDIASUBTYPE_I420, kWidth, kHeight), {});
  IPin* output = Pin(filter, u"Output");
  const MediaType yv12 = VideoType(MEDIASUBTYPE_YV12, 320, 240), i420 = VideoType(MEDIASUBTYPE_I420, 100, 50);
  EXPECT_EQ(output->QueryAccept(nullptr), E_POINTER);
  EXPECT_EQ(output->QueryAccept(&yv12), S_FALSE) << "another subtype than the input's";
  EXPECT_EQ(output->QueryAccept(&i420), S_OK) << "the proposed size is not compared";
  Configure(1, {{322, 241}});
  EXPECT_EQ(output->QueryAccept(&i420), S_FALSE) << "an odd primary height";
  // The sink is built by hand instead of through ConnectSink, since this test needs to see single
  // connection attempts fail before one succeeds.
  sink = RecordingSink::Create(&alive);
  Add(ComPtr<IBaseFilter>(sink.get()), u"Sink");
  EXPECT_EQ(output->Connect(Pin(sink.get(), u"Input"), &i420), VFW_E_TYPE_NOT_ACCEPTED);
  Configure(1, {{320, 240}});
  EXPECT_EQ(output->Connect(Pin(sink.get(), u"Input"), &yv12), VFW_E_TYPE_NOT_ACCEPTED);
  // Without a proposed type the pins settle on the input's subtype at the primary size. The two
  // refused attempts before must have left both pins unconnected for this to succeed.
  EXPECT_EQ(output->Connect(Pin(sink.get(), u"Input"), nullptr), S_OK);
  MediaType connected;
  output->ConnectionMediaType(&connected);
  EXPECT_EQ(connected.subtype, MEDIASUBTYPE_I420);
  EXPECT_EQ(ryxcommon::DS::GetVideoWidth(&connected), 320);
  EXPECT_EQ(ryxcommon::DS::GetVideoHeight(&connected), 240);
  // The input's disconnection takes the output down too.
  EXPECT_EQ(graph->Disconnect(Pin(filter, u"Input")), S_OK);
  ComPtr<IPin> peer;
  EXPECT_EQ(output->ConnectedTo(&peer.p()), VFW_E_NOT_CONNECTED);
}

// A stream asking for the input size needs the input's picture, whatever the listed sizes.
TEST_F(ResizeRig, BuffersHoldTheLargestPictureAndTheMarkerByte) {
  Configure(3, {{320, 240}, {0, 0}, {176, 144}});
  ConnectInput(VideoType(MEDIASUBTYPE_I420, kWidth, kHeight), {});
  ASSERT_EQ(ConnectSink(false), S_OK);
  ComPtr<IMemAllocator> allocator;
  ComPtr<IMemInputPin> input;
  // The sink's input pin is asked because it holds the allocator the two pins agreed on, with the
  // properties really in force.
  Pin(sink.get(), u"Input")->QueryInterface(IID_IMemInputPin, input.ppv());
  input->GetAllocator(&allocator.p());
  ALLOCATOR_PROPERTIES properties{};
  ASSERT_EQ(allocator->GetProperties(&properties), S_OK);
  // Stream 1 takes the input size, 460800 bytes, four times the 115200 of the largest listed size,
  // 320x240.
  EXPECT_GE(properties.cbBuffer, kWidth * kHeight * 3 / 2);
  EXPECT_GE(properties.cbPrefix, 1);
}

TEST_F(ResizeRig, SizesFlagAndTheirNinePersistedBytes) {
  ComPtr<IPersistStream> persist;
  filter->QueryInterface(IID_IPersistStream, persist.ppv());
  // Starts at -1 so that the 0 read from the unset entry 9 is known to have been written by the
  // call.
  SIZE size{-1, -1};
  EXPECT_EQ(resize->get_size(0, nullptr), E_POINTER);
  EXPECT_EQ(resize->get_size(10, &size), E_INVALIDARG);
  EXPECT_EQ(resize->get_size(9, &size), S_OK);
  EXPECT_EQ(size.cx, 0);
  const std::vector<SIZE> sizes{{320, 240}, {160, 120}};
  EXPECT_EQ(resize->set_size(2, nullptr), E_POINTER);
  EXPECT_EQ(resize->set_size(0, sizes.data()), E_INVALIDARG);
  EXPECT_EQ(resize->set_size(11, sizes.data()), E_INVALIDARG);
  // None of the refused calls above may mark the filter as changed.
  EXPECT_EQ(persist->IsDirty(), S_FALSE);
  EXPECT_EQ(resize->set_size(2, sizes.data()), S_OK);
  EXPECT_EQ(persist->IsDirty(), S_OK);
  EXPECT_EQ(resize->get_size(1, &size), S_OK);
  EXPECT_EQ(size.cx, 160);
  BYTE flag = 1;
  EXPECT_EQ(resize->get_UserFlag(nullptr), E_POINTER);
  EXPECT_EQ(resize->get_UserFlag(&flag), S_OK);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(resize->set_UserFlag(0xA5), S_OK);

  MemoryStream saved;
  EXPECT_EQ(persist->Save(&saved, TRUE), S_OK);
  // Two little-endian 32-bit numbers and the flag: 0x140 is 320, 0xF0 is 240, then 0xA5. Of the
  // size list only entry 0 is stored; the second size, 160x120, does not appear.
  EXPECT_EQ(saved.Bytes(), (std::vector<BYTE>{0x40, 1, 0, 0, 0xF0, 0, 0, 0, 0xA5}));
  EXPECT_EQ(persist->IsDirty(), S_FALSE);
  // The same primary size again leaves the flag.
  EXPECT_EQ(resize->set_size(1, std::vector<SIZE>{{320, 240}}.data()), S_OK);
  EXPECT_EQ(persist->IsDirty(), S_FALSE);
  ULARGE_INTEGER max{};
  EXPECT_EQ(persist->GetSizeMax(&max), S_OK);
  EXPECT_EQ(max.QuadPart, 9u);
  EXPECT_EQ(persist->Save(nullptr, TRUE), E_POINTER);

  // The same layout read back: 0x280 is 640, 0x168 is 360, and the flag is 7.
  MemoryStream stored(std::vector<BYTE>{0x80, 2, 0, 0, 0x68, 1, 0, 0, 7});
  EXPECT_EQ(persist->Load(&stored), S_OK);
  EXPECT_EQ(persist->IsDirty(), S_OK);
  EXPECT_EQ(resize->get_UserFlag(&flag), S_OK);
  EXPECT_EQ(flag, 7);
  ConnectInput(VideoType(MEDIASUBTYPE_I420, kWidth, kHeight), {});
  ASSERT_EQ(ConnectSink(false), S_OK);
  MediaType connected;
  Pin(filter, u"Output")->ConnectionMediaType(&connected);
  // The loaded 640x360 does not replace the list: entry 0 is still 320x240, and the connection
  // follows it.
  EXPECT_EQ(ryxcommon::DS::GetVideoWidth(&connected), 320) << "without a proposal: list entry 0";
  // Connected: the sizes are fixed.
  EXPECT_EQ(resize->set_size(1, std::vector<SIZE>{{640, 360}}.data()), E_UNEXPECTED);
  // The refused call must leave the list as it was, not just report an error.
  EXPECT_EQ(resize->get_size(0, &size), S_OK);
  EXPECT_EQ(size.cx, 320);
}

}  // namespace
}  // namespace lvtest
