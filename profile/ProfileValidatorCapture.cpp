// The checks of the capture side: the devices, the frame size and rate against the video device,
// the crossbar inputs, the audio channels, sample rate and volume, and the timecode settings.
#include <algorithm>
#include <cstdlib>

#include "media/framework/TextFunctions.h"
#include "platform/win32/WideFormat.h"
#include "platform/win32/WideString.h"
#include "profile/AudioOptions.h"
#include "profile/ProfileCodes.h"
#include "profile/ProfileValidator.h"
#include "profile/ValidatorNumbers.h"

// The messages of one medium's device check.
struct ProfileValidator::DeviceTexts {
  const char16_t* none;                // "No video device specified in profile."
  const char16_t* noneChanging;        // "No video device specified in profile. Changing to device "
  const char16_t* noneAttached;        // no device at all, the text was empty
  const char16_t* index;               // "Video device in profile with index "
  const char16_t* indexNoneAttached;   // no device at all, the text was an index
  const char16_t* named;               // "Video device in profile "
  const char16_t* namedNoneAttached;   // no device at all, the text was a name
};

// A setting with a lower and an upper bound whose decimal repair names the bound it crossed.
struct ProfileValidator::BoundedTexts {
  const char16_t* name;  // "Timecode Frame Interval"
  // Both bounds are themselves allowed values. CheckBounded rejects what lies strictly above or
  // strictly below them.
  int minimum, maximum;
  // Handed to TextStep as the replacement for text that is no number. CheckBounded returns right
  // after such a repair without testing the bounds, so this text has to lie between minimum and
  // maximum itself.
  const char16_t* defaultValue;
  const char16_t* unacceptable;        // after the name
  const char16_t* unacceptableRepair;  // after the short text
  const char16_t* truncatedWithin;     // "Truncating to its integer value, i.e. "
  // Used by CheckBounded when it does not repair; the long form below is the message added when it
  // does. The decimal branch uses neither and builds its own wording from the name and the bounds.
  const char16_t* aboveShort;          // the whole short text
  const char16_t* aboveLong;
  const char16_t* belowShort;
  const char16_t* belowLong;
};

namespace {

// The profile keeps sizes, rates and limits as text, so a repaired number goes back into it
// through this conversion.
std::u16string Decimal(int value) { return FormatUtf16(u"%d", value); }

}  // namespace

// Works for both media; the caller supplies the device text, its enable flag, two lookup functions
// and the messages. The text is taken as empty, then as an index, then as a name. Without repair
// the first problem ends in Fail. With repair the text becomes the name of device 0, or, if there
// is none, the text ends up empty and the medium is switched off. That still counts as S_OK, so a
// caller must look at the flag to learn that the medium is gone.
HRESULT ProfileValidator::CheckDevice(std::u16string& device, bool& enabled, bool (*name)(int, std::u16string&),
                                      bool (*present)(std::u16string&), const DeviceTexts& texts) {
  std::u16string first;
  // Device 0 is looked up before anything else because all three repairs below need it: the result
  // tells whether a replacement exists, and first holds its name.
  const bool anyDevice = name(0, first);
  if (device.empty()) {
    if (!Repairing()) return Fail(texts.none);
    if (anyDevice) {
      device = first;
      AddMessage(texts.noneChanging + first + u".");
    } else {
      // The text is already empty in this branch, so clearing the flag is enough; the two later
      // branches must clear the text as well.
      enabled = false;
      AddMessage(texts.noneAttached);
    }
    return S_OK;
  }
  // The index reading comes before the name reading, so text that StringToInt accepts is not tried
  // as a device name, even if the index turns out to match nothing.
  if (int index = 0; StringToInt(device, index)) {
    std::u16string indexed;
    // The sign is tested first, which keeps a negative index away from the lookup. A valid index
    // is replaced by the device's name in both modes and without a message: with two devices, "1"
    // becomes the name of the second. CheckCaptureSize and CheckFrameRate pass this same text on
    // to the device queries.
    if (index >= 0 && name(index, indexed)) {
      device = indexed;
      return S_OK;
    }
    const std::u16string text = texts.index + device + u" is not connected to the system.";
    if (!Repairing()) return Fail(text);
    if (anyDevice) {
      AddMessage(text + u" Changing to device " + first);
      device = first;
    } else {
      device.clear();
      enabled = false;
      AddMessage(texts.indexNoneAttached);
    }
    return S_OK;
  }
  // The function takes the text by non-const reference, so it is able to rewrite the profile's
  // device text while checking it.
  if (present(device)) return S_OK;
  const std::u16string text = texts.named + device + u" is not connected to the system.";
  if (!Repairing()) return Fail(text);
  if (anyDevice) {
    AddMessage(text + u"Changing to device " + first + u".");
    device = first;
  } else {
    // The text goes together with the flag, so the profile does not keep naming a device that is
    // not connected.
    device.clear();
    enabled = false;
    AddMessage(texts.namedNoneAttached);
  }
  return S_OK;
}

