/*
 * Checks the text that DumpGraph, DumpMediaType and GuidName produce. The dumps write UTF-16 into
 * a TextStream, which keeps it in memory and hands it back as UTF-8 for comparison. A small
 * connected graph is compared with golden files once Masked has removed the addresses, which
 * differ from run to run. Single media types are checked by fragments or by the end of the text,
 * including format blocks that are too short to read.
 */
#include "vendarodlg/GraphDump.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "media/framework/MediaType.h"
#include "media/framework/testsupport/CreateTestFilter.h"
#include "media/framework/testsupport/PassThroughTransform.h"
#include "media/framework/testsupport/RecordingSink.h"
#include "media/framework/testsupport/TestFolder.h"
#include "media/framework/testsupport/TestSource.h"
#include "platform/com/Apartment.h"
#include "platform/com/ClassRegistry.h"
#include "platform/dshow/SystemClasses.h"
#include "platform/win32/WideString.h"
#include "vendarodlg/GuidNames.h"

namespace {

// Good always answers true, so the dump runs to its end. Write's parameter hides the member of the
// same name, hence this->text.
class TextStream final : public WideTextStream {
 public:
  void Write(std::u16string_view text) override { this->text += text; }
  bool Good() const override { return true; }
  std::string Utf8() const { return Utf16ToUtf8(text); }
  std::u16string text;
};

// Replaces each run of sixteen uppercase hex digits, the form of a 64-bit pointer, so
// 00007F12A4C0B010 becomes ADDRESS. GUIDs survive because their longest run between dashes is
// twelve digits.
std::string Masked(const std::string& text) {
  return std::regex_replace(text, std::regex("[0-9A-F]{16}"), "ADDRESS");
}

std::string Golden(const char* name) { return lvtest::ReadWholeFile(std::string(GOLDEN_DIR "/") + name); }

class GraphDumpTest : public testing::Test {
 protected:
  // COM has to be initialized and the system classes registered before CoCreateInstance can find
  // the filter graph.
  GraphDumpTest() {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    EXPECT_EQ(RegisterSystemClasses(), S_OK);
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.ppv());
  }
  ~GraphDumpTest() override {
    // The member would otherwise be released only after this body, when COM is already shut down.
    graph.Reset();
    CoUninitialize();
  }

  // Returns a borrowed pointer that stays valid because pins keeps a reference for the life of the
  // fixture. If FindPin finds nothing, the result is null.
  IPin* Pin(IBaseFilter* filter, LPCWSTR id) {
    ComPtr<IPin> pin;
    filter->FindPin(id, &pin.p());
    pins.push_back(pin);
    return pin.get();
  }

  ComPtr<IGraphBuilder> graph;
  std::vector<ComPtr<IPin>> pins;
};

TEST_F(GraphDumpTest, DescribesFiltersPinsAndConnections) {
  lvtest::SourceSettings settings;
  settings.type = ryxcommon::DS::MediaType(MEDIASUBTYPE_YV12, 320, 240, 333333);
  ComPtr<lvtest::TestSource> source = lvtest::CreateTestFilter<lvtest::TestSource>(nullptr, settings);
  ComPtr<lvtest::PassThroughTransform> transform = lvtest::CreateTestFilter<lvtest::PassThroughTransform>(nullptr);
  ComPtr<lvtest::RecordingSink> sink = lvtest::CreateTestFilter<lvtest::RecordingSink>(nullptr);
  // The spare sink is added but never connected, so the dump also has to describe an unconnected
  // pin.
  ComPtr<lvtest::RecordingSink> spare = lvtest::CreateTestFilter<lvtest::RecordingSink>(nullptr);
  ASSERT_EQ(graph->AddFilter(source.get(), u"Source"), S_OK);
  ASSERT_EQ(graph->AddFilter(transform.get(), u"Transform"), S_OK);
  ASSERT_EQ(graph->AddFilter(sink.get(), u"Sink"), S_OK);
  ASSERT_EQ(graph->AddFilter(spare.get(), u"Spare"), S_OK);
  ASSERT_EQ(graph->ConnectDirect(Pin(source.get(), u"Output"), Pin(transform.get(), u"Input"), nullptr), S_OK);
  ASSERT_EQ(graph->ConnectDirect(Pin(transform.get(), u"Output"), Pin(sink.get(), u"Input"), nullptr), S_OK);

  TextStream plain, typed;
  // The same graph is dumped without and with media types, each against its own golden file.
  DumpGraph(plain, graph.get(), false);
  DumpGraph(typed, graph.get(), true);
  EXPECT_EQ(Masked(plain.Utf8()), Golden("graph.txt"));
  EXPECT_EQ(Masked(typed.Utf8()), Golden("graph_types.txt"));
  graph->RemoveFilter(source.get());
  graph->RemoveFilter(transform.get());
  graph->RemoveFilter(sink.get());
  graph->RemoveFilter(spare.get());
}

TEST(GraphDumpNoGraphTest, WritesNothingWithoutAGraph) {
  TextStream stream;
  DumpGraph(stream, nullptr, true);
  EXPECT_EQ(stream.text, u"");
}

// The frame time is in units of 100 ns; compression and rate are pieces of text the dump must
// contain.
struct VideoCase {
  GUID subtype;
  REFERENCE_TIME frameTime;
  const char* compression;
  const char* rate;
};

