// The formats offered with the Video box cleared as the window's owner answers whether an AAC
// encoder can be made (ProbeAacEncoder): built once with the AAC encoder filter registered in the
// test process (LV_WITH_AAC_ENCODER) and once without.
#include "media/framework/ProgramFolders.h"
#include "platform/com/Apartment.h"
#include "profile/panel/tests/LoadedPanel.h"
#ifdef LV_WITH_AAC_ENCODER
#include "media/aacencoder/AacEncoderRegistration.h"
#endif

namespace {

using namespace tabsettings;

using AacProbeTest = LoadedPanelTest;

TEST_F(AacProbeTest, TheFormatsWithoutVideoFollowTheProbe) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
#ifdef LV_WITH_AAC_ENCODER
  ASSERT_EQ(RegisterAacEncoderClass(), S_OK);
  const int expectedKind = 2;
  const std::vector<std::u16string> formats = {u"Mp3", u"NellyMoser", u"AAC", u"HE-AAC"};
#else
  const int expectedKind = 0;
  const std::vector<std::u16string> formats = {u"Mp3", u"NellyMoser"};
#endif
  ASSERT_EQ(ProbeAacEncoder(), expectedKind);
  Load(ProbeAacEncoder());
  Box(kVideoBox)->SetCheck(0);
  panel->FillAudioFormats();
  EXPECT_EQ(Items(kAudioFormatList), formats);
  CoUninitialize();
}

}  // namespace