HRESULT ProfileValidator::CheckVideoDevice() {
  static const DeviceTexts texts = {
      u"No video device specified in profile.",
      u"No video device specified in profile. Changing to device ",
      u"No video capture device is attached to the system. Disabling video Encoding",
      u"Video device in profile with index ",
      u"No video Device attached to the system. No video will be encoded.",
      u"Video device in profile ",
      u"No video capture device is attached to the system. Setting video device as empty. No video will be encoded."};
  // The enable flag is passed by reference and may come back false. ExpandFileNameTemplate and
  // CheckFileOutput read that same flag, so a missing device also affects how archive names are
  // expanded and how many of them are checked.
  return CheckDevice(m_profile->videoDevice, m_profile->videoEnabled, m_devices.videoDeviceName,
                     m_devices.validateVideoDevice, texts);
}

HRESULT ProfileValidator::CheckAudioDevice() {
  static const DeviceTexts texts = {
      u"No audio device specified in profile.",
      u"No audio device specified in profile. Changing to device ",
      u"No audio capture device is attached to the system. No audio will be encoded.",
      u"Audio device in profile with index ",
      u"No Audio Device attached to the system. No audio will be encoded.",
      u"Audio device in profile ",
      u"No audio capture device is attached to the system. Setting audio device as empty. No audio will be encoded."};
  return CheckDevice(m_profile->audioDevice, m_profile->audioEnabled, m_devices.audioDeviceName,
                     m_devices.validateAudioDevice, texts);
}

