// The video encoder configuration: the codec limits with their reports, the H.264 lists, the VP6
// value tables, and the VP6 and H.264 settings as the real filters store them.
#include "engine/VideoEncoderSetup.h"

#include <gtest/gtest.h>

#include "engine/tests/EngineServiceTest.h"
#include "media/encoders/IH264Compressor.h"
#include "media/encoders/IVP62Pyrel8E2.h"
#include "media/framework/CreationEntries.h"

namespace lvtest {
namespace {

using VDCore::VideoEncoderSetup;

// Opening of both level refusals. The cases append the recommendation to it, for instance " The
// nearest level that supports these settings is 3.0 .", so a change of wording has to be made here
// and in those endings together.
constexpr char16_t kLevelMessage[] =
    u"The combination of video bit rate, frame rate and size in one or more video settings is not supported for "
    u"selected H.264 level.";

// Builds settings for codec 2. The level is a float in which 1.6 stands for level 1b, as the 1b
// case below shows, so it does not sort between 1.3 and 2 by what it permits.
CaptureSettings H264(BYTE profile, float level, std::vector<OutputStream> outputs, double frameRate = 30) {
  CaptureSettings config;
  config.videoEnabled = true;
  config.videoinfo.videoCodec = 2;
  config.videoinfo.frameRate = frameRate;
  config.videoinfo.outputs = std::move(outputs);
  config.videoinfo.advanced.h264.profile = profile;
  config.videoinfo.advanced.h264.level = level;
  // Code 4 means five seconds between key frames. The tests below rely on it: 30 fps gives 150
  // frames, 15 fps gives 75.
  config.videoinfo.advanced.h264.keyFrame = 4;
  return config;
}

// Builds settings for codec 1 and leaves the advanced VP6 values at their defaults. A test that
// depends on them sets them afterwards.
CaptureSettings Vp6(std::vector<OutputStream> outputs, double frameRate = 15) {
  CaptureSettings config;
  config.videoEnabled = true;
  config.videoinfo.videoCodec = 1;
  config.videoinfo.frameRate = frameRate;
  config.videoinfo.outputs = std::move(outputs);
  return config;
}

using VideoCheck = EngineServiceTest;

// Result and report are separate expectations because a refusal can be silent: a missing level and
// an unknown codec give E_FAIL with no report.
struct CheckCase {
  const char* what;
  CaptureSettings config;
  HRESULT result;
  std::u16string report;  // empty: none
};

// The level cases follow from macroblocks. 640x480 is 40 x 30 = 1200 of them, at 30 fps 36000 a
// second, which is more than level 2.2 permits (20250) but within level 3 (40500). For 176x144 at
// 15 fps the bit rate decides: in Baseline 1b ends at 128 kbit/s, so 100 fits and 150 needs 1.1.
TEST_F(VideoCheck, LimitsOfEachCodec) {
  const CheckCase cases[] = {
      {"Main 3.0, 640x480 at 30 fps, 1500 kbit/s", H264(2, 3.0f, {{1500, 640, 480}}), S_OK, u""},
      {"the same at 2.2", H264(2, 2.2f, {{1500, 640, 480}}), E_FAIL,
       std::u16string(kLevelMessage) + u" The nearest level that supports these settings is 3.0 ."},
      {"1.1 admits a stream that needs 1b", H264(1, 1.1f, {{100, 176, 144}}, 15), S_OK, u""},
      {"1b refuses a stream that needs 1.1", H264(1, 1.6f, {{150, 176, 144}}, 15), E_FAIL,
       std::u16string(kLevelMessage) + u" The nearest level that supports these settings is 1.1 ."},
      {"240001 kbit/s", H264(2, 5.1f, {{500, 320, 240}, {240001, 320, 240}}), E_FAIL,
       u"The bit rate is not supported. Please enter a valid video bit rate (1-240000 Kbps)."},
      {"240000 kbit/s passes the maximum", H264(2, 5.1f, {{240000, 320, 240}}), S_OK, u""},
      {"profile code 3", H264(3, 3.0f, {{1500, 640, 480}}), E_FAIL, u"The specified H.264 profile is not supported."},
      {"no level", H264(2, -1.0f, {{1500, 640, 480}}), E_FAIL, u""},
      {"no level admits the stream", H264(1, 3.0f, {{1500, 8192, 8192}}), S_OK, u""},
      {"VP6 0 kbit/s", Vp6({{300, 320, 240}, {0, 320, 240}}), E_FAIL,
       u"The bit rate is not supported. Please enter a valid video bit rate (1-20000 Kbps)."},
      {"VP6 20001 kbit/s", Vp6({{20001, 320, 240}}), E_FAIL,
       u"The bit rate is not supported. Please enter a valid video bit rate (1-20000 Kbps)."},
      {"VP6 1 and 20000 kbit/s", Vp6({{1, 320, 240}, {20000, 320, 240}}), S_OK, u""},
      {"empty output list", Vp6({}), S_OK, u""},
      {"unknown codec", [] {
         // The stream itself is valid for VP6, so the codec number alone causes the refusal.
         CaptureSettings c = Vp6({{300, 320, 240}});
         c.videoinfo.videoCodec = 7;
         return c;
       }(), E_FAIL, u""},
  };
  for (const CheckCase& c : cases) {
    // The sink outlives a round, and a report left from the previous case would be counted for
    // this one.
    sink.Clear();
    EXPECT_EQ(VideoEncoderSetup(Engine(), &graph, c.config).CheckVideoEncoderSettings(), c.result) << c.what;
    const std::vector<std::u16string> reports = Reports();
    if (c.report.empty()) {
      EXPECT_TRUE(reports.empty()) << c.what;
    } else {
      // Has to be an assertion that ends the test, since the next line reads the first report and
      // would run past an empty list.
      ASSERT_EQ(reports.size(), 1u) << c.what;
      EXPECT_EQ(reports[0], c.report) << c.what;
    }
    // Refused settings are told to the user through the reports and leave no line in the file log,
    // whatever the result.
    EXPECT_TRUE(Lines(u"FileLog").empty()) << c.what;
  }
}

TEST(H264StreamLists, MainThirtyExample) {
  const VDCore::H264StreamLists lists = VDCore::MakeH264StreamLists(H264(2, 3.0f, {{1500, 640, 480}}));
  EXPECT_EQ(lists.bitrates, std::vector<LONG>{1500});
  // Width and height follow each other in one list, so it holds two entries per stream where the
  // other lists hold one.
  EXPECT_EQ(lists.sizes, (std::vector<LONG>{640, 480}));
  EXPECT_EQ(lists.profiles, std::vector<LONG>{1});
  EXPECT_EQ(lists.levels, std::vector<LONG>{30});
  EXPECT_EQ(lists.frameRates, std::vector<double>{30.0});
  EXPECT_EQ(lists.keyFrameIntervals, std::vector<LONG>{150});
}

// The level becomes an integer of ten times its value. As floats 3.1 and 5.1 lie slightly below
// the decimal number, so these rows would give 30 and 50 if the exact product were cut off. The
// key-frame distance is cut off: 5 s x 29.97 fps = 149.85 becomes 149.
TEST(H264StreamLists, LevelsProfilesAndKeyFrames) {
  struct Case {
    BYTE profile;
    float level;
    double frameRate;
    LONG profileValue, levelValue, keyFrames;
  };
  const Case cases[] = {
      {1, 3.1f, 30, 0, 31, 150}, {2, 1.6f, 29.97, 1, 16, 149}, {1, 1.1f, 15, 0, 11, 75}, {2, 5.1f, 25, 1, 51, 125}};
  for (const Case& c : cases) {
    // Two streams of different size and bit rate show that the single profile, level and key-frame
    // setting is repeated for each stream.
    const auto lists = VDCore::MakeH264StreamLists(H264(c.profile, c.level, {{100, 320, 240}, {200, 160, 120}}, c.frameRate));
    EXPECT_EQ(lists.profiles, (std::vector<LONG>{c.profileValue, c.profileValue})) << c.level;
    EXPECT_EQ(lists.levels, (std::vector<LONG>{c.levelValue, c.levelValue})) << c.level;
    EXPECT_EQ(lists.keyFrameIntervals, (std::vector<LONG>{c.keyFrames, c.keyFrames})) << c.level;
  }
}

// At 200 kbit/s each quality step raises the limit by ten, from 25 to 55, and quality 4 gives 63,
// the top of the range. The top also cuts the 20 kbit/s row: quality 2 gives 58, and quality 3
// gives 63 instead of 68. Quality 9 is no known code and gets the 45 of quality 2. More bit rate
// lowers the limit: 55, 45 and 32 for 100, 200 and 1000 kbit/s.
TEST(Vp6Values, QuantizerLimits) {
  struct Case {
    double kbps, fps;
    int width, height, quality;
    LONG limit;
  };
  const Case cases[] = {{200, 15, 320, 240, 0, 25}, {200, 15, 320, 240, 1, 35}, {200, 15, 320, 240, 2, 45},
                        {200, 15, 320, 240, 3, 55}, {200, 15, 320, 240, 4, 63}, {200, 15, 320, 240, 9, 45},
                        {20, 30, 160, 120, 3, 63},  {20, 30, 160, 120, 2, 58},  {10, 30, 320, 240, 2, 62},
                        {100, 15, 320, 240, 2, 55}, {1000, 15, 320, 240, 2, 32}};
  for (const Case& c : cases)
    EXPECT_EQ(VDCore::Vp6QuantizerLimit(c.kbps, c.fps, c.width, c.height, c.quality), c.limit)
        << c.kbps << " kbit/s, quality " << c.quality;
}

// The last round tries codes outside the tables. The window is asked for 7 instead of 5 and gives
// 7 back, noise code 5 gives 5 back, and speed code 5 gives the same 7 as code 4.
TEST(Vp6Values, WindowSpeedAndNoiseTables) {
  const LONG windows[] = {500, 1000, 5000, 20000, 300000, 7};
  const LONG speeds[] = {16, 12, 8, 0, 7, 7};
  const LONG noise[] = {0, 1, 2, 3, 6, 5};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(VDCore::Vp6BufferWindow(i == 5 ? 7 : i), windows[i]) << i;
    EXPECT_EQ(VDCore::Vp6Speed(i), speeds[i]) << i;
    EXPECT_EQ(VDCore::Vp6NoiseSensitivity(i), noise[i]) << i;
  }
}

// Creates the filter but leaves it out of the graph until a test calls AddFilter, so that the
// missing filter can be tested too. The tests read the settings through their own interface
// pointer, on the same object that the setup finds in the graph.
class Vp6Configuration : public EngineServiceTest {
 public:
  Vp6Configuration() {
    EXPECT_EQ(FlvEncVP6CreateInstance(nullptr, IID_IBaseFilter, filter.ppv()), S_OK);
    filter->QueryInterface(uuidof<ryxds::IVP62Pyrel8E2>(), settings.ppv());
  }
  // The name matters: the setup looks the filter up by exactly this string.
  void AddFilter() { EXPECT_EQ(graph.AddFilter(filter, u"VP62_PY8 Compressor"), S_OK); }
  // Reads one setting through a pointer to its getter. The value starts at -99, so a getter that
  // succeeds without writing anything is noticed.
  LONG Get(HRESULT (ryxds::IVP62Pyrel8E2::*getter)(LONG*)) {
    LONG value = -99;
    EXPECT_EQ((settings.get()->*getter)(&value), S_OK);
    return value;
  }