TEST(DumpMediaTypeTest, VideoLinesShowCompressionAndRate) {
  // The compression is the FOURCC read as a little-endian number: Y, V, 1, 2 are the bytes 59 56
  // 31 32, which print as 32315659. The rate is 10,000,000 divided by the frame time, so 417083
  // gives 23.976, and a frame time of 0 must print 0 fps instead of dividing by zero.
  const VideoCase cases[] = {{MEDIASUBTYPE_YV12, 333333, "c:32315659\r\n", "AvgTimePerFrame 333333, 30 fps\r\n"},
                             {MEDIASUBTYPE_RGB24, 0, "c:0\r\n", "AvgTimePerFrame 0, 0 fps\r\n"},
                             {MEDIASUBTYPE_RGB32, 400000, "c:0\r\n", "AvgTimePerFrame 400000, 25 fps\r\n"},
                             {MEDIASUBTYPE_YUY2, 417083, "c:32595559\r\n", "AvgTimePerFrame 417083, 23.976 fps\r\n"}};
  for (const VideoCase& c : cases) {
    ryxcommon::DS::MediaType type(c.subtype, 640, 480, c.frameTime);
    TextStream stream;
    DumpMediaType(stream, u"label", type);
    EXPECT_THAT(stream.Utf8(), testing::HasSubstr(c.compression));
    EXPECT_THAT(stream.Utf8(), testing::HasSubstr(c.rate));
    EXPECT_THAT(stream.Utf8(), testing::HasSubstr("\r\nlabel\r\nMajor type {73646976-0000-0010-8000-00AA00389B71}  "
                                                  "MEDIATYPE_Video\r\n"));
  }
}

std::vector<BYTE> PcmBlock(std::size_t size) {
  // A little-endian WAVEFORMATEX: tag 1, 2 channels, 0xAC44 = 44100 samples per second, 0x2B110 =
  // 176400 bytes per second, block align 4, 16 bits and cbSize 0. The size asked for may not
  // exceed these 18 bytes.
  const BYTE bytes[18] = {1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0, 0, 0};
  return std::vector<BYTE>(bytes, bytes + size);
}

TEST(DumpMediaTypeTest, AudioPrintsTheWaveFieldsTheBlockHolds) {
  const std::string wave =
      "wFormatTag 1\r\nnChannels 2\r\nnSamplesPerSec 44100\r\nnAvgBytesPerSec 176400\r\nnBlockAlign 4\r\n"
      "wBitsPerSample 16\r\n";
  // The fields printed depend on the block's length and the subtype. With 18 bytes everything
  // appears, with 16 only cbSize is left out, and with 14 the bits per sample are missing too, so
  // no field is printed. A subtype other than PCM prints none even with a full block.
  const struct {
    GUID subtype;
    std::size_t size;
    std::string fields;
  } cases[] = {{MEDIASUBTYPE_PCM, 18, wave + "cbSize 0\r\n"},
               {MEDIASUBTYPE_PCM, 16, wave},
               {MEDIASUBTYPE_PCM, 14, ""},
               {MEDIASUBTYPE_MPEG1Packet, 18, ""}};
  for (const auto& c : cases) {
    std::vector<BYTE> block = PcmBlock(c.size);
    AM_MEDIA_TYPE type{};
    type.majortype = MEDIATYPE_Audio;
    type.subtype = c.subtype;
    type.bFixedSizeSamples = TRUE;
    type.lSampleSize = 4;
    type.formattype = FORMAT_WaveFormatEx;
    type.cbFormat = static_cast<ULONG>(block.size());
    // The media type only borrows the block, which lives until the end of this loop pass.
    type.pbFormat = block.data();
    TextStream stream;
    DumpMediaType(stream, u"", type);
    const std::string expected = "Not temporally compressed\r\nSample size 4\r\nFormat type FORMAT_WaveFormatEx\r\n"
                                 "Subtype " + Utf16ToUtf8(GuidName(c.subtype)) + "\r\n" + c.fields +
                                 std::string(52, '*') + "\r\n";
    EXPECT_THAT(stream.Utf8(), testing::EndsWith(expected)) << c.size;
  }
}

TEST(DumpMediaTypeTest, AShortVideoBlockIsNotRead) {
  // A VIDEOINFOHEADER takes 88 bytes, so 40 cannot hold one. The closing line of stars must follow
  // the format type directly, with no video fields between them.
  BYTE block[40] = {};
  AM_MEDIA_TYPE type{};
  type.majortype = MEDIATYPE_Video;
  type.formattype = FORMAT_VideoInfo;
  type.cbFormat = sizeof block;
  type.pbFormat = block;
  TextStream stream;
  DumpMediaType(stream, u"", type);
  EXPECT_THAT(stream.Utf8(), testing::EndsWith("Variable size samples\r\nFormat type FORMAT_VideoInfo\r\n" +
                                               std::string(52, '*') + "\r\n"));
}

TEST(GuidNameTest, NamesKnownNullAndUnknownGuids) {
  EXPECT_EQ(std::u16string(GuidName(MEDIASUBTYPE_None)), u"MEDIASUBTYPE_None");
  EXPECT_EQ(std::u16string(GuidName(MEDIATYPE_Audio)), u"MEDIATYPE_Audio");
  EXPECT_EQ(std::u16string(GuidName(FORMAT_VideoInfo2)), u"FORMAT_VideoInfo2");
  EXPECT_EQ(std::u16string(GuidName(CLSID_FilterGraph)), u"CLSID_FilterGraph");
  EXPECT_EQ(std::u16string(GuidName(IID_IBaseFilter)), u"IID_IBaseFilter");
  EXPECT_EQ(std::u16string(GuidName(GUID_NULL)), u"GUID_NULL");
  // A GUID that is not in the table gets a fixed text, so callers can print the result without a
  // check.
  EXPECT_EQ(std::u16string(GuidName(GuidFromText("{01234567-89AB-CDEF-0123-456789ABCDEF}"))), u"Unknown GUID Name");
}

}  // namespace
