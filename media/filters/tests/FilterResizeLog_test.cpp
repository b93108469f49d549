// The resize filter's debug log: one "Stream[...]" line per size group, numbered by the group's
// lowest stream index + 1, beside the lines of every Receive. This program lives in a folder of
// its own, where it writes the "conf/config.xml" that turns the debug logs on.
#include <gtest/gtest.h>

#include "ResizeTestKit.h"
#include "media/framework/testsupport/EnabledDebugLogs.h"

namespace lvtest {
namespace {

class ResizeLog : public ResizeRig {
 public:
  std::string Text() { return m_logs.Text("Video/Resize/resize.txt"); }

 private:
  EnabledDebugLogs m_logs;
};

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

TEST_F(ResizeLog, OneStreamLinePerSizeGroup) {
  Configure(4, {{640, 360}, {320, 180}, {320, 180}, {0, 0}});
  const Bytes frame = RandomFrame(1280, 720, 9);
  ConnectInput(VideoType(MEDIASUBTYPE_I420, 1280, 720), {{frame, 0, 400000}, {frame, 400000, 800000}});
  ASSERT_EQ(ConnectSink(false), S_OK);
  RunFor(2);
  ReleaseGraph();  // the filter's log is written through by now
  const std::string text = Text();
  EXPECT_EQ(Count(text, "Receive Called"), 2u) << text;
  EXPECT_EQ(Count(text, "Video In: st=0.040000, et=0.080000 len_in =1382400"), 1u) << text;
  EXPECT_EQ(Count(text, "Receive Processing Time."), 2u) << text;
  for (const char* line : {"Stream[1] Time taken  = ", "Stream[2] Time taken  = ", "Stream[4] Time taken  = "})
    EXPECT_EQ(Count(text, line), 2u) << line << "\n" << text;
  EXPECT_EQ(Count(text, "Stream[3]"), 0u) << text;
}

}  // namespace
}  // namespace lvtest
