// The crop filter: frames of ffmpeg's test picture cropped in a real graph and compared byte for
// byte with ffmpeg's crop of the same frames; then the interface, persistence, type and
// connection rules, and the margins that are refused.
#include <gtest/gtest.h>

#include "VideoGraphKit.h"
#include "media/filters/ICrop.h"
#include "media/framework/CreationEntries.h"
#include "media/framework/VideoInfo.h"
#include "media/framework/testsupport/MemoryStream.h"

namespace lvtest {
namespace {

using ryxcommon::DS::MediaType;

// Margins are pixels cut from each side, and the same values feed both the filter's SetCrop and
// ffmpeg's crop expression, so the two results can be compared as raw bytes. CropGraph sets them
// on a new filter before the graph is connected, then runs one frame through it; FfmpegCrops
// repeats that over a table of formats and sizes. CropFilterRules connects by hand instead, the
// input before the output, because the output's size follows from the input type and the margins
// together.
struct Margins {
  int left, top, right, bottom;
};

// ffmpeg's crop takes width, height, x and y, so the right and bottom margins appear just in the
// size. 320x240 with margins 2, 10, 30, 0 gives crop=288:230:2:10.
std::string CropFilter(int width, int height, const Margins& m) {
  return "crop=" + std::to_string(width - m.left - m.right) + ":" + std::to_string(height - m.top - m.bottom) + ":" +
         std::to_string(m.left) + ":" + std::to_string(m.top);
}

class CropGraph : public FilterGraphRun {
 public:
  // The margins have to be set before the filter is connected, because SetCrop is refused once the
  // output has a peer.
  ComPtr<IBaseFilter> NewCrop(const Margins& m) {
    ComPtr<IBaseFilter> filter;
    EXPECT_EQ(CreateInstance_Crop(nullptr, IID_IBaseFilter, filter.ppv()), S_OK);
    ComPtr<ryxds::ICrop> crop;
    filter->QueryInterface(IID_ICrop, crop.ppv());
    EXPECT_EQ(crop->SetCrop(m.left, m.top, m.right, m.bottom), S_OK);
    return filter;
  }
  // Runs one frame lasting 400000 units, or 40 ms. If no frame arrives the result is empty, so the
  // caller's comparison fails instead of reading past the end of the list.
  Bytes Crop(const GUID& subtype, const Bytes& picture, int width, int height, const Margins& m) {
    const std::vector<RecordedFrame> frames =
        Run(NewCrop(m), VideoType(subtype, width, height), {{picture, 0, 400000}}, nullptr, 1);
    EXPECT_EQ(frames.size(), 1u);
    return frames.empty() ? Bytes{} : frames[0].bytes;
  }
};

// pixFmt and subtype must describe the same memory layout, since the same picture bytes go to
// ffmpeg and to the filter.
struct CropCase {
  const char* pixFmt;
  GUID subtype;
  int width, height;
  Margins margins;
};

class FfmpegCrops : public CropGraph, public ::testing::WithParamInterface<CropCase> {};

TEST_P(FfmpegCrops, EqualFfmpegsCropByteForByte) {
  const CropCase& c = GetParam();
  const Bytes picture = TestPicture(c.width, c.height, c.pixFmt);
  ASSERT_FALSE(picture.empty()) << "ffmpeg made no picture";
  // The pixel format is the same on both sides, so ffmpeg does no conversion that could change a
  // byte.
  const Bytes theirs = FfmpegConvert(picture, c.width, c.height, c.pixFmt, c.pixFmt, CropFilter(c.width, c.height, c.margins));
  ASSERT_FALSE(theirs.empty());
  const Bytes ours = Crop(c.subtype, picture, c.width, c.height, c.margins);
  // The size is tested apart from the bytes, because a picture of another shape could have the
  // same byte count.
  EXPECT_EQ(ryxcommon::DS::GetVideoWidth(&rendered), c.width - c.margins.left - c.margins.right);
  EXPECT_EQ(ryxcommon::DS::GetVideoHeight(&rendered), c.height - c.margins.top - c.margins.bottom);
  // Comparing inside EXPECT_TRUE keeps a failure to the two sizes; EXPECT_EQ would print the
  // contents of the buffers.
  EXPECT_TRUE(ours == theirs) << "sizes " << ours.size() << " and " << theirs.size();
}

// The I420 margins are all even, because chroma is halved in both directions. YUY2 shares chroma
// between two neighbouring pixels of one row, so its top and bottom margins may be odd while left
// and right stay even. Zero margins check that the whole picture passes unchanged.
INSTANTIATE_TEST_SUITE_P(
    Table, FfmpegCrops,
    ::testing::Values(CropCase{"yuv420p", MEDIASUBTYPE_I420, 320, 240, {0, 0, 0, 0}},
                      CropCase{"yuv420p", MEDIASUBTYPE_I420, 320, 240, {8, 4, 8, 4}},
                      CropCase{"yuv420p", MEDIASUBTYPE_I420, 320, 240, {2, 10, 30, 0}},
                      CropCase{"yuv420p", MEDIASUBTYPE_I420, 1280, 720, {0, 0, 0, 0}},
                      CropCase{"yuv420p", MEDIASUBTYPE_I420, 1280, 720, {64, 40, 16, 8}},
                      CropCase{"yuyv422", MEDIASUBTYPE_YUY2, 320, 240, {0, 0, 0, 0}},
                      CropCase{"yuyv422", MEDIASUBTYPE_YUY2, 320, 240, {8, 3, 4, 1}},
                      CropCase{"yuyv422", MEDIASUBTYPE_YUY2, 1280, 720, {100, 7, 60, 13}}),
    [](const auto& info) {
      // Test names must be unique and free of punctuation, so the values are joined with
      // underscores, as in yuv420p_320x240_8_4_8_4.
      const CropCase& c = info.param;
      return std::string(c.pixFmt) + "_" + std::to_string(c.width) + "x" + std::to_string(c.height) + "_" +
             std::to_string(c.margins.left) + "_" + std::to_string(c.margins.top) + "_" +
             std::to_string(c.margins.right) + "_" + std::to_string(c.margins.bottom);
    });

// Rows go in memory order: a bottom-up bitmap loses its first memory rows, the picture's bottom.
TEST_F(CropGraph, BottomUpRgb24TopMarginDropsTheFirstMemoryRows) {
  // A row is 320 * 3 = 960 bytes, a multiple of 4, so the bitmap has no row padding and matches
  // ffmpeg's packed bytes.
  const Bytes picture = TestPicture(320, 240, "bgr24");
  const Margins m{0, 10, 0, 0};
  // ffmpeg takes the first bytes for the top row, so its top margin also drops the first rows in
  // memory, and the two results agree.
  const Bytes theirs = FfmpegConvert(picture, 320, 240, "bgr24", "bgr24", CropFilter(320, 240, m));
  const Bytes ours = Crop(MEDIASUBTYPE_RGB24, picture, 320, 240, m);
  ASSERT_EQ(ours.size(), size_t(320 * 3 * 230));
  EXPECT_TRUE(ours == theirs);
}

class CropFilterRules : public GraphTest {
 public:
  CropFilterRules() {
    EXPECT_EQ(CreateInstance_Crop(nullptr, IID_IBaseFilter, filter.ppv()), S_OK);
    filter->QueryInterface(IID_ICrop, crop.ppv());
    filter->QueryInterface(IID_IPersistStream, persist.ppv());
    Add(filter, u"Crop");
  }
  // Connects the input but leaves the renderer unconnected in the graph, so a test can still
  // change margins before it calls ConnectOutput.
  void ConnectInput(const MediaType& type) {
    SourceSettings source;
    source.type = type;
    Add(ComPtr<IBaseFilter>(TestSource::Create(&alive, source).get()), u"Source");
    ASSERT_EQ(graph->ConnectDirect(Pin(Find(u"Source"), u"Output"), Pin(filter, u"Input"), nullptr), S_OK);
    AddSystem(CLSID_NullRenderer, u"Renderer");
  }
  // A null type leaves the choice to the pins; a given type is the one proposed for the
  // connection.
  HRESULT ConnectOutput(const AM_MEDIA_TYPE* type) {
    return graph->ConnectDirect(Pin(filter, u"Output"), Pin(Find(u"Renderer"), u"In"), type);
  }
  bool Connected(IPin* pin) {
    ComPtr<IPin> peer;
    return pin->ConnectedTo(&peer.p()) == S_OK;
  }