// Works in three stages: both texts must be numbers, decimals are cut to integers, and the pair
// must then be one the device lists. With repair, an unlisted pair is replaced by the nearest
// listed one, so width and height change together and not each on its own.
HRESULT ProfileValidator::CheckCaptureSize() {
  EncodingProfile& p = *m_profile;
  bool widthDecimal = false, heightDecimal = false;
  // IsNumberText returns true for text that cannot be used. If the width is bad, the height is not
  // examined at all, which is harmless because the repair replaces both.
  if (IsNumberText(p.videoWidth, widthDecimal, true) || IsNumberText(p.videoHeight, heightDecimal, true)) {
    const std::u16string text = u"Values provided for video height and width are either empty or incorrect";
    if (!Repairing()) return Fail(text);
    p.videoWidth = u"320";
    p.videoHeight = u"240";
    // With a width of "640.5" and an unusable height, widthDecimal is already true here. Without
    // this reset the step below would be told that the new "320" is a decimal.
    widthDecimal = heightDecimal = false;
    AddMessage(text + u". Setting them to default values of 320x240");
  }
  if (FAILED(DecimalStep(p.videoWidth, widthDecimal, u"Decimal value provided for video width. Expected Integer type.",
                         u"Decimal value provided for video width. Truncating to its integer value i.e. ")) ||
      FAILED(DecimalStep(p.videoHeight, heightDecimal,
                         u"Decimal value provided for video height. Expected Integer type.",
                         u"Decimal value provided for video height. Truncating to its integer value i.e. ")))
    return E_FAIL;

  std::list<FrameSize> sizes;
  m_devices.videoCapabilities(p.videoDevice, sizes);
  // This fails even when repairing, because there is no size to choose from. It also guarantees
  // that nearest is set once the loop has run, and the code after the loop dereferences it without
  // a test.
  if (sizes.empty()) return Fail(u"Error: The video size provided by the device not supported.");
  int width = 0, height = 0;
  // The single & is deliberate in effect: both conversions run even if the first fails, while &&
  // would leave height at 0 and distort the distances below.
  const bool fits = IntegerValue(p.videoWidth, width) & IntegerValue(p.videoHeight, height);
  const FrameSize* nearest = nullptr;
  int distance = 0;
  for (const FrameSize& size : sizes) {
    if (fits && size.first == width && size.second == height) return S_OK;
    const int d = SquaredDistance(size.first, size.second, width, height);
    // The first entry is taken unconditionally, later ones need a strictly smaller distance, so
    // the earlier of two equally near sizes wins. Distances of 500, 200 and 200 select the second
    // entry.
    if (!nearest || d < distance) {
      // Points into the local list, which must therefore stay unchanged until the repair below has
      // read the chosen size.
      nearest = &size;
      distance = d;
    }
  }
  if (!Repairing())
    return Fail(FormatUtf16(u"Video frame size %s x %s is not supported by video device.", p.videoWidth.c_str(),
                            p.videoHeight.c_str()));
  AddMessage(FormatUtf16(
      u"Video frame size %s x %s is not supported by video device. Lumivex will use the nearest supported video "
      u"frame size %dx%d.",
      p.videoWidth.c_str(), p.videoHeight.c_str(), nearest->first, nearest->second));
  // The new size is stored after the message is built, because the message quotes the rejected
  // texts from these same two fields.
  p.videoWidth = Decimal(nearest->first);
  p.videoHeight = Decimal(nearest->second);
  return S_OK;
}

// Fractional rates such as 29.97 are legitimate here, so isDecimal is filled in but not acted on,
// and no truncation takes place. A text that was repaired to 15 is still compared with the
// device's list, unlike in CheckAudioVolume, where a repaired value ends the check.
HRESULT ProfileValidator::CheckFrameRate() {
  EncodingProfile& p = *m_profile;
  bool isDecimal = false;
  if (TextStep(p.videoFrameRate, isDecimal, u"Value provided for video framerate is either empty or incorrect",
               u"Value provided for video framerate is either empty or incorrect. Setting it to default values of 15",
               u"15") == TextResult::kFailed)
    return E_FAIL;
  std::list<double> rates;
  m_devices.frameRates(p.videoDevice, rates);
  // As with the frame sizes, an empty list is a failure in both modes.
  if (rates.empty()) return Fail(u"Error: The video frame rate provided by the device not supported.");
  const double rate = DoubleValue(p.videoFrameRate);
  // The value 15 remains the choice if no listed rate comes closer than this starting distance.
  double nearest = 15, distance = 2147483647.0;
  for (double listed : rates) {
    if (listed == rate) return S_OK;
    const double d = SquaredDistanceF(listed, 0, rate > 0 ? rate : 0, 0);
    if (d < distance) {
      nearest = listed;
      distance = d;
    }
  }
  if (!Repairing()) {
    return Fail(rate > 0 ? FormatUtf16(u"Video frame rate %2.2f is not supported by video device.", rate)
                         : FormatUtf16(u"Invalid video frame rate %.2f in profile.", rate));
  }
  if (rate > 0) {
    AddMessage(FormatUtf16(
        u"Video frame rate %2.2f is not supported by video device. Lumivex will use the nearest supported frame rate "
        u"%2.2f.",
        rate, nearest));
  } else {
    // For a zero or negative rate the loop's choice is dropped in favour of the default, since
    // nearness to such a rate means nothing.
    nearest = 15;
    AddMessage(FormatUtf16(u"Invalid video frame rate %.2f in profile. Using default frame rate %2.2f.", rate, nearest));
  }
  // Written with two decimals, so 30 is stored as "30.00" and 29.97 as "29.97".
  p.videoFrameRate = FormatUtf16(u"%2.2f", nearest);
  return S_OK;
}

