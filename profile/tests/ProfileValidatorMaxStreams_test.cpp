// Runs from a program folder whose "conf/config.xml" allows two output streams.
#include <gtest/gtest.h>

#include "profile/tests/ValidatorCases.h"

using namespace validatortest;

namespace {

TEST_F(ValidatorTest, TheConfiguredMaximumOfStreams) {
  const std::u16string tooMany =
      u"LVQE supports upto 2 bitrates. Please provide upto 2 video bitrates separated by a semicolon in the profile";
  const auto threeRates = [](EncodingProfile& p) {
    p.videoDataRates = {u"200", u"400", u"600"};
    // Two sizes are given for three rates, so that the lists match in length once the third rate
    // has been removed.
    p.outputSizes.assign(2, OutputSize{u"640", u"480"});
  };
  Run({"three rates, repair", threeRates, kRepair, 0, {tooMany + u". Removing remaining bitrates"},
       [](const EncodingProfile& p) {
         // The first rates are kept in their order and the surplus is cut from the end, so 600
         // goes.
         EXPECT_EQ(p.videoDataRates, (std::vector<std::u16string>{u"200", u"400"}));
       }});
  Run({"three rates, strict", threeRates, kStrict, 1, {tooMany}});
  // The 2 in this message has to come from the configuration, since the profile holds no rate to
  // count.
  Run({"no rates name the maximum", [](EncodingProfile& p) { p.videoDataRates.clear(); }, kStrict, 1,
       {u"No value provided for video bitrates in profile. Please provide upto 2 video bitrates separated by a "
        u"semicolon in the profile"}});
}

}  // namespace
