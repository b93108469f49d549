#pragma once
// Table-driven validator tests: a profile that passes every check, changed per case, validated in
// one mode, and the result, the messages and the fields afterwards compared.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "media/capture/CaptureDevices.h"
#include "media/capture/TestPatternSource.h"
#include "media/framework/testsupport/TestFolder.h"
#include "platform/com/Apartment.h"
#include "platform/dshow/CaptureInterfaces.h"
#include "platform/dshow/SystemClasses.h"
#include "platform/dshow/capture/CaptureDeviceList.h"
#include "platform/win32/WideString.h"
#include "profile/ProfileCodes.h"
#include "profile/ProfileValidator.h"

namespace validatortest {

constexpr unsigned kStrict = ProfileValidator::kStrict;
constexpr unsigned kRepair = ProfileValidator::kRepair;

// The built-in test devices, VP6 640x480 at 15 frames per second in one stream of 500 kbit/s, MP3
// stereo at 44100 Hz and 96 kbit/s; nothing else on.
inline void MakeValid(EncodingProfile& p) {
  p.Reset();
  p.rootElementName = u"lumivex_profile";
  p.videoEnabled = true;
  p.videoDevice = u"Test Pattern";
  p.videoWidth = u"640";
  p.videoHeight = u"480";
  p.videoFrameRate = u"15.00";
  p.videoCrossbarInput = u"0";
  p.videoFormat = kVideoFormatVP6;
  p.videoDataRates = {u"500"};
  p.outputSizes = {{u"640", u"480"}};
  p.audioEnabled = true;
  p.audioDevice = u"Test Tone";
  p.audioFormat = kAudioFormatMp3;
  p.audioChannels = kChannelsStereo;
  p.audioSampleRate = u"44100";
  p.audioDataRate = u"96";
  p.inputVolume = u"75";
  p.audioCrossbarInput = u"0";
}

struct Case {
  const char* what;
  std::function<void(EncodingProfile&)> change;
  unsigned mode;
  int result;
  std::vector<std::u16string> messages;
  std::function<void(const EncodingProfile&)> check = nullptr;
  // False where the repair is not final: a strict run of the repaired profile still fails.
  bool final = true;
  // Stands in for the capture devices where no device can give the answer.
  CaptureDeviceServices devices = {};
};

// The capture devices are the built-in test devices and the ones a case adds; the home folder is
// a test folder, so the log reset's video folder is made there.
class ValidatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("HOME", home.Path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home.Path() / ".config").c_str(), 1);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ASSERT_EQ(RegisterSystemClasses(), S_OK);
    ASSERT_EQ(RegisterCaptureDevices(), S_OK);
  }
  void TearDown() override {
    for (DWORD cookie : cookies) RemoveCaptureDevice(cookie);
    CoUninitialize();
  }

  void AddCamera(const std::u16string& name, std::vector<SIZE> sizes) {
    VideoDeviceProfile profile = VideoDeviceProfile::Webcam();
    profile.sizes = std::move(sizes);
    profile.defaultSize = profile.sizes.front();
    cookies.push_back(AddCaptureDevice(CLSID_VideoInputDeviceCategory, name, [profile](REFIID riid, void** ppv) {
      return TestPatternSource::CreateInstance(nullptr, riid, ppv, profile);
    }));
  }

  void Run(const Case& c) {
    SCOPED_TRACE(c.what);
    EncodingProfile profile;
    MakeValid(profile);
    c.change(profile);
    ProfileValidator validator(&profile, c.devices);
    EXPECT_EQ(validator.Validate(c.mode), c.result);
    const auto messages = validator.GetMessages();
    EXPECT_EQ(messages.size(), c.messages.size()) << (messages.empty() ? "" : Utf16ToUtf8(messages.back()));
    for (std::size_t i = 0; i < std::min(messages.size(), c.messages.size()); ++i)
      EXPECT_EQ(Utf16ToUtf8(messages[i]), Utf16ToUtf8(c.messages[i])) << "message " << i;
    if (c.check) c.check(profile);
    // A repair that the check makes final leaves a profile that passes a strict run.
    if (c.mode == kRepair && c.result == 0 && c.final) {
      ProfileValidator again(&profile, c.devices);
      EXPECT_EQ(again.Validate(kStrict), 0) << (again.HasMessages() ? Utf16ToUtf8(again.GetMessages().back()) : "");
    }
  }

  lvtest::TestFolder home;
  std::vector<DWORD> cookies;
};

}  // namespace validatortest
