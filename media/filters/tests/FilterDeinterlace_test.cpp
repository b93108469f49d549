// The deinterlace filter in a real graph: the comb of alternating rows, the planes of an I420
// frame, the flags passed on, the mode that changes nothing, and the type and persistence rules.
#include <gtest/gtest.h>

#include <random>

#include "VideoGraphKit.h"
#include "media/filters/DeinterlacePlane.h"
#include "media/filters/IDeinterlace.h"
#include "media/framework/CreationEntries.h"
#include "media/framework/testsupport/MemoryStream.h"
#include "media/framework/testsupport/RecordingSink.h"

namespace lvtest {
namespace {

using ryxcommon::DS::MediaType;

// Frames run through the filter and are compared with values worked out by hand or with the plain
// DeinterlacePlane_C, so these tests cover how the filter applies the blend to real media types.
// DeinterlaceGraph makes a fresh filter per run and returns the one frame that comes out.
// DeinterlaceRules keeps a single filter in the graph and connects it step by step: the mode
// first, then the input, then the output, after which the mode can no longer be set.
class DeinterlaceGraph : public FilterGraphRun {
 public:
  ComPtr<IBaseFilter> NewFilter(int mode = 0) {
    ComPtr<IBaseFilter> filter;
    EXPECT_EQ(CreateInstance_Deinterlace(nullptr, IID_IBaseFilter, filter.ppv()), S_OK);
    ComPtr<ryxds::IDeinterlace> settings;
    filter->QueryInterface(IID_IDeinterlace, settings.ppv());
    EXPECT_EQ(settings->SetDeinterlaceMode(mode), S_OK);
    return filter;
  }
  // A new filter per call means that no mode carries over from an earlier run.
  Bytes Filter(const MediaType& type, const Bytes& picture, int mode = 0) {
    const std::vector<RecordedFrame> frames = Run(NewFilter(mode), type, {{picture, 0, 400000}}, nullptr, 1);
    EXPECT_EQ(frames.size(), 1u);
    return frames.empty() ? Bytes{} : frames[0].bytes;
  }
};

TEST_F(DeinterlaceGraph, AlternatingRowsBecomeGreyBetweenKeptEdgeRows) {
  // A row is 64 * 3 = 192 bytes, a multiple of 4, so there is no padding to allow for.
  constexpr int kWidth = 64, kHeight = 48, kRow = kWidth * 3;
  Bytes comb(size_t(kRow * kHeight));
  for (int r = 0; r < kHeight; ++r) std::fill_n(comb.begin() + r * kRow, kRow, r % 2 ? 255 : 0);
  const Bytes out = Filter(VideoType(MEDIASUBTYPE_RGB24, kWidth, kHeight), comb);
  ASSERT_EQ(out.size(), comb.size());
  for (int r = 0; r < kHeight; ++r) {
    // Inner rows blend as (above + 2 * own + below + 2) >> 2. A black row gives (255 + 0 + 255 +
    // 2) >> 2 = 128 and a white one (0 + 510 + 0 + 2) >> 2 = 128. The first and last rows have a
    // neighbour on one side alone and are copied: 0 and 255.
    const BYTE expected = r == 0 || r == kHeight - 1 ? comb[size_t(r * kRow)] : 128;
    for (int x = 0; x < kRow; ++x) ASSERT_EQ(out[size_t(r * kRow + x)], expected) << "row " << r;
  }
}

TEST_F(DeinterlaceGraph, I420PlanesAreFilteredApartAtTheirOffsetsAndTheModeChangesNothing) {
  std::mt19937 rng(5);
  Bytes picture(320 * 240 * 3 / 2);
  for (auto& b : picture) b = BYTE(rng());
  Bytes expected(picture.size());
  // The luma plane takes 320 * 240 = 76800 bytes and each chroma plane 160 * 120 = 19200, which
  // puts the second one at 96000. Every plane keeps its own first and last row, so blending across
  // a plane border would show as a difference.
  for (const auto& [offset, width, height] : {std::tuple{0, 320, 240}, std::tuple{76800, 160, 120},
                                              std::tuple{96000, 160, 120}})
    ryxds::DeinterlacePlane_C(picture.data() + offset, expected.data() + offset, width, height, width, width);
  const MediaType type = VideoType(MEDIASUBTYPE_I420, 320, 240);
  EXPECT_EQ(Filter(type, picture), expected);
  // Modes 7 and -1 are accepted and stored, but the picture must equal the one made with mode 0.
  EXPECT_EQ(Filter(type, picture, 7), expected);
  EXPECT_EQ(Filter(type, picture, -1), expected);
}

class DeinterlaceRules : public GraphTest {
 public:
  DeinterlaceRules() {
    EXPECT_EQ(CreateInstance_Deinterlace(nullptr, IID_IBaseFilter, filter.ppv()), S_OK);
    filter->QueryInterface(IID_IDeinterlace, settings.ppv());
    filter->QueryInterface(IID_IPersistStream, persist.ppv());
    Add(filter, u"Deinterlace");
  }
  // The script is optional: tests that just connect pins pass none, and the source then keeps its
  // default behaviour.
  void ConnectInput(const MediaType& type, std::vector<ScriptedSample> script = {}) {
    SourceSettings source;
    source.type = type;
    ComPtr<TestSource> created = TestSource::Create(&alive, source);
    if (!script.empty()) created->SetScript(std::move(script), false);
    Add(ComPtr<IBaseFilter>(created.get()), u"Source");
    ASSERT_EQ(graph->ConnectDirect(Pin(Find(u"Source"), u"Output"), Pin(filter, u"Input"), nullptr), S_OK);
  }

