// The statistics of the window's display, collected from stand-ins of the multiplexers, the two
// frame-rate controllers and the H.264 encoder, field by field.
#include "engine/EncodingStatisticsCollector.h"

#include <gtest/gtest.h>

#include "engine/testsupport/FiguresFilter.h"
#include "engine/testsupport/SourceTestGraph.h"
#include "platform/com/Apartment.h"

namespace {

// Gives each test an empty filter graph and a configuration with two video outputs, so a full
// collection needs the filters Mux and Mux1. Tests fill the graph through Add and read the result
// from statistics.
struct Statistics : ::testing::Test {
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ASSERT_EQ(lvtest::NewFilterGraph(graph), S_OK);
    config.videoEnabled = true;
    config.videoinfo.videoCodec = 2;
    config.videoinfo.outputs = {OutputStream{500, 320, 240}, OutputStream{300, 160, 120}};
  }
  void TearDown() override {
    // The graph goes before CoUninitialize, because a COM object must not be released after its
    // apartment has closed.
    graph.Reset();
    CoUninitialize();
  }
  void Add(const char16_t* name, int32_t base) {
    ASSERT_EQ(graph->AddFilter(lvtest::FiguresFilter::Create(base), name), S_OK);
  }

  ComPtr<IGraphBuilder> graph;
  CaptureSettings config;
  EncodingStatistics statistics;
};

// What a multiplexer of that base gives: its getters' places are 1 to 16 in table order.
void ExpectMuxFields(const StreamStatistics& current, const StreamStatistics& average, int32_t base) {
  // The three times are the same in both structures, while bitrates, frame rate, drops and audio
  // counter come from neighbouring getters. With base 1000 the video bitrate is 1006 in current
  // and 1007 in average, so a swapped pair fails.
  EXPECT_EQ(current.videoTime, base + 13);
  EXPECT_EQ(current.videoBitrate, base + 6);
  // The half shows that the rate stays a floating-point value; it is exact in binary, so plain
  // equality is enough.
  EXPECT_EQ(current.muxFrameRate, base + 8.5);
  EXPECT_EQ(current.muxDroppedFrames, base + 10);
  EXPECT_EQ(current.audioTime, base + 5);
  EXPECT_EQ(current.audioBitrate, base + 1);
  EXPECT_EQ(current.audioCounter, base + 3);
  EXPECT_EQ(current.streamTime, base + 16);
  EXPECT_EQ(current.totalBitrate, base + 14);
  EXPECT_EQ(average.videoTime, base + 13);
  EXPECT_EQ(average.videoBitrate, base + 7);
  EXPECT_EQ(average.muxFrameRate, base + 9.5);
  EXPECT_EQ(average.muxDroppedFrames, base + 11);
  EXPECT_EQ(average.audioTime, base + 5);
  EXPECT_EQ(average.audioBitrate, base + 2);
  EXPECT_EQ(average.audioCounter, base + 4);
  EXPECT_EQ(average.streamTime, base + 16);
  EXPECT_EQ(average.totalBitrate, base + 15);
}

TEST_F(Statistics, EveryFieldFromItsSource) {
  Add(u"Mux", 1000);
  Add(u"Mux1", 2000);
  Add(u"FPS Controller Resize", 100);
  Add(u"FPS Controller Encoder", 200);
  Add(u"H264 Compressor", 300);
  ASSERT_EQ(VDCore::CollectEncodingStatistics(graph, config, statistics), S_OK);
  EXPECT_EQ(statistics.streamCount, 2);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ExpectMuxFields(statistics.current[i], statistics.average[i], 1000 * (i + 1));
    // The rate of the resize controller; the drops of both controllers and of the encoder,
    // each truncated: 103.5 + 203.5 + 305.5 and 104.5 + 204.5 + 306.5.
    EXPECT_EQ(statistics.current[i].controllerFrameRate, 101.5);
    EXPECT_EQ(statistics.average[i].controllerFrameRate, 102.5);
    // The controllers add up to 307 before a fraction is dropped, and the encoder brings 305,
    // which makes 612. Cutting each controller's half first would give 611.
    EXPECT_EQ(statistics.current[i].droppedFrames, 307 + 305);
    EXPECT_EQ(statistics.average[i].droppedFrames, 309 + 306);
  }
  // Only two multiplexers exist, so the slot past streamCount must still read zero.
  EXPECT_EQ(statistics.current[2].videoTime, 0);
}