  ComPtr<IBaseFilter> filter;
  ComPtr<ryxds::IVP62Pyrel8E2> settings;
  // Filled with 9, which is neither of the flag values 0 and 1, so an entry that the setup did not
  // write can be recognised.
  VDCore::SharedSizeFlags shared{9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
};

TEST_F(Vp6Configuration, TheFilterStoresEveryStreamsSettings) {
  AddFilter();
  CaptureSettings config = Vp6({{200, 320, 240}, {300, 320, 240}, {800, 640, 480}}, 29.97);
  // The codes go through the value tables: noise 4 becomes 6, window 2 becomes 5000 and speed 3
  // becomes 0. Key-frame code 4 is five seconds, and the quality is 0.
  config.videoinfo.advanced.vp6 = {4, 0, 4, 2, 3};
  ASSERT_EQ(VideoEncoderSetup(Engine(), &graph, config).ChangeVideoSettings(shared), S_OK);
  for (LONG i = 0; i < 3; ++i) {
    LONG kbps = 0;
    settings->GetBitrate(i, &kbps);
    EXPECT_EQ(kbps, LONG(config.videoinfo.outputs[size_t(i)].bitrate));
  }
  LONG qualities[3] = {};
  ASSERT_EQ(settings->GetQualities(qualities), S_OK);
  for (int i = 0; i < 3; ++i) {
    const OutputStream& s = config.videoinfo.outputs[size_t(i)];
    // Each stream has a limit of its own, computed from its bit rate and size; only the frame rate
    // and the quality are common to all three.
    EXPECT_EQ(qualities[i], VDCore::Vp6QuantizerLimit(s.bitrate, 29.97, s.width, s.height, 0));
  }
  EXPECT_EQ(Get(&ryxds::IVP62Pyrel8E2::GetMode), 0);
  EXPECT_EQ(Get(&ryxds::IVP62Pyrel8E2::GetEndUsage), 0);
  EXPECT_EQ(Get(&ryxds::IVP62Pyrel8E2::GetAllowDF), 1);
  EXPECT_EQ(Get(&ryxds::IVP62Pyrel8E2::GetNoiseSensitivity), 6);
  EXPECT_EQ(Get(&ryxds::IVP62Pyrel8E2::GetSpeed), 0);
  // The one window value fills the maximum, optimal and starting level alike.
  EXPECT_EQ(Get(&ryxds::IVP62Pyrel8E2::GetMaximumBufferSize), 5000);
  EXPECT_EQ(Get(&ryxds::IVP62Pyrel8E2::GetOptimalBufferLevel), 5000);
  EXPECT_EQ(Get(&ryxds::IVP62Pyrel8E2::GetStartingBufferLevel), 5000);
  // Five seconds at 29.97 fps are 149.85 frames, cut off to 149.
  EXPECT_EQ(Get(&ryxds::IVP62Pyrel8E2::GetForceKeyFrameEvery), 149);
  EXPECT_EQ(Get(&ryxds::IVP62Pyrel8E2::GetKeyFrameInterval), 5000);
  // The first two streams are both 320x240 and are marked as sharing their size. The 640x480
  // stream has no partner and gets 0.
  EXPECT_EQ(shared[0], 1);
  EXPECT_EQ(shared[1], 1);
  EXPECT_EQ(shared[2], 0);
  EXPECT_EQ(shared[3], 9);  // beyond the streams: untouched
}

TEST_F(Vp6Configuration, ARefusedBitRateLeavesTheFilterUntouched) {
  AddFilter();
  // Read from the filter rather than written as a number, so the test does not depend on the
  // filter's default.
  const LONG before = Get(&ryxds::IVP62Pyrel8E2::GetMaximumBufferSize);
  // 20001 is one above the VP6 maximum. The limits must be checked before the first setter runs
  // and before the size flags are written, otherwise a refused configuration would be half
  // applied.
  EXPECT_EQ(VideoEncoderSetup(Engine(), &graph, Vp6({{20001, 320, 240}})).ChangeVideoSettings(shared), E_FAIL);
  EXPECT_EQ(Get(&ryxds::IVP62Pyrel8E2::GetMaximumBufferSize), before);
  EXPECT_EQ(shared[0], 9);
}

TEST_F(Vp6Configuration, AnEmptyListConfiguresNoStream) {
  AddFilter();
  EXPECT_EQ(VideoEncoderSetup(Engine(), &graph, Vp6({})).ChangeVideoSettings(shared), S_OK);
  EXPECT_EQ(shared[0], 9);
}

// Unlike the VP6 fixture, this one puts its filter into the graph at once, so each test starts
// ready to configure.
class H264Configuration : public EngineServiceTest {
 public:
  H264Configuration() {
    EXPECT_EQ(FlvEncH264CreateInstance(nullptr, IID_IBaseFilter, filter.ppv()), S_OK);
    filter->QueryInterface(uuidof<ryxds::IH264Compressor>(), settings.ppv());
    EXPECT_EQ(graph.AddFilter(filter, u"H264 Compressor"), S_OK);
  }
  // Stream i's stored values: bit rate, profile, level, key-frame distance.
  std::vector<LONG> Stored(LONG stream) {
    // The getters' results are not checked here; a value that could not be read stays at -99 and
    // makes the comparison fail.
    std::vector<LONG> values(4, -99);
    settings->get_TargetBitRate(stream, &values[0]);
    settings->get_Profile(stream, &values[1]);
    settings->get_Level(stream, &values[2]);
    settings->get_KeyFrameInterval(stream, &values[3]);
    return values;
  }
  // Kept apart from Stored because the frame rate is the one list of doubles.
  double StoredFrameRate(LONG stream) {
    double rate = -99;
    settings->get_FrameRate(stream, &rate);
    return rate;
  }

