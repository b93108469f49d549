// Whole runs: profiles with faults in many sections, checked in as files, loaded as the window and
// the console load them and validated in both modes. The messages and the repaired profiles are
// compared with checked-in files.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "profile/tests/ProfileFixtures.h"
#include "profile/tests/ValidatorCases.h"

using namespace validatortest;
using profiletest::ReadBytes;
using profiletest::Utf16LeBytes;
using profiletest::WriteBytes;

namespace {

const std::string kData = PROFILE_TEST_DATA "/wholerun/";

// "result N" and then one message per line.
std::string Outcome(int result, const std::vector<std::u16string>& messages) {
  std::string text = "result " + std::to_string(result) + "\n";
  for (const std::u16string& message : messages) text += Utf16ToUtf8(message) + "\n";
  return text;
}

class WholeRunTest : public ValidatorTest, public ::testing::WithParamInterface<const char*> {
 protected:
  // The fixture as a profile file of the product's own encoding, loaded.
  void Load(EncodingProfile& profile) {
    const std::string path = (home.Path() / "profile.xml").string();
    WriteBytes(path, Utf16LeBytes(ReadBytes(kData + GetParam() + ".xml")));
    profile.SetPath(Utf8ToUtf16(path));
    std::u16string caption, message;
    ASSERT_EQ(profile.LoadFromFile(caption, message), S_OK) << Utf16ToUtf8(message);
  }

  std::string Expected(const char* suffix) { return ReadBytes(kData + GetParam() + suffix); }
};

TEST_P(WholeRunTest, StrictStopsAtTheFirstFault) {
  EncodingProfile profile;
  Load(profile);
  ProfileValidator validator(&profile);
  const int result = validator.Validate(kStrict);
  EXPECT_EQ(Outcome(result, validator.GetMessages()), Expected(".strict.txt"));
}

TEST_P(WholeRunTest, RepairMendsEveryFaultAndTheRepairedProfilePassesStrict) {
  EncodingProfile profile;
  Load(profile);
  ProfileValidator validator(&profile);
  const int result = validator.Validate(kRepair);
  EXPECT_EQ(Outcome(result, validator.GetMessages()), Expected(".repair.txt"));

  const std::string saved = (home.Path() / "repaired.xml").string();
  profile.SetPath(Utf8ToUtf16(saved));
  ASSERT_EQ(profile.SaveToFile(), S_OK);
  EXPECT_EQ(ReadBytes(saved), Utf16LeBytes(Expected(".repaired.xml")));

  EncodingProfile again;
  again.SetPath(Utf8ToUtf16(saved));
  std::u16string caption, message;
  ASSERT_EQ(again.LoadFromFile(caption, message), S_OK);
  ProfileValidator final(&again);
  EXPECT_EQ(final.Validate(kStrict), 0) << (final.HasMessages() ? Utf16ToUtf8(final.GetMessages().back()) : "");
}

// sections: deinterlace, reconnection, server, stream name, file extension and zoom faults.
// streams: auto-adjust over three rates, restart, metadata and too few stream names.
// h264: the level, the file extension and both file limits.
// valid: nothing to report; the repaired file is the file read.
INSTANTIATE_TEST_SUITE_P(Profiles, WholeRunTest, ::testing::Values("sections", "streams", "h264", "valid"));

}  // namespace