TEST_F(Statistics, WhatIsMissingCountsAsNothing) {
  struct Case {
    const char* what;
    bool video;
    std::vector<std::pair<const char16_t*, int32_t>> filters;
    int streams;
    double rate;
    // dropped is checked against current[0], droppedTotal against average[0].
    int32_t dropped, droppedTotal;
  };
  const Case cases[] = {
      {"audio only: no controllers, no encoder", false, {{u"Mux", 1000}, {u"H264 Compressor", 300}}, 1, 0, 0, 0},
      {"the encoder controller alone: no rate", true,
       {{u"Mux", 1000}, {u"Mux1", 2000}, {u"FPS Controller Encoder", 200}}, 2, 0, 203, 204},
      {"no controllers: the encoder's drops", true, {{u"Mux", 1000}, {u"Mux1", 2000}, {u"H264 Compressor", 300}}, 2,
       0, 305, 306},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The framework runs SetUp once per test, not per case, so the loop closes the old graph and
    // opens an empty one itself. The calls stay paired: the framework's own TearDown closes the
    // last case.
    TearDown();
    SetUp();
    // Has to follow SetUp, which turns video on again. With video off, one stream is counted
    // although two outputs are configured, and the encoder's 305 drops are left out although its
    // filter is in the graph.
    config.videoEnabled = c.video;
    for (const auto& [name, base] : c.filters) Add(name, base);
    // SetUp does not touch statistics, so without this the second stream of one case could be
    // mistaken for a result of the next.
    statistics = {};
    ASSERT_EQ(VDCore::CollectEncodingStatistics(graph, config, statistics), S_OK);
    EXPECT_EQ(statistics.streamCount, c.streams);
    ExpectMuxFields(statistics.current[0], statistics.average[0], 1000);
    EXPECT_EQ(statistics.current[0].controllerFrameRate, c.rate);
    EXPECT_EQ(statistics.current[0].droppedFrames, c.dropped);
    EXPECT_EQ(statistics.average[0].droppedFrames, c.droppedTotal);
    // Mux1 has base 2000, hence 2013; in the audio-only case the slot keeps the zero set above.
    EXPECT_EQ(statistics.current[1].videoTime, c.streams == 2 ? 2013 : 0);
  }
}

TEST_F(Statistics, AMissingMultiplexerFailsAndMoreThanTenOutputsAreBounded) {
  Add(u"Mux", 1000);
  // Two outputs are configured but Mux1 is absent, and this fails the whole collection, unlike an
  // absent controller or encoder. A null graph gives the same code.
  EXPECT_EQ(VDCore::CollectEncodingStatistics(graph, config, statistics), E_FAIL);
  EXPECT_EQ(VDCore::CollectEncodingStatistics(nullptr, config, statistics), E_FAIL);
  config.videoinfo.outputs.assign(12, OutputStream{100, 160, 120});
  // Starts at 1 because Mux is already in the graph; Mux1 to Mux11 get the bases 2000 to 12000.
  for (int i = 1; i < 12; ++i) {
    const std::string digits = std::to_string(i);
    const std::u16string name = u"Mux" + std::u16string(digits.begin(), digits.end());
    Add(name.c_str(), 1000 * (i + 1));
  }
  ASSERT_EQ(VDCore::CollectEncodingStatistics(graph, config, statistics), S_OK);
  EXPECT_EQ(statistics.streamCount, 10);
  // The last slot belongs to Mux9 with base 10000, so its time is 10000 + 13.
  EXPECT_EQ(statistics.current[9].videoTime, 10013);
}

}  // namespace