HRESULT ProfileValidator::CheckVideoCrossbar() {
  static const NumberTexts texts = {
      u"Value provided for Video CrossbarIn is empty or incorrect",
      u"Value provided for Video CrossbarIn is empty or incorrect. Setting it to 0", u"0",
      u"Decimal value provided for Video CrossbarIn. Expected Integer type",
      u"Decimal value provided for Video CrossbarIn. Truncating it to its integer value i.e. "};
  // A repaired value counts as success, just like an accepted one. No range is applied here; the
  // check is about the text being an integer.
  return NumberSteps(m_profile->videoCrossbarInput, texts) == TextResult::kFailed ? E_FAIL : S_OK;
}

HRESULT ProfileValidator::CheckAudioCrossbar() {
  static const NumberTexts texts = {
      u"Value provided for Audio CrossbarIn is empty or incorrect",
      u"Value provided for Audio CrossbarIn is empty or incorrect. Setting it to 0", u"0",
      u"Decimal value provided for Audio CrossbarIn. Expected Integer type.",
      u"Decimal value provided for Audio CrossbarIn. Truncating to its integer value i.e. "};
  return NumberSteps(m_profile->audioCrossbarInput, texts) == TextResult::kFailed ? E_FAIL : S_OK;
}

// Each format has its own set of allowed channel settings and one replacement. Parametric stereo
// passes for HE-AAC alone, so a profile that combines it with MP3 is repaired to stereo.
HRESULT ProfileValidator::CheckAudioChannels() {
  EncodingProfile& p = *m_profile;
  const int channels = p.audioChannels;
  bool allowed = false;
  // Stereo is the replacement unless the format's case below overrides it, as the mono format
  // does.
  int repair = kChannelsStereo;
  switch (p.audioFormat) {
    case kAudioFormatAac:
    case kAudioFormatMp3: allowed = channels == kChannelsMono || channels == kChannelsStereo; break;
    case kAudioFormatHeAac:
      allowed = channels == kChannelsMono || channels == kChannelsStereo || channels == kChannelsParametricStereo;
      break;
    case kAudioFormatNellyMoser:
      allowed = channels == kChannelsMono;
      repair = kChannelsMono;
      break;
    // A format not listed above leaves allowed false, so every channel setting is refused, or
    // changed to stereo when repairing.
    default: break;
  }
  if (allowed) return S_OK;
  const std::u16string text = u"The specified audio channel setting is not valid for the audio format selected.";
  if (!Repairing()) return Fail(text);
  p.audioChannels = repair;
  AddMessage(text + (repair == kChannelsMono ? u" Using the mono setting." : u" Using the stereo setting."));
  return S_OK;
}

HRESULT ProfileValidator::CheckSampleRate() {
  EncodingProfile& p = *m_profile;
  static const NumberTexts texts = {
      u"Value provided for Audio Samplerate is either empty or incorrect",
      u"Value provided for Audio Samplerate is either empty or incorrect. Setting it to default value of 22050 Hz",
      u"22050", u"Decimal value provided for Audio Samplerate. Expected Integer type.",
      u"Decimal value provided for Audio Samplerate. Truncating to its integer value i.e. "};
  // A repaired text does not end the check: the default 22050 still has to be in the list of the
  // selected format, and is moved to a listed rate if it is not.
  if (NumberSteps(p.audioSampleRate, texts) == TextResult::kFailed) return E_FAIL;
  const std::span<const int> rates = AudioSampleRates(p.audioFormat);
  // Without a list there is no rate to repair to, so an unknown format fails in both modes.
  if (rates.empty()) return Fail(u"Unknown audio format.");
  int rate = 0;
  // The conversion must succeed before the list is searched; text that does not convert is treated
  // as an unsupported rate.
  if (IntegerValue(p.audioSampleRate, rate) && std::find(rates.begin(), rates.end(), rate) != rates.end()) return S_OK;
  if (!Repairing())
    return Fail(FormatUtf16(u"Audio sample rate %d Hz is not supported by selected audio format.", rate));
  const int nearest = NearestInList(rates, rate, 22050);
  AddMessage(FormatUtf16(
      u"Audio sample rate %d Hz is not supported by audio format. Lumivex will use the nearest supported audio sample "
      u"rate %d Hz.",
      rate, nearest));
  p.audioSampleRate = Decimal(nearest);
  return S_OK;
}