  ComPtr<IBaseFilter> filter;
  ComPtr<ryxds::ICrop> crop;
  ComPtr<IPersistStream> persist;
};

// 320 - 8 - 8 = 304 and 240 - 4 - 4 = 232.
TEST_F(CropFilterRules, Margins8_4_8_4Give304x232WithTheInputFrameTime) {
  ASSERT_EQ(crop->SetCrop(8, 4, 8, 4), S_OK);
  ConnectInput(VideoType(MEDIASUBTYPE_I420, 320, 240));
  ASSERT_EQ(ConnectOutput(nullptr), S_OK);
  MediaType output;
  Pin(filter, u"Output")->ConnectionMediaType(&output);
  EXPECT_EQ(output.subtype, MEDIASUBTYPE_I420);
  EXPECT_EQ(ryxcommon::DS::GetVideoWidth(&output), 304);
  EXPECT_EQ(ryxcommon::DS::GetVideoHeight(&output), 232);
  EXPECT_EQ(ryxcommon::DS::GetAvgTimePerFrame(&output), 400000);
  EXPECT_EQ(crop->SetCrop(0, 0, 0, 0), E_UNEXPECTED) << "margins are fixed while the output is connected";
}

TEST_F(CropFilterRules, SettingsInterfaceAndSixteenPersistedBytes) {
  RECT margins{};
  EXPECT_EQ(crop->GetCrop(nullptr), E_POINTER);
  EXPECT_EQ(crop->GetCrop(&margins), S_OK);
  EXPECT_EQ(margins.left + margins.top + margins.right + margins.bottom, 0);
  EXPECT_EQ(crop->SetCrop(0, 0, 0, 0), S_OK);
  EXPECT_EQ(persist->IsDirty(), S_FALSE) << "the current values change nothing";
  // 258 is 0x0102 and needs two bytes, so the saved 2, 1, 0, 0 shows that the low byte comes
  // first.
  EXPECT_EQ(crop->SetCrop(1, 2, 3, 258), S_OK);
  EXPECT_EQ(persist->IsDirty(), S_OK);
  MemoryStream saved;
  // TRUE asks Save to clear the dirty flag, which the next line relies on.
  EXPECT_EQ(persist->Save(&saved, TRUE), S_OK);
  EXPECT_EQ(persist->IsDirty(), S_FALSE);
  EXPECT_EQ(saved.Bytes(), (std::vector<BYTE>{1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 2, 1, 0, 0}));
  EXPECT_EQ(crop->SetCrop(1, 2, 3, 258), S_OK);
  EXPECT_EQ(persist->IsDirty(), S_FALSE);
  ULARGE_INTEGER size{};
  EXPECT_EQ(persist->GetSizeMax(&size), S_OK);
  EXPECT_EQ(size.QuadPart, 16u);
  MemoryStream stored(std::vector<BYTE>{4, 0, 0, 0, 6, 0, 0, 0, 8, 0, 0, 0, 10, 0, 0, 0});
  EXPECT_EQ(persist->Load(&stored), S_OK);
  // Loading marks the filter as changed, unlike saving, even though the values now match the
  // stream.
  EXPECT_EQ(persist->IsDirty(), S_OK);
  crop->GetCrop(&margins);
  EXPECT_EQ(margins.left, 4);
  EXPECT_EQ(margins.top, 6);
  EXPECT_EQ(margins.right, 8);
  EXPECT_EQ(margins.bottom, 10);
}

// In I420 one chroma sample covers two pixels across, so a left margin of 3 falls inside a pair.
TEST_F(CropFilterRules, OddLeftMarginRefusesAProposedPlanarTypeOnly) {
  ASSERT_EQ(crop->SetCrop(3, 0, 1, 0), S_OK);
  ConnectInput(VideoType(MEDIASUBTYPE_I420, 320, 240));
  // 320 - 3 - 1 = 316 is the right width, so the refusal below comes from the odd margin and not
  // from a wrong size.
  const MediaType proposed = VideoType(MEDIASUBTYPE_I420, 316, 240);
  EXPECT_EQ(Pin(filter, u"Output")->Connect(Pin(Find(u"Renderer"), u"In"), &proposed), VFW_E_TYPE_NOT_ACCEPTED);
  // The same margins connect when no type is proposed; the odd margin is tested against proposed
  // types and not against the filter's own.
  EXPECT_EQ(ConnectOutput(nullptr), S_OK);
  MediaType output;
  Pin(filter, u"Output")->ConnectionMediaType(&output);
  EXPECT_EQ(ryxcommon::DS::GetVideoWidth(&output), 316);
}

TEST_F(CropFilterRules, InputSizeRulesPerSubtypeClass) {
  IPin* input = Pin(filter, u"Input");
  struct Case {
    GUID subtype;
    LONG width, height;
    HRESULT answer;
  };
  // The sizes follow the chroma grouping: pairs in both directions for I420, pairs across for
  // YUY2, and blocks of four for YVU9, where 322 leaves a remainder of 2. RGB24 has no grouping,
  // so odd sizes pass and an empty width does not.
  for (const Case& c : {Case{MEDIASUBTYPE_I420, 321, 240, S_FALSE}, Case{MEDIASUBTYPE_I420, 320, 241, S_FALSE},
                        Case{MEDIASUBTYPE_YUY2, 320, 241, S_OK}, Case{MEDIASUBTYPE_YUY2, 321, 240, S_FALSE},
                        Case{MEDIASUBTYPE_YVU9, 322, 240, S_FALSE}, Case{MEDIASUBTYPE_RGB24, 321, 241, S_OK},
                        Case{MEDIASUBTYPE_RGB24, 0, 240, S_FALSE}}) {
    const MediaType type = VideoType(c.subtype, c.width, c.height);
    EXPECT_EQ(input->QueryAccept(&type), c.answer) << c.width << "x" << c.height;
  }
}

TEST_F(CropFilterRules, InputDisconnectLeavesBothPinsUnconnected) {
  ConnectInput(VideoType(MEDIASUBTYPE_YUY2, 64, 48));
  ASSERT_EQ(ConnectOutput(nullptr), S_OK);
  // Taking away the input also drops the output, whose type was derived from it.
  EXPECT_EQ(graph->Disconnect(Pin(filter, u"Input")), S_OK);
  EXPECT_FALSE(Connected(Pin(filter, u"Input")));
  EXPECT_FALSE(Connected(Pin(filter, u"Output")));
  EXPECT_FALSE(Connected(Pin(Find(u"Renderer"), u"In")));
}

// Margins that would make the transform read or write outside its buffers are refused.
TEST_F(CropFilterRules, NegativeMarginsAndMarginsLeavingNoPictureAreRefused) {
  EXPECT_EQ(crop->SetCrop(-2, 0, 0, 0), E_INVALIDARG);
  EXPECT_EQ(crop->SetCrop(0, 0, 0, -1), E_INVALIDARG);
  // A refused call must leave the stored margins alone, so nothing needs saving.
  EXPECT_EQ(persist->IsDirty(), S_FALSE);
  ConnectInput(VideoType(MEDIASUBTYPE_YUY2, 64, 48));
  // 32 + 32 uses up the whole width of 64. SetCrop accepts this even with the input connected; the
  // empty picture is refused when the output connects. Below, 40 + 8 does the same to the height
  // of 48.
  ASSERT_EQ(crop->SetCrop(32, 0, 32, 0), S_OK);
  EXPECT_EQ(ConnectOutput(nullptr), VFW_E_TYPE_NOT_ACCEPTED);
  ASSERT_EQ(crop->SetCrop(0, 40, 0, 8), S_OK);
  EXPECT_EQ(ConnectOutput(nullptr), VFW_E_TYPE_NOT_ACCEPTED);
  // Loaded margins are not tested on loading; the connection catches them.
  MemoryStream negative(std::vector<BYTE>{0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  // FE FF FF FF is -2 with the low byte first, a value that SetCrop itself refuses.
  EXPECT_EQ(persist->Load(&negative), S_OK);
  EXPECT_EQ(ConnectOutput(nullptr), VFW_E_TYPE_NOT_ACCEPTED);
  // Good margins connect at once, which shows that the margins caused the refusals above and that
  // the failed attempts left the filter usable.
  ASSERT_EQ(crop->SetCrop(2, 2, 2, 2), S_OK);
  EXPECT_EQ(ConnectOutput(nullptr), S_OK);
}

}  // namespace
}  // namespace lvtest
