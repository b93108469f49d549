// The example profiles shipped in docs/profiles, loaded as the console loads a "/p" file and
// checked strictly: each must pass every check untouched.
#include <gtest/gtest.h>

#include "profile/tests/ValidatorCases.h"

using namespace validatortest;

namespace {

class ExampleProfileTest : public ValidatorTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ExampleProfileTest, PassesTheStrictChecksUnchanged) {
  EncodingProfile profile;
  profile.SetPath(Utf8ToUtf16(std::string(EXAMPLE_PROFILES) + "/" + GetParam()));
  std::u16string caption, message;
  ASSERT_EQ(profile.LoadFromFile(caption, message), S_OK) << Utf16ToUtf8(message);
  ProfileValidator validator(&profile);
  EXPECT_EQ(validator.Validate(kStrict), 0);
  for (const std::u16string& m : validator.GetMessages()) ADD_FAILURE() << Utf16ToUtf8(m);
}

INSTANTIATE_TEST_SUITE_P(Shipped, ExampleProfileTest,
                         ::testing::Values("vp6-mp3.xml", "h264-aac-two-sizes.xml", "primary-backup.xml",
                                           "auto-adjust.xml"));

}  // namespace
