// libavcodec's own log lines reach the sink of the innermost scope, at their level, and never
// standard error.
#include "platform/vendor/avaac/AvLog.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/vendor/avaac/AvAacEncoder.h"

namespace {

using lvvendor::AvAacEncoder;
using lvvendor::AvLogLevel;
using lvvendor::AvLogScope;

struct Line {
  AvLogLevel level;
  std::string text;
};

// An encoder closed with frames still inside it: libavcodec warns that it drops them.
void CloseUndrained() {
  AvAacEncoder encoder;
  std::string error;
  ASSERT_TRUE(encoder.Open(44100, 2, 128000, &error)) << error;
  std::vector<std::int16_t> pcm(AvAacEncoder::kFrameSamples * 2, 1000);
  std::vector<std::vector<std::uint8_t>> packets;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(encoder.Encode(pcm.data(), AvAacEncoder::kFrameSamples, &packets));
  encoder.Close();
}

TEST(AvLogTest, LinesGoToTheInnermostSinkAndNeverToStandardError) {
  std::vector<Line> outer, inner;
  testing::internal::CaptureStderr();
  {
    AvLogScope outerScope([&](AvLogLevel level, const std::string& text) { outer.push_back({level, text}); });
    {
      AvLogScope innerScope([&](AvLogLevel level, const std::string& text) { inner.push_back({level, text}); });
      CloseUndrained();
    }
    EXPECT_TRUE(outer.empty());
    CloseUndrained();
  }
  // Without a sink the lines are dropped.
  CloseUndrained();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  for (const std::vector<Line>* lines : {&inner, &outer}) {
    std::string all;
    int warnings = 0;
    for (const Line& line : *lines) {
      all += line.text + "|";
      EXPECT_EQ(line.text.find('\n'), std::string::npos);
      if (line.text.find("frames left in the queue on closing") != std::string::npos)
        warnings += line.level == AvLogLevel::kWarning;
    }
    EXPECT_EQ(warnings, 1) << all;
  }
}

}  // namespace
