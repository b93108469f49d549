// The resampler's debug log: a two-second buffer grows the float buffers once, with both lines,
// and a second one logs no growth. This program lives in a folder of its own, where it writes the
// "conf/config.xml" that turns the debug logs on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "media/filters/RyxReTrans.h"
#include "media/framework/PcmMediaType.h"
#include "media/framework/tests/CaptureGraph.h"
#include "media/framework/tests/FilterTestKit.h"
#include "media/framework/testsupport/CreateTestFilter.h"
#include "media/framework/testsupport/TestFolder.h"

namespace lvtest {
namespace {

namespace fs = std::filesystem;

// The search resumes one character after each hit, so a short piece such as "Adjusting" counts the
// input and the output lines together.
size_t Count(const std::string& text, const std::string& line) {
  size_t count = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
  return count;
}

TEST(ResamplerLog, TwoSecondBufferGrowsTheBuffersOnce) {
  const fs::path program = fs::read_symlink("/proc/self/exe").parent_path();
  TestFolder logs;
  fs::create_directories(program / "conf");
  // The stream is a temporary and closes at the end of this statement, so the whole file is on
  // disk before the filter is created.
  std::ofstream(program / "conf" / "config.xml")
      << "<lumivex_config><logs><enable>true</enable><path>" << logs.Path().string()
      << "</path></logs></lumivex_config>\n";
  // Declared outside the block, so that it can be checked after the graph and the pointers in it
  // have let go of their objects.
  LONG alive = 0;
  {
    CaptureGraph graph;
    // Two seconds of 48 kHz stereo at 4 bytes a frame are 384,000 bytes; 20,000,000 units of 100
    // ns are the same two seconds.
    ComPtr<TestSource> source = TestSource::Create(&alive, {ryxcommon::DS::PcmMediaType(2, 48000, 16), 384000, 20000000});
    ComPtr<RyxReTrans::Filter> filter = CreateTestFilter<RyxReTrans::Filter>(&alive);
    ComPtr<RecordingSink> sink = RecordingSink::Create(&alive);
    graph.Add(source.get(), u"Source");
    graph.Add(filter.get(), u"Audio Resampler");
    graph.Add(sink.get(), u"Sink");
    ryxcommon::DS::MediaType out = ryxcommon::DS::PcmMediaType(2, 44100, 16);
    // The output format is set before the pins are joined, since a connected resampler refuses a
    // new one.
    ASSERT_EQ(static_cast<RyxReTrans::Outpin*>(filter->GetPin(1))->SetFormat(&out), S_OK);
    std::vector<ScriptedSample> script;
    for (int k = 0; k < 2; ++k) script.push_back({std::vector<BYTE>(384000), k * 20000000LL, (k + 1) * 20000000LL});
    source->SetScript(script, true);
    ASSERT_EQ(graph.ConnectPins(source, u"Output", filter, u"Input"), S_OK);
    ASSERT_EQ(graph.ConnectPins(filter, u"Output", sink, u"Input"), S_OK);
    ASSERT_EQ(graph.Run(), S_OK);
    ASSERT_TRUE(Eventually([&] { return sink->Controls().endOfStreams == 1; }));
    ASSERT_EQ(graph.Stop(), S_OK);
  }
  EXPECT_EQ(alive, 0);
  fs::remove_all(program / "conf");
  std::string text;
  // Without a resampler.txt the text stays empty and the counts below fail.
  for (const auto& entry : fs::recursive_directory_iterator(logs.Path()))
    if (entry.path().filename() == "resampler.txt") {
      EXPECT_EQ(entry.path().parent_path().filename(), "Resampler");
      std::ifstream in(entry.path());
      text.assign(std::istreambuf_iterator<char>(in), {});
    }
  EXPECT_EQ(Count(text, "Sample Rate=48000"), 1u) << text;
  // Two seconds give at most 88,202 outputs; the input buffer holds the 96,000 frames.
  EXPECT_EQ(Count(text, "Adjusting input buffer to new size=96000"), 2u) << text;
  // 96,000 * 44,100 / 48,000 is 88,200, and the logged size is two more. Each line comes twice
  // because stereo has one engine per channel.
  EXPECT_EQ(Count(text, "Adjusting output buffer to new size=88202"), 2u) << text;
  EXPECT_EQ(Count(text, "Adjusting"), 4u) << "one growth per engine, the second buffer logs none";
  EXPECT_EQ(Count(text, "Invalid samples=12"), 2u) << text;
  EXPECT_EQ(Count(text, "PCM-in st=0.000000 et=2.000000 len_in=384000 samples_in=96000"), 1u) << text;
  // The second buffer gives the full 88,200 outputs, as the 12 invalid ones were dropped from the
  // first.
  EXPECT_EQ(Count(text, "PCM-out st=2.000000 et=4.000000 samples_out=88200"), 1u) << text;
}

}  // namespace
}  // namespace lvtest