  ComPtr<IBaseFilter> filter;
  ComPtr<ryxds::IDeinterlace> settings;
  ComPtr<IPersistStream> persist;
};

TEST_F(DeinterlaceRules, ProposedOddHeightIsRefused) {
  // The input accepts a height of 47; the even-height rule applies to a type proposed at the
  // output.
  ConnectInput(VideoType(MEDIASUBTYPE_RGB24, 64, 47));
  AddSystem(CLSID_NullRenderer, u"Renderer");
  const MediaType odd = VideoType(MEDIASUBTYPE_RGB24, 64, 47);
  EXPECT_EQ(Pin(filter, u"Output")->Connect(Pin(Find(u"Renderer"), u"In"), &odd), VFW_E_TYPE_NOT_ACCEPTED);
  // 46 is even but differs from the input's 47, so this tests that the output cannot change the
  // picture's size.
  const MediaType otherSize = VideoType(MEDIASUBTYPE_RGB24, 64, 46);
  EXPECT_EQ(Pin(filter, u"Output")->QueryAccept(&otherSize), S_FALSE);
}

TEST_F(DeinterlaceRules, InputFlagsPassOnToTheOutput) {
  const Bytes picture(64 * 48 * 2, 0x40);
  // The two samples carry opposite flags, so a flag stuck at one value fails on one of them.
  ConnectInput(VideoType(MEDIASUBTYPE_YUY2, 64, 48),
               {{picture, 0, 400000, true, true}, {picture, 400000, 800000, false, false}});
  ComPtr<RecordingSink> sink = RecordingSink::Create(&alive);
  Add(ComPtr<IBaseFilter>(sink.get()), u"Sink");
  ASSERT_EQ(graph->ConnectDirect(Pin(filter, u"Output"), Pin(sink.get(), u"Input"), nullptr), S_OK);
  ASSERT_EQ(control->Run(), S_OK);
  // Samples arrive while the graph runs on its own, so the test waits for both before stopping;
  // the indexing below needs two entries.
  ASSERT_TRUE(Within([&] { return sink->Received().size() >= 2; }));
  control->Stop();
  const std::vector<ReceivedSample> received = sink->Received();
  EXPECT_TRUE(received[0].preroll);
  EXPECT_TRUE(received[0].syncPoint);
  EXPECT_FALSE(received[1].preroll);
  EXPECT_FALSE(received[1].syncPoint);
  EXPECT_EQ(received[1].start, 400000);
  EXPECT_EQ(received[1].length, 64 * 48 * 2);
}

TEST_F(DeinterlaceRules, ModeSettingAndItsFourPersistedBytes) {
  // Starts at a value other than the default, so reading 0 shows that the getter wrote it.
  int mode = -1;
  EXPECT_EQ(settings->GetDeinterlaceMode(nullptr), E_POINTER);
  EXPECT_EQ(settings->GetDeinterlaceMode(&mode), S_OK);
  EXPECT_EQ(mode, 0);
  EXPECT_EQ(settings->SetDeinterlaceMode(0), S_OK);
  EXPECT_EQ(persist->IsDirty(), S_FALSE);
  // -2 is stored as four bytes in two's complement, low byte first: FE FF FF FF.
  EXPECT_EQ(settings->SetDeinterlaceMode(-2), S_OK);
  EXPECT_EQ(persist->IsDirty(), S_OK);
  MemoryStream saved;
  EXPECT_EQ(persist->Save(&saved, TRUE), S_OK);
  EXPECT_EQ(saved.Bytes(), (std::vector<BYTE>{0xFE, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(persist->IsDirty(), S_FALSE);
  ULARGE_INTEGER size{};
  EXPECT_EQ(persist->GetSizeMax(&size), S_OK);
  EXPECT_EQ(size.QuadPart, 4u);
  // 3 + 1 * 256 = 259, a value that uses the second byte and so checks the byte order on loading.
  MemoryStream stored(std::vector<BYTE>{3, 1, 0, 0});
  EXPECT_EQ(persist->Load(&stored), S_OK);
  settings->GetDeinterlaceMode(&mode);
  EXPECT_EQ(mode, 259);
  ConnectInput(VideoType(MEDIASUBTYPE_YUY2, 64, 48));
  AddSystem(CLSID_NullRenderer, u"Renderer");
  ASSERT_EQ(graph->ConnectDirect(Pin(filter, u"Output"), Pin(Find(u"Renderer"), u"In"), nullptr), S_OK);
  // The mode is locked while the output is connected, even though it has no effect on the picture.
  EXPECT_EQ(settings->SetDeinterlaceMode(1), E_UNEXPECTED);
}

}  // namespace
}  // namespace lvtest
