// A profile with faults in many sections, written as a file and loaded as the window and the
// console load it, then validated in both modes.
#include <gtest/gtest.h>

#include "profile/tests/ValidatorCases.h"

using namespace validatortest;

namespace {

void MakeFaulty(EncodingProfile& p) {
  MakeValid(p);
  p.deinterlace = true;
  p.videoWidth = u"320";
  p.videoHeight = u"240";
  p.outputSizes = {{u"320", u"240"}};
  p.reconnectIntervalSet = true;
  p.reconnectAttempts = u"x";
  p.reconnectInterval = u"y";
  p.rtmpEnabled = true;
  p.rtmpUrl = u"";
  p.rtmpStream = u"rtmp:abc";
  p.fileEnabled = true;
  p.filePath = u"show.f4v";
  p.inputPreviewSet = true;
  p.inputZoom = u"150.5%";
}

class WholeRunTest : public ValidatorTest {
 protected:
  // Writes the profile and loads it back into loaded.
  void Reload(EncodingProfile& written, EncodingProfile& loaded) {
    const std::u16string path = Utf8ToUtf16((home.Path() / "profile.xml").string());
    written.SetPath(path);
    ASSERT_EQ(written.SaveToFile(), S_OK);
    loaded.SetPath(path);
    std::u16string caption, message;
    ASSERT_EQ(loaded.LoadFromFile(caption, message), S_OK) << Utf16ToUtf8(message);
  }
};

TEST_F(WholeRunTest, StrictStopsAtTheFirstFaultAndRepairMendsEveryOne) {
  EncodingProfile faulty;
  MakeFaulty(faulty);
  EncodingProfile strict;
  Reload(faulty, strict);
  ProfileValidator strictRun(&strict);
  EXPECT_EQ(strictRun.Validate(kStrict), 1);
  EXPECT_EQ(strictRun.GetMessages(), std::vector<std::u16string>{u"Deinterlace is not supported for selected video size."});

  EncodingProfile repaired;
  Reload(faulty, repaired);
  ProfileValidator repairRun(&repaired);
  EXPECT_EQ(repairRun.Validate(kRepair), 0);
  const std::vector<std::u16string> expected = {
      u"Deinterlace is not supported for selected video size. Proceeding without deinterlace.",
      u"Value for Reconnection Attempts is incorrect. Setting it to defaultValue for Reconnection Interval is "
      u"incorrect. Setting it to default value of 5 seconds",
      u"Value provided for Primary Streaming Server is empty. Setting it to rtmp://localhost/live",
      u"Special characters in stream name(\\ * \" < > |) are not allowed. Colon(:) is allowed only with prefixes like "
      u"\"flv:\", \"mp4:\" or \"raw:\". Changing stream name to livestream%I",
      u"Name of the file to which encoded video is to be saved, has wrong extension. Changing the extension to .flv",
      u"Decimal value provided for Zoom In. Truncating to its integer value i.e. 150%",
  };
  const auto messages = repairRun.GetMessages();
  ASSERT_EQ(messages.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(Utf16ToUtf8(messages[i]), Utf16ToUtf8(expected[i]));

  // The repaired profile, saved and loaded again, passes a strict run.
  EncodingProfile again;
  Reload(repaired, again);
  EXPECT_FALSE(again.deinterlace);
  EXPECT_EQ(again.rtmpStream, u"livestream%I");
  EXPECT_EQ(again.filePath, u"show.flv");
  EXPECT_EQ(again.inputZoom, u"150%");
  ProfileValidator final(&again);
  EXPECT_EQ(final.Validate(kStrict), 0) << (final.HasMessages() ? Utf16ToUtf8(final.GetMessages().back()) : "");
}

}  // namespace