HRESULT ProfileValidator::CheckAudioVolume() {
  EncodingProfile& p = *m_profile;
  static const NumberTexts texts = {
      u"Value provided for Audio Volume is either empty or incorrect",
      u"Value provided for Audio Volume is either empty or incorrect. Setting it to default value of 75 %", u"75",
      u"Decimal value provided for Audio Volume. Expected Integer type.",
      u"Decimal value provided for Audio Volume. Truncating to its integer value i.e. "};
  const TextResult result = NumberSteps(p.inputVolume, texts);
  if (result == TextResult::kFailed) return E_FAIL;
  // A result reported as repaired is accepted here without the range test below.
  if (result == TextResult::kRepaired) return S_OK;
  int volume = 0;
  // Both ends count as valid, so 0 and 100 pass. A value outside, such as 101 or -1, goes to the
  // default 75 and not to the nearer end, unlike in CheckBounded.
  if (IntegerValue(p.inputVolume, volume) && volume >= 0 && volume <= 100) return S_OK;
  if (!Repairing()) return Fail(u"Invalid audio volume.");
  p.inputVolume = u"75";
  AddMessage(FormatUtf16(u"Audio volume changed to 75 %%."));
  return S_OK;
}

// Text that is no number gets the default, a decimal is truncated and then bounded, and an integer
// is bounded directly. The decimal branch returns on its own, so one decimal value yields a single
// message that covers both the truncation and the bound.
HRESULT ProfileValidator::CheckBounded(std::u16string& value, const BoundedTexts& t) {
  const std::u16string prefix = std::u16string(u"Value provided for ") + t.name;
  const std::u16string unacceptable = prefix + t.unacceptable;
  bool isDecimal = false;
  const TextResult result = TextStep(value, isDecimal, unacceptable, unacceptable + t.unacceptableRepair, t.defaultValue);
  if (result == TextResult::kFailed) return E_FAIL;
  if (result == TextResult::kRepaired) return S_OK;
  if (isDecimal) {
    const std::u16string decimal = std::u16string(u"Decimal value provided for ") + t.name;
    if (!Repairing()) return Fail(decimal + u". Expected Integer type.");
    // The bounds are applied to the truncated value. With bounds 1 and 30, "30.7" becomes 30 and
    // passes, "45.2" becomes 45 and is set to 30, and "0.5" becomes 0 and is set to 1.
    value = TruncateDecimal(value);
    int cut = 0;
    const bool fits = IntegerValue(value, cut);
    const std::u16string truncating = decimal + u". On truncating to its integer value, i.e. " + value;
    // A number that does not convert to int is handled like one above the maximum; testing fits
    // first keeps cut from being used in that case.
    if (!fits || cut > t.maximum) {
      AddMessage(truncating + FormatUtf16(u", it exceeds the maximum value of %d. Setting it to maximum value of %d",
                                          t.maximum, t.maximum));
      value = Decimal(t.maximum);
      return S_OK;
    }
    if (cut < t.minimum) {
      AddMessage(truncating + FormatUtf16(u", it becomes less than the minimum value of %d. Setting it to minimum "
                                          u"value of %d",
                                          t.minimum, t.minimum));
      value = Decimal(t.minimum);
      return S_OK;
    }
    AddMessage(decimal + t.truncatedWithin + value);
    return S_OK;
  }
  int number = 0;
  const bool fits = IntegerValue(value, number);
  if (!fits || number > t.maximum) {
    if (!Repairing()) return Fail(t.aboveShort);
    value = Decimal(t.maximum);
    // These texts are complete sentences with the bound written into them, so a change of minimum
    // or maximum in a table has to be made in its texts too.
    AddMessage(t.aboveLong);
  } else if (number < t.minimum) {
    if (!Repairing()) return Fail(t.belowShort);
    value = Decimal(t.minimum);
    AddMessage(t.belowLong);
  }
  return S_OK;
}

