/*
 * Checks how the validator treats the capture side of a profile: devices, frame size and rate,
 * crossbars, audio input, volume and timecode. A case changes a profile, runs it in strict or
 * repair mode, and compares the return value, the messages in order and often the resulting
 * fields. Cameras come from AddCamera, or a case brings its own CaptureDeviceServices with some
 * answers replaced. A run goes on to later steps after a repair, so the values a case does not
 * test must be valid, or they would add messages of their own.
 */
#include <gtest/gtest.h>

#include "profile/tests/ValidatorCases.h"

using namespace validatortest;

namespace {

// Stand-ins for answers no device gives: no devices at all, a device without sizes or rates, and
// rates in an order of their own.
bool NoDevice(int, std::u16string&) { return false; }
// Leaves the name as it was, so what the profile holds afterwards is the validator's doing.
bool NotPresent(std::u16string&) { return false; }
// Fails with an error code as well as an empty list, unlike NoRates, which reports success.
HRESULT NoSizes(const std::u16string&, std::list<FrameSize>& sizes) {
  sizes.clear();
  return E_FAIL;
}
// Success with nothing in the list: the caller can learn that there are no rates only by looking
// at the list.
HRESULT NoRates(const std::u16string&, std::list<double>& rates) {
  rates.clear();
  return S_OK;
}
// The order matters. 30.5 is exactly 0.5 from both rates, and these values have exact binary
// forms, so the tie is real and the position in the list decides it.
HRESULT ThirtyThenThirtyOne(const std::u16string&, std::list<double>& rates) {
  rates = {30.0, 31.0};
  return S_OK;
}

// Replaces the lookup and the presence check for both media. The size and rate answers stay as a
// new CaptureDeviceServices has them.
CaptureDeviceServices WithoutDevices() {
  CaptureDeviceServices devices;
  devices.videoDeviceName = devices.audioDeviceName = NoDevice;
  devices.validateVideoDevice = devices.validateAudioDevice = NotPresent;
  return devices;
}

// A null argument keeps the default answer, so a case can replace the sizes or the rates alone and
// be sure which of them caused the failure.
CaptureDeviceServices With(HRESULT (*sizes)(const std::u16string&, std::list<FrameSize>&),
                           HRESULT (*rates)(const std::u16string&, std::list<double>&)) {
  CaptureDeviceServices devices;
  if (sizes) devices.videoCapabilities = sizes;
  if (rates) devices.frameRates = rates;
  return devices;
}

// The text may be a device name or a list index written as digits; the validator tells them apart.
auto VideoDevice(const char16_t* name) {
  return [=](EncodingProfile& p) { p.videoDevice = name; };
}
auto VideoDeviceIs(const char16_t* name) {
  return [=](const EncodingProfile& p) { EXPECT_EQ(p.videoDevice, name); };
}

// The cameras are added behind Test Pattern, so index 1 is Second Camera, and an accepted index is
// replaced by the device's name. "-1" is treated as an index too, not as an unknown name. A name
// with a bracket is stored in its listed form, "Cam [HD] [0]". The repair texts differ on purpose
// in these expectations: an index gives a space before "Changing" and no final full stop, a name
// gives the reverse. They are compared as whole texts, so keep the punctuation.
TEST_F(ValidatorTest, CheckDevices) {
  AddCamera(u"Second Camera", {{640, 480}});
  AddCamera(u"Cam [HD]", {{640, 480}});
  const Case cases[] = {
      {"an index names the device", VideoDevice(u"1"), kStrict, 0, {}, VideoDeviceIs(u"Second Camera")},
      {"a name with a bracket takes its listed form", VideoDevice(u"Cam [HD]"), kStrict, 0, {},
       VideoDeviceIs(u"Cam [HD] [0]")},
      {"an index beyond the list, strict", VideoDevice(u"7"), kStrict, 1,
       {u"Video device in profile with index 7 is not connected to the system."}},
      {"an index beyond the list, repair", VideoDevice(u"7"), kRepair, 0,
       {u"Video device in profile with index 7 is not connected to the system. Changing to device Test Pattern"},
       VideoDeviceIs(u"Test Pattern")},
      {"a negative index", VideoDevice(u"-1"), kStrict, 1,
       {u"Video device in profile with index -1 is not connected to the system."}},
      {"a name not attached, strict", VideoDevice(u"Ghost"), kStrict, 1,
       {u"Video device in profile Ghost is not connected to the system."}},
      {"a name not attached, repair: system. runs into Changing", VideoDevice(u"Ghost"), kRepair, 0,
       {u"Video device in profile Ghost is not connected to the system.Changing to device Test Pattern."},
       VideoDeviceIs(u"Test Pattern")},
      {"no device named, strict", VideoDevice(u""), kStrict, 1, {u"No video device specified in profile."}},
      {"no device named, repair", VideoDevice(u""), kRepair, 0,
       {u"No video device specified in profile. Changing to device Test Pattern."}, VideoDeviceIs(u"Test Pattern")},
      {"an audio index", [](EncodingProfile& p) { p.audioDevice = u"0"; }, kStrict, 0, {},
       [](const EncodingProfile& p) { EXPECT_EQ(p.audioDevice, u"Test Tone"); }},
      {"an audio name not attached", [](EncodingProfile& p) { p.audioDevice = u"Ghost"; }, kRepair, 0,
       {u"Audio device in profile Ghost is not connected to the system.Changing to device Test Tone."}},
  };
  for (const Case& c : cases) Run(c);
}

// No camera is added here, so the list ends at index 0 and the index just past it is tested. With
// the cameras of CheckDevices the same "1" would be accepted.
TEST_F(ValidatorTest, AnIndexPastTheOnlyCamera) {
  Run({"strict", VideoDevice(u"1"), kStrict, 1,
       {u"Video device in profile with index 1 is not connected to the system."}});
  Run({"repair names the index and has no final full stop", VideoDevice(u"1"), kRepair, 0,
       {u"Video device in profile with index 1 is not connected to the system. Changing to device Test Pattern"},
       VideoDeviceIs(u"Test Pattern")});
}

// With no device to change to, repair switches the medium off and still returns 0. The wording
// depends on what the profile held: nothing, an index or a name. The last case changes nothing,
// since the starting profile already names its devices. Video messages come before audio messages.
TEST_F(ValidatorTest, WithoutDevicesTheMediaAreSwitchedOffAndReset) {
  const Case cases[] = {
      {"no device named", [](EncodingProfile& p) { p.videoDevice = p.audioDevice = u""; }, kRepair, 0,
       {u"No video capture device is attached to the system. Disabling video Encoding",
        u"No audio capture device is attached to the system. No audio will be encoded."},
       [](const EncodingProfile& p) {
         EXPECT_FALSE(p.videoEnabled);
         EXPECT_FALSE(p.audioEnabled);
         // Width and height are joined so that one comparison covers both. The values show that
         // switching video off also puts its settings back to defaults within this run.
         EXPECT_EQ(p.videoWidth + u"x" + p.videoHeight, u"320x240") << "the video reset in the same run";
         EXPECT_EQ(p.audioSampleRate, u"22050") << "the audio reset";
       },
       true, WithoutDevices()},
      {"an index", [](EncodingProfile& p) { p.videoDevice = p.audioDevice = u"1"; }, kRepair, 0,
       {u"No video Device attached to the system. No video will be encoded.",
        u"No Audio Device attached to the system. No audio will be encoded."},
       [](const EncodingProfile& p) { EXPECT_EQ(p.videoDevice + p.audioDevice, u""); }, true, WithoutDevices()},
      {"a name", [](EncodingProfile&) {}, kRepair, 0,
       {u"No video capture device is attached to the system. Setting video device as empty. No video will be encoded.",
        u"No audio capture device is attached to the system. Setting audio device as empty. No audio will be "
        u"encoded."},
       [](const EncodingProfile& p) { EXPECT_FALSE(p.videoEnabled || p.audioEnabled); }, true, WithoutDevices()},
  };
  for (const Case& c : cases) Run(c);
}

// Selects the camera as well as the size, so a test must have added "Small Or Large" first;
// otherwise the device step would complain before the size is looked at.
auto Size(const char16_t* width, const char16_t* height) {
  return [=](EncodingProfile& p) {
    p.videoDevice = u"Small Or Large";
    p.videoWidth = width;
    p.videoHeight = height;
  };
}
auto SizeIs(const char16_t* expected) {
  return [=](const EncodingProfile& p) { EXPECT_EQ(p.videoWidth + u"x" + p.videoHeight, expected); };
}

// 640x480 is 320 and 240 away from 320x240, but 640 and 240 away from 1280x720, so the smaller
// size is nearer. One unreadable side discards both: 1280 by "x" becomes 320x240, not 1280 by a
// default height. Decimals are cut side by side, width first, and 1280x720 is then a listed size,
// so no third message follows. The message for twenty digits keeps the digits as they were typed.
TEST_F(ValidatorTest, CheckCaptureSize) {
  AddCamera(u"Small Or Large", {{320, 240}, {1280, 720}});
  const Case cases[] = {
      {"640x480 against 320x240 and 1280x720, strict", Size(u"640", u"480"), kStrict, 1,
       {u"Video frame size 640 x 480 is not supported by video device."}},
      {"repair takes the nearer 320x240", Size(u"640", u"480"), kRepair, 0,
       {u"Video frame size 640 x 480 is not supported by video device. Lumivex will use the nearest supported video "
        u"frame size 320x240."},
       SizeIs(u"320x240")},
      {"an incorrect height", Size(u"1280", u"x"), kRepair, 0,
       {u"Values provided for video height and width are either empty or incorrect. Setting them to default values of "
        u"320x240"},
       SizeIs(u"320x240")},
      {"an incorrect width, strict", Size(u"", u"720"), kStrict, 1,
       {u"Values provided for video height and width are either empty or incorrect"}},
      {"decimals", Size(u"1280.5", u"720.25"), kRepair, 0,
       {u"Decimal value provided for video width. Truncating to its integer value i.e. 1280",
        u"Decimal value provided for video height. Truncating to its integer value i.e. 720"},
       SizeIs(u"1280x720")},
      {"a decimal height, strict", Size(u"1280", u"720.5"), kStrict, 1,
       {u"Decimal value provided for video height. Expected Integer type."}},
      // Every distance is beyond the int range, so the first size wins.
      {"twenty digits are never a device size", Size(u"99999999999999999999", u"720"), kRepair, 0,
       {u"Video frame size 99999999999999999999 x 720 is not supported by video device. Lumivex will use the nearest "
        u"supported video frame size 320x240."},
       SizeIs(u"320x240")},
  };
  for (const Case& c : cases) Run(c);
  // Repair needs at least one size to choose from. Without any it fails like strict mode, with the
  // same message and a return value of 1.
  for (unsigned mode : {kStrict, kRepair})
    Run({"no sizes fail in both modes", [](EncodingProfile&) {}, mode, 1,
         {u"Error: The video size provided by the device not supported."}, {}, true, With(NoSizes, nullptr)});
}

auto Rate(const char16_t* rate) {
  return [=](EncodingProfile& p) { p.videoFrameRate = rate; };
}
// Compares text, not numbers, so "15" and "15.00" are different results here.
auto RateIs(const char16_t* expected) {
  return [=](const EncodingProfile& p) { EXPECT_EQ(p.videoFrameRate, expected); };
}

// The two ways to the default rate leave different texts: a rate of 0 is rewritten as "15.00", an
// unreadable one as "15". 27 goes to 25, which is 2 away, and not to 29.97, which is 2.97 away.
// The tie at 30.5 needs its own list of rates, because the outcome depends on their order.
TEST_F(ValidatorTest, CheckFrameRate) {
  const Case cases[] = {
      {"29.97 is listed", Rate(u"29.97"), kStrict, 0, {}},
      {"0 is repaired to the default", Rate(u"0"), kRepair, 0,
       {u"Invalid video frame rate 0.00 in profile. Using default frame rate 15.00."}, RateIs(u"15.00")},
      {"0, strict", Rate(u"0"), kStrict, 1, {u"Invalid video frame rate 0.00 in profile."}},
      {"an incorrect text goes on with the default", Rate(u"fast"), kRepair, 0,
       {u"Value provided for video framerate is either empty or incorrect. Setting it to default values of 15"},
       RateIs(u"15")},
      {"an incorrect text, strict", Rate(u""), kStrict, 1,
       {u"Value provided for video framerate is either empty or incorrect"}},
      {"27 takes the nearest listed rate", Rate(u"27"), kRepair, 0,
       {u"Video frame rate 27.00 is not supported by video device. Lumivex will use the nearest supported frame rate "
        u"25.00."},
       RateIs(u"25.00")},
      {"30.5 between 30 and 31 takes the first", Rate(u"30.5"), kRepair, 0,
       {u"Video frame rate 30.50 is not supported by video device. Lumivex will use the nearest supported frame rate "
        u"30.00."},
       RateIs(u"30.00"), true, With(nullptr, ThirtyThenThirtyOne)},
      {"30.5, strict", Rate(u"30.5"), kStrict, 1, {u"Video frame rate 30.50 is not supported by video device."}, {},
       true, With(nullptr, ThirtyThenThirtyOne)},
  };
  for (const Case& c : cases) Run(c);
  // NoRates returns S_OK, so the failure expected here comes from the empty list and not from the
  // result code. Repair has nothing to fall back on.
  for (unsigned mode : {kStrict, kRepair})
    Run({"no rates fail in both modes", [](EncodingProfile&) {}, mode, 1,
         {u"Error: The video frame rate provided by the device not supported."}, {}, true, With(nullptr, NoRates)});
}

// Video and audio have separate wordings: the strict decimal message ends in a full stop for audio
// only, and "Truncating it to" appears for video only. Do not merge them into one helper text.
TEST_F(ValidatorTest, CheckCrossbars) {
  const Case cases[] = {
      {"video, incorrect", [](EncodingProfile& p) { p.videoCrossbarInput = u"a"; }, kRepair, 0,
       {u"Value provided for Video CrossbarIn is empty or incorrect. Setting it to 0"},
       [](const EncodingProfile& p) { EXPECT_EQ(p.videoCrossbarInput, u"0"); }},
      {"video, decimal, strict", [](EncodingProfile& p) { p.videoCrossbarInput = u"1.5"; }, kStrict, 1,
       {u"Decimal value provided for Video CrossbarIn. Expected Integer type"}},
      {"video, decimal", [](EncodingProfile& p) { p.videoCrossbarInput = u"1.5"; }, kRepair, 0,
       {u"Decimal value provided for Video CrossbarIn. Truncating it to its integer value i.e. 1"}},
      {"audio, incorrect, strict", [](EncodingProfile& p) { p.audioCrossbarInput = u""; }, kStrict, 1,
       {u"Value provided for Audio CrossbarIn is empty or incorrect"}},
      {"audio, decimal, strict", [](EncodingProfile& p) { p.audioCrossbarInput = u"2.5"; }, kStrict, 1,
       {u"Decimal value provided for Audio CrossbarIn. Expected Integer type."}},
      {"audio, decimal", [](EncodingProfile& p) { p.audioCrossbarInput = u"2.5"; }, kRepair, 0,
       {u"Decimal value provided for Audio CrossbarIn. Truncating to its integer value i.e. 2"},
       [](const EncodingProfile& p) { EXPECT_EQ(p.audioCrossbarInput, u"2"); }},
  };
  for (const Case& c : cases) Run(c);
}

// Video is off so that the audio format is not judged against a video format; AAC and HE-AAC can
// then be tested without choosing H.264.
auto AudioInput(int format, int channels, const char16_t* sampleRate, const char16_t* bitrate) {
  return [=](EncodingProfile& p) {
    p.videoEnabled = false;
    p.audioFormat = format;
    p.audioChannels = channels;
    p.audioSampleRate = sampleRate;
    p.audioDataRate = bitrate;
  };
}

// Channels are repaired to what the format takes: mono for NellyMoser, stereo for AAC given
// parametric stereo, which HE-AAC accepts as it is. 16000 Hz goes to 11025, 4975 away, rather than
// to 22050, 6050 away. The bit rates are chosen to be valid after the repair, such as 20 for MP3
// mono at 11025 Hz, so that a single message is expected.
TEST_F(ValidatorTest, CheckAudioInput) {
  const std::u16string channels = u"The specified audio channel setting is not valid for the audio format selected.";
  const Case cases[] = {
      {"NellyMoser stereo becomes mono", AudioInput(kAudioFormatNellyMoser, kChannelsStereo, u"22050", u"44"), kRepair,
       0, {channels + u" Using the mono setting."},
       [](const EncodingProfile& p) { EXPECT_EQ(p.audioChannels, kChannelsMono); }},
      {"AAC parametric stereo becomes stereo", AudioInput(kAudioFormatAac, kChannelsParametricStereo, u"44100", u"96"),
       kRepair, 0, {channels + u" Using the stereo setting."},
       [](const EncodingProfile& p) { EXPECT_EQ(p.audioChannels, kChannelsStereo); }},
      {"unknown channels, strict", AudioInput(kAudioFormatMp3, kChannelsUnknown, u"44100", u"96"), kStrict, 1,
       {channels}},
      {"HE-AAC takes parametric stereo", AudioInput(kAudioFormatHeAac, kChannelsParametricStereo, u"44100", u"48"),
       kStrict, 0, {}},
      {"16000 Hz for MP3 becomes 11025", AudioInput(kAudioFormatMp3, kChannelsMono, u"16000", u"20"), kRepair, 0,
       {u"Audio sample rate 16000 Hz is not supported by audio format. Lumivex will use the nearest supported audio "
        u"sample rate 11025 Hz."},
       [](const EncodingProfile& p) { EXPECT_EQ(p.audioSampleRate, u"11025"); }},
      {"16000 Hz for MP3, strict", AudioInput(kAudioFormatMp3, kChannelsMono, u"16000", u"20"), kStrict, 1,
       {u"Audio sample rate 16000 Hz is not supported by selected audio format."}},
      {"an incorrect sample rate", AudioInput(kAudioFormatMp3, kChannelsMono, u"fast", u"48"), kRepair, 0,
       {u"Value provided for Audio Samplerate is either empty or incorrect. Setting it to default value of 22050 Hz"}},
      {"a decimal sample rate", AudioInput(kAudioFormatMp3, kChannelsMono, u"22050.5", u"48"), kRepair, 0,
       {u"Decimal value provided for Audio Samplerate. Truncating to its integer value i.e. 22050"}},
      {"a decimal sample rate, strict", AudioInput(kAudioFormatMp3, kChannelsMono, u"22050.5", u"48"), kStrict, 1,
       {u"Decimal value provided for Audio Samplerate. Expected Integer type."}},
      {"AAC at 8000 Hz", AudioInput(kAudioFormatAac, kChannelsMono, u"8000", u"128"), kStrict, 0, {}},
  };
  for (const Case& c : cases) Run(c);
}

auto Volume(const char16_t* volume) {
  return [=](EncodingProfile& p) { p.inputVolume = volume; };
}
auto VolumeIs(const char16_t* expected) {
  return [=](const EncodingProfile& p) { EXPECT_EQ(p.inputVolume, expected); };
}

// A volume out of range goes to the default of 75, not to the nearest limit. 150.5 passes through
// two repairs in turn: it is cut to 150, which is then refused and replaced, hence two messages.
// Twenty digits get the same answer as 101, so a number too large to hold counts as out of range
// and not as unreadable text.
TEST_F(ValidatorTest, CheckAudioVolume) {
  const Case cases[] = {
      {"150.5 gives two messages", Volume(u"150.5"), kRepair, 0,
       {u"Decimal value provided for Audio Volume. Truncating to its integer value i.e. 150",
        u"Audio volume changed to 75 %."},
       VolumeIs(u"75")},
      {"75 passes", Volume(u"75"), kStrict, 0, {}},
      {"101, strict", Volume(u"101"), kStrict, 1, {u"Invalid audio volume."}},
      {"twenty digits, strict", Volume(u"99999999999999999999"), kStrict, 1, {u"Invalid audio volume."}},
      {"empty", Volume(u""), kRepair, 0,
       {u"Value provided for Audio Volume is either empty or incorrect. Setting it to default value of 75 %"},
       VolumeIs(u"75")},
      {"a decimal, strict", Volume(u"50.5"), kStrict, 1,
       {u"Decimal value provided for Audio Volume. Expected Integer type."}},
  };
  for (const Case& c : cases) Run(c);
}

// Turns on timecode and its system source, so that at least one source is enabled and the interval
// gets checked. The line and the burn-in flag are judged only when device is true; the default
// "16" is a valid line.
auto Timecode(const char16_t* interval, bool device = false, const char16_t* line = u"16", bool burn = false) {
  return [=](EncodingProfile& p) {
    p.timecodeEnabled = true;
    p.systemTimecode = true;
    p.timecodeFrameRate = interval;
    p.deviceTimecodeEnabled = device;
    p.vitcLine = line;
    p.burnTimecode = burn;
  };
}
auto IntervalIs(const char16_t* expected) {
  return [=](const EncodingProfile& p) { EXPECT_EQ(p.timecodeFrameRate, expected); };
}
auto LineIs(const char16_t* expected) {
  return [=](const EncodingProfile& p) { EXPECT_EQ(p.vitcLine, expected); };
}

// The interval must lie in 1 to 30 and the VITC line in 11 to 20. A decimal is cut first and
// limited afterwards, with one message for both: 45.5 gives 45 and then 30, 0.5 gives 0 and then
// 1, 25.5 as a line gives 25 and then 20. Numbers out of range go to the nearest limit, while
// empty text goes to the default, 15 for the interval and 16 for the line.
TEST_F(ValidatorTest, CheckTimecode) {
  const std::u16string interval = u"Decimal value provided for Timecode Frame Interval.";
  const std::u16string line = u"Decimal value provided for Timecode Vertical Line Number.";
  const Case cases[] = {
      {"45.5 becomes 30", Timecode(u"45.5"), kRepair, 0,
       {interval + u" On truncating to its integer value, i.e. 45, it exceeds the maximum value of 30. Setting it to "
                   u"maximum value of 30"},
       IntervalIs(u"30")},
      {"0.5 becomes 1", Timecode(u"0.5"), kRepair, 0,
       {interval + u" On truncating to its integer value, i.e. 0, it becomes less than the minimum value of 1. Setting "
                   u"it to minimum value of 1"},
       IntervalIs(u"1")},
      {"12.5 is cut", Timecode(u"12.5"), kRepair, 0, {interval + u" Truncating to its integer value, i.e. 12"},
       IntervalIs(u"12")},
      {"a decimal, strict", Timecode(u"12.5"), kStrict, 1, {interval + u" Expected Integer type."}},
      {"31, strict", Timecode(u"31"), kStrict, 1,
       {u"Value provided for Timecode Frame Interval cannot exceed the maximum value of 30, hence invalid"}},
      {"twenty digits are above the maximum", Timecode(u"99999999999999999999"), kRepair, 0,
       {u"Value provided for Timecode Frame Interval cannot exceed the maximum value of 30. Setting it to maximum "
        u"value of 30"},
       IntervalIs(u"30")},
      {"0", Timecode(u"0"), kRepair, 0,
       {u"Value provided for Timecode Frame Interval must be greater than or equal to 1. Setting it to minimum value "
        u"of 1"},
       IntervalIs(u"1")},
      {"empty", Timecode(u""), kRepair, 0,
       {u"Value provided for Timecode Frame Interval is empty or incorrect. Setting it to a default value of 15"},
       IntervalIs(u"15")},
      {"both sources off, strict", [](EncodingProfile& p) { Timecode(u"15")(p), p.systemTimecode = false; }, kStrict, 1,
       {u"Neither System Timecode nor Device Timecode is enabled, which is invalid. Enable at least one of them."}},
      {"both sources off, repair switches timecode off and goes on",
       [](EncodingProfile& p) {
         // This call must come first, because it sets systemTimecode to true and would undo the
         // next line. The interval "x" is unreadable on purpose: no message about it is expected,
         // which shows that it is reset without being checked.
         Timecode(u"x")(p);
         p.systemTimecode = false;
         p.rtmpUrl = u"kept until the RTMP reset";
       },
       kRepair, 0,
       {u"Neither System Timecode nor Device Timecode is enabled, which is invalid. Disabling Timecode feature."},
       [](const EncodingProfile& p) {
         EXPECT_FALSE(p.timecodeEnabled);
         // The reset restores the source flag too, so a profile whose timecode is turned on again
         // later has a source enabled.
         EXPECT_TRUE(p.systemTimecode);
         EXPECT_EQ(p.timecodeFrameRate, u"15");
         EXPECT_EQ(p.rtmpStream, u"livestream") << "the later steps ran";
       }},
      {"without device timecode its reset", Timecode(u"15", false, u"x", true), kStrict, 0, {},
       [](const EncodingProfile& p) {
         // The line was "x" and the mode is strict, so passing without a message shows that the
         // line is not read while device timecode is off.
         EXPECT_EQ(p.vitcLine, u"16");
         EXPECT_FALSE(p.burnTimecode);
       }},
      {"VITC line 25.5 becomes 20", Timecode(u"15", true, u"25.5"), kRepair, 0,
       {line + u" On truncating to its integer value, i.e. 25, it exceeds the maximum value of 20. Setting it to "
               u"maximum value of 20"},
       LineIs(u"20")},
      {"VITC line 12.5 is cut", Timecode(u"15", true, u"12.5"), kRepair, 0,
       {line + u" Truncating to its integer value i.e. 12"}, LineIs(u"12")},
      {"VITC line 10", Timecode(u"15", true, u"10"), kStrict, 1,
       {u"Value provided for Timecode Vertical Line Number cannot be less than the minimum value of 11."}},
      {"VITC line 21", Timecode(u"15", true, u"21"), kRepair, 0,
       {u"Value provided for Timecode Vertical Line Number must be less than or equal to 20. Setting it to maximum "
        u"value of 20"},
       LineIs(u"20")},
      {"VITC line empty", Timecode(u"15", true, u""), kRepair, 0,
       {u"Value provided for Timecode Vertical Line Number is empty or incorrect. Setting it to a default value of 16"},
       LineIs(u"16")},
      {"burn-in position not found",
       [](EncodingProfile& p) {
         Timecode(u"15", true, u"16", true)(p);
         // -1 stands for a position that was not found. Row and column are repaired separately,
         // giving two messages, row first.
         p.timecodePosition.row = -1;
         p.timecodePosition.column = -1;
       },
       kRepair, 0,
       {u"Value provided for Timecode Row is empty or incorrect. Setting it to a default value of Bottom",
        u"Value provided for Timecode Column is empty or incorrect. Setting it to a default value of Left"},
       [](const EncodingProfile& p) { EXPECT_EQ(p.timecodePosition.row + p.timecodePosition.column, 0); }},
      {"burn-in column, strict",
       [](EncodingProfile& p) {
         // Only the column is spoiled. A strict run stops at its first failure, so a bad row as
         // well would hide the column message.
         Timecode(u"15", true, u"16", true)(p);
         p.timecodePosition.column = -1;
       },
       kStrict, 1, {u"Value provided for Timecode Column is empty or incorrect"}},
  };
  for (const Case& c : cases) Run(c);
}

}  // namespace