  ComPtr<IBaseFilter> filter;
  ComPtr<ryxds::IH264Compressor> settings;
  VDCore::SharedSizeFlags shared{};
};

TEST_F(H264Configuration, TheFilterStoresEveryStreamsLists) {
  CaptureSettings config = H264(2, 3.0f, {{1500, 640, 480}, {400, 320, 240}});
  ASSERT_EQ(VideoEncoderSetup(Engine(), &graph, config).ChangeVideoSettings(shared), S_OK);
  EXPECT_EQ(Stored(0), (std::vector<LONG>{1500, 1, 30, 150}));
  EXPECT_EQ(Stored(1), (std::vector<LONG>{400, 1, 30, 150}));
  EXPECT_EQ(StoredFrameRate(1), 30.0);
  EXPECT_TRUE(Lines(u"FileLog").empty());

  // Configures the same filter a second time, now with one stream instead of two. Stream 0 must
  // take the new values: Baseline gives 0, level 1b gives 16, and 5 s x 15 fps gives 75.
  config = H264(1, 1.6f, {{100, 176, 144}}, 15);
  ASSERT_EQ(VideoEncoderSetup(Engine(), &graph, config).ChangeVideoSettings(shared), S_OK);
  EXPECT_EQ(Stored(0), (std::vector<LONG>{100, 0, 16, 75}));
}

// The setters run in order; the first refusal ends the configuration with its code and line, and
// the lists set before it stay set.
TEST_F(H264Configuration, ARefusedListEndsTheConfiguration) {
  struct Case {
    const char* what;
    CaptureSettings config;
    HRESULT result;
    std::u16string line;
    std::vector<LONG> stored;
  };
  // The marks show how far each row came. A bit rate of 0 is refused by the first list, so all
  // marks remain. The other rows store bit rate, profile and level and keep the key-frame mark 9;
  // only the logged line tells them apart. At 0.1 fps five seconds are half a frame, cut off to 0.
  // A refused bit rate list returns -126 although the log shows the filter's E_FAIL, while the
  // later lists return the filter's code.
  const Case cases[] = {
      {"a bit rate of 0", H264(2, 3.0f, {{0, 640, 480}}), -126,
       u"Failed with error 80004005:pH264Interface->set_TargetBitRates((int)nStreams,pListBitrates)",
       {9, 0, 9, 9}},
      {"a frame rate of 0", H264(2, 3.0f, {{700, 640, 480}}, 0), E_FAIL,
       u"Failed with error 80004005:pH264Interface->set_FrameRates((int)nStreams,pListFrameRates)",
       {700, 1, 30, 9}},
      {"a key-frame distance of 0 frames", H264(2, 3.0f, {{700, 640, 480}}, 0.1), E_FAIL,
       u"Failed with error 80004005:pH264Interface->set_KeyFrameIntervals((int)nStreams,pListKeyFrameInterval)",
       {700, 1, 30, 9}},
  };
  for (const Case& c : cases) {
    sink.Clear();
    ComPtr<IBaseFilter> fresh;
    // Each row needs a filter without the lists of the row before. The old one leaves the graph
    // first because the new one takes the same name, by which the setup finds it.
    ASSERT_EQ(graph.RemoveFilter(filter), S_OK);
    ASSERT_EQ(FlvEncH264CreateInstance(nullptr, IID_IBaseFilter, fresh.ppv()), S_OK);
    filter = fresh;
    // This interface still belongs to the replaced filter and has to be released before the
    // pointer is filled again.
    settings.Reset();
    filter->QueryInterface(uuidof<ryxds::IH264Compressor>(), settings.ppv());
    ASSERT_EQ(graph.AddFilter(filter, u"H264 Compressor"), S_OK);
    // Marks in every list, to see which the configuration reached.
    const LONG nine = 9, zero = 0;
    const double rate = 9;
    ASSERT_EQ(settings->set_NumberOfStreams(1), S_OK);
    ASSERT_EQ(settings->set_TargetBitRates(1, &nine), S_OK);
    // The profile mark is 0 rather than 9, and still differs from the 1 that the rows' profile is
    // stored as.
    ASSERT_EQ(settings->set_Profiles(1, &zero), S_OK);
    ASSERT_EQ(settings->set_Levels(1, &nine), S_OK);
    ASSERT_EQ(settings->set_FrameRates(1, &rate), S_OK);
    ASSERT_EQ(settings->set_KeyFrameIntervals(1, &nine), S_OK);
    EXPECT_EQ(VideoEncoderSetup(Engine(), &graph, c.config).ChangeVideoSettings(shared), c.result) << c.what;
    EXPECT_EQ(Lines(u"FileLog"), std::vector<std::u16string>{c.line}) << c.what;
    EXPECT_EQ(Stored(0), c.stored) << c.what;
  }
}

// The fixture's filter exists but is never added, and no H.264 filter is made at all. Both
// configurations pass the limit check, so the failure comes from the lookup: the log carries its
// code, VFW_E_NOT_FOUND, while the caller gets -101.
TEST_F(Vp6Configuration, AGraphWithoutTheFilterGivesMinus101) {
  struct Case {
    CaptureSettings config;
    std::u16string line;
  };
  const Case cases[] = {
      {Vp6({{300, 320, 240}}),
       u"Failed with error 80040216:m_pGraphBuilder->FindFilterByName(L\"VP62_PY8 Compressor\", &pFilterVP62.p())"},
      {H264(2, 3.0f, {{1500, 640, 480}}),
       u"Failed with error 80040216:m_pGraphBuilder->FindFilterByName(L\"H264 Compressor\", &pFilterH264.p())"},
  };
  for (const Case& c : cases) {
    sink.Clear();
    EXPECT_EQ(VideoEncoderSetup(Engine(), &graph, c.config).ChangeVideoSettings(shared), -101);
    EXPECT_EQ(Lines(u"FileLog"), std::vector<std::u16string>{c.line});
  }
}

}  // namespace
}  // namespace lvtest