// Timecode needs at least one source. The frame interval is checked for either source, the line
// number and burn-in settings for the device source alone.
HRESULT ProfileValidator::CheckTimecode() {
  EncodingProfile& p = *m_profile;
  if (!p.systemTimecode && !p.deviceTimecodeEnabled) {
    const std::u16string text =
        u"Neither System Timecode nor Device Timecode is enabled, which is invalid.";
    if (!Repairing()) return Fail(text + u" Enable at least one of them.");
    // Clearing the flag and resetting the settings turns the whole feature off, which is why the
    // method returns before the interval check.
    p.timecodeEnabled = false;
    ResetTimecode();
    AddMessage(text + u" Disabling Timecode feature.");
    return S_OK;
  }
  static const BoundedTexts kTimecodeInterval = {
    u"Timecode Frame Interval", 1, 30, u"15", u" is empty or incorrect", u". Setting it to a default value of 15",
    u". Truncating to its integer value, i.e. ",
    u"Value provided for Timecode Frame Interval cannot exceed the maximum value of 30, hence invalid",
    u"Value provided for Timecode Frame Interval cannot exceed the maximum value of 30. Setting it to maximum value of 30",
    u"Value provided for Timecode Frame Interval must be greater than or equal to 1",
    u"Value provided for Timecode Frame Interval must be greater than or equal to 1. Setting it to minimum value of 1"};
  if (FAILED(CheckBounded(p.timecodeFrameRate, kTimecodeInterval))) return E_FAIL;
  if (p.deviceTimecodeEnabled) return CheckDeviceTimecode();
  // With the system source alone, the device settings are reset instead of checked. This happens
  // in both modes and adds no message here.
  ResetDeviceTimecode();
  return S_OK;
}

HRESULT ProfileValidator::CheckDeviceTimecode() {
  EncodingProfile& p = *m_profile;
  static const BoundedTexts kVitcLine = {
    u"Timecode Vertical Line Number", 11, 20, u"16", u" is empty or incorrect", u". Setting it to a default value of 16",
    u". Truncating to its integer value i.e. ",
    u"Value provided for Timecode Vertical Line Number must be less than or equal to 20.",
    u"Value provided for Timecode Vertical Line Number must be less than or equal to 20. Setting it to maximum value of "
    u"20",
    u"Value provided for Timecode Vertical Line Number cannot be less than the minimum value of 11.",
    u"Value provided for Timecode Vertical Line Number cannot be less than the minimum value of 11. Setting it to "
    u"minimum value of 11"};
  // The line must be from 11 to 20; 16 is the default for unusable text. A failure here ends the
  // check before the burn-in settings are looked at.
  if (FAILED(CheckBounded(p.vitcLine, kVitcLine))) return E_FAIL;
  if (p.burnTimecode) return CheckBurnInPosition();
  // Burn-in settings that are not in use are reset, so a bad position cannot fail a profile that
  // does not burn in the timecode.
  ResetBurnIn();
  return S_OK;
}

HRESULT ProfileValidator::CheckBurnInPosition() {
  TimecodePosition& position = m_profile->timecodePosition;
  // Row and column are valid from 0 to 2 and are repaired independently: row 5 with column 1
  // becomes row 0 with column 1. As the messages say, 0 stands for the bottom row and the left
  // column.
  if (position.row < 0 || position.row > 2) {
    const std::u16string text = u"Value provided for Timecode Row is empty or incorrect";
    if (!Repairing()) return Fail(text);
    position.row = 0;
    AddMessage(text + u". Setting it to a default value of Bottom");
  }
  if (position.column < 0 || position.column > 2) {
    const std::u16string text = u"Value provided for Timecode Column is empty or incorrect";
    if (!Repairing()) return Fail(text);
    position.column = 0;
    AddMessage(text + u". Setting it to a default value of Left");
  }
  return S_OK;
}
