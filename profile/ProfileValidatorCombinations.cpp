// The checks that judge video settings together: the H.264 level against the streams, deinterlace
// against the capture size, and auto-adjust against the stream list and the outputs.
#include <algorithm>
#include <string>

#include "platform/win32/WideFormat.h"
#include "profile/H264LevelSearch.h"
#include "profile/OptionTables.h"
#include "profile/ProfileValidator.h"
#include "profile/ValidatorNumbers.h"

namespace {

// The position in the level order, where 1b comes right after 1.0; -1 for a value not listed.
int LevelPosition(float level) {
  // Levels are compared by place and not by value because 1b is stored as 1.6, which as a number
  // would rank above 1.1. The search uses exact float equality, so the argument has to be the very
  // value the table holds.
  const auto* found = std::find(H264LevelValues.begin(), H264LevelValues.end(), level);
  // The -1 sorts before every listed level, so a profile level missing from the table counts as
  // lower than any listed one.
  return found == H264LevelValues.end() ? -1 : int(found - H264LevelValues.begin());
}

}  // namespace

int ProfileValidator::MacroblocksPerFrame(int width, int height) { return GetMacroblockCount(width, height); }

float ProfileValidator::FindH264Level(int key, int macroblocksPerFrame, int macroblocksPerSecond, int bitrate) {
  return FindNearestH264Level(key, macroblocksPerFrame, macroblocksPerSecond, bitrate);
}

// One level has to serve all streams, so the largest frame and the largest bitrate are combined
// even if they belong to different streams. A 1280x720 stream at 500 and a 640x360 stream at 1500
// are judged as 3600 macroblocks per frame with a bitrate of 1500.
HRESULT ProfileValidator::CheckH264Level() {
  EncodingProfile& p = *m_profile;
  int frameMacroblocks = 0, bitrate = 0;
  // Rates and sizes are paired by index; entries beyond the shorter list are ignored.
  for (std::size_t i = 0; i < p.videoDataRates.size() && i < p.outputSizes.size(); ++i) {
    int width = 0, height = 0, rate = 0;
    IntegerValue(p.outputSizes[i].width, width);
    IntegerValue(p.outputSizes[i].height, height);
    IntegerValue(p.videoDataRates[i], rate);
    frameMacroblocks = std::max(frameMacroblocks, MacroblocksPerFrame(width, height));
    bitrate = std::max(bitrate, rate);
  }
  const double perSecond = frameMacroblocks * DoubleValue(p.videoFrameRate);
  // Converting a double that is too large for an int is undefined behaviour, so the product is
  // capped first. For 3600 macroblocks at 30 frames per second it is 108000.
  const int macroblockRate = perSecond >= 2147483647.0 ? 2147483647 : int(perSecond);
  const float nearest =
      FindH264Level(p.h264Advanced.GetProfile() + 1, frameMacroblocks, macroblockRate, bitrate);
  // A result of 0 passes without change. Otherwise the profile's level is fine if it stands at or
  // after the needed one in the table, so a level higher than necessary is not lowered.
  if (nearest == 0 || LevelPosition(nearest) <= LevelPosition(p.h264Advanced.GetLevel())) return S_OK;
  const std::u16string text =
      u"The selected combination of video size, frame rate, and bit rate is not supported by the specified H.264 level.";
  if (!Repairing()) return Fail(text);
  p.h264Advanced.SetLevel(nearest);
  // The stored value 1.6 is shown under its usual name 1b; other levels print with one decimal,
  // such as 3.1.
  const std::u16string level = nearest == 1.6f ? std::u16string(u"1b") : FormatUtf16(u"%.1f", double(nearest));
  AddMessage(text + u" Lumivex will use the nearest H.264 level " + level + u" that supports the specified combination.");
  return S_OK;
}

HRESULT ProfileValidator::CheckDeinterlace() {
  EncodingProfile& p = *m_profile;
  int width = 0, height = 0;
  IntegerValue(p.videoWidth, width);
  IntegerValue(p.videoHeight, height);
  // Both limits are inclusive and both must hold: 640x480 passes, while 720x460 fails on its
  // height. The capture size counts here, not the output sizes.
  if (height >= 480 && width >= 576) return S_OK;
  const std::u16string text = u"Deinterlace is not supported for selected video size.";
  if (!Repairing()) return Fail(text);
  p.deinterlace = false;
  AddMessage(text + u" Proceeding without deinterlace.");
  return S_OK;
}

// The stream count and the output are judged first, since failing either switches the feature off
// and makes its settings irrelevant. After that come the buffer size, the choice between dropping
// frames and degrading quality, and, for the latter, the minimum bitrate.
HRESULT ProfileValidator::CheckAutoAdjust() {
  EncodingProfile& p = *m_profile;
  const auto disable = [&](const std::u16string& text) {
    if (!Repairing()) return Fail(text);
    p.autoAdjustEnabled = false;
    AddMessage(text + u" Disabling Auto Adjust.");
    return S_OK;
  };
  if (p.videoDataRates.size() > 1) return disable(u"Auto Adjust is not supported if you stream multiple bit rates.");
  if (!p.rtmpEnabled) return disable(u"Auto Adjust can be used only when streaming to Orbanth.");

  bool isDecimal = false;
  const TextResult buffer =
      TextStep(p.maxBufferSize, isDecimal, u"MaxBufferSize specified for Auto Adjust is either empty or invalid",
               u"MaxBufferSize specified for Auto Adjust is either empty or invalid. Setting it to default value of 1.",
               u"1");
  if (buffer == TextResult::kFailed) return E_FAIL;
  // A repaired text already holds the default 1, which is in range, so the range test is for
  // accepted text.
  if (buffer == TextResult::kAccepted) {
    const double size = DoubleValue(p.maxBufferSize);
    const auto clamp = [&](const std::u16string& text, const char16_t* value, const char16_t* done) {
      if (!Repairing()) return Fail(text);
      p.maxBufferSize = value;
      AddMessage(text + done);
      return S_OK;
    };
    HRESULT hr = S_OK;
    // The range is tested on the untruncated value: 0.5 is set to 1 and 5.5 to 5. What reaches the
    // decimal step lies between 1 and 5, so truncating, as from 3.7 to 3, cannot leave the range.
    if (size < 1)
      hr = clamp(u"MaxBufferSize specified for Auto Adjust is less than 1, which is invalid.", u"1", u" Setting it to 1.");
    else if (size > 5)
      hr = clamp(u"MaxBufferSize specified for Auto Adjust is greater than 5, which is invalid.", u"5",
                 u" Setting it to 5.");
    else
      hr = DecimalStep(p.maxBufferSize, isDecimal, u"MaxBufferSize specified for Auto Adjust is a decimal value.Expected Integer type",
                       u"MaxBufferSize specified for Auto Adjust is a decimal value. Truncating to its integer value i.e. ");
    if (FAILED(hr)) return hr;
  }

  const std::u16string either = u"For Auto Adjust, enable either DropFrames or DegradeQuality.";
  // Exactly one of the two must be on. Both repairs settle on DropFrames, so the minimum bitrate
  // is checked below just when the profile itself chose DegradeQuality alone.
  if (p.dropFramesEnabled && p.degradeQualityEnabled) {
    if (!Repairing()) return Fail(either + u" Both cannot be enabled at the same time.");
    p.degradeQualityEnabled = false;
    AddMessage(either + u" Disabling DegradeQuality.");
  } else if (!p.dropFramesEnabled && !p.degradeQualityEnabled) {
    if (!Repairing()) return Fail(either);
    p.dropFramesEnabled = true;
    AddMessage(either + u" Enabling DropFrames.");
  }
  return p.degradeQualityEnabled ? CheckMinVideoBitrate() : S_OK;
}

HRESULT ProfileValidator::CheckMinVideoBitrate() {
  EncodingProfile& p = *m_profile;
  // CheckAutoAdjust turns away profiles with several rates before calling this, so the first rate
  // is the only one. An empty list leaves the bitrate at 0.
  const std::u16string first = p.videoDataRates.empty() ? std::u16string() : p.videoDataRates.front();
  int bitrate = 0;
  IntegerValue(first, bitrate);
  // Integer division rounds down: 1500 gives 750, and 651 gives 325.
  const std::u16string half = FormatUtf16(u"%d", bitrate / 2);
  // The stored value is also appended to the long text, so each long text passed in has to end
  // where the number belongs.
  const auto repair = [&](const std::u16string& shortText, const std::u16string& longText,
                          const std::u16string& value) {
    if (!Repairing()) return Fail(shortText);
    p.minVideoBitrate = value;
    AddMessage(longText + value);
    return S_OK;
  };
  bool isDecimal = false;
  if (IsNumberText(p.minVideoBitrate, isDecimal, true))
    return repair(u"MinVideoBitrate specified for Auto Adjust is either empty or invalid",
                  u"MinVideoBitrate specified for Auto Adjust is either empty or invalid. Setting it to 50% of your "
                  u"selected video bitrate value i.e. ",
                  half);
  const double minimum = DoubleValue(p.minVideoBitrate);
  if (minimum == 0)
    return repair(u"MinVideoBitrate specified for Auto Adjust is 0, which is invalid. Provide a non zero positive value "
                  u"that is less than your selected video bitrate.",
                  u"MinVideoBitrate specified for Auto Adjust is 0, which is invalid. Setting it to equal to 50% of your "
                  u"selected video bitrate value i.e. ",
                  half);
  const std::u16string above =
      u"MinVideoBitrate specified for Auto Adjust must be less than or equal to the bitrate at which video is being "
      u"encoded.";
  // The comparison comes before truncation: with a bitrate of 650, a minimum of 650.5 is too high
  // and is replaced by the bitrate's own text, while 650 is accepted.
  if (minimum > bitrate) return repair(above, above + u" Setting it equal to the video bitrate i.e. ", first);
  return DecimalStep(p.minVideoBitrate, isDecimal, u"MinVideoBitrate specified for Auto Adjust is a decimal value. Expected integer type",
                     u"MinVideoBitrate specified for Auto Adjust is a decimal value. Truncating it to its integer value i.e. ");
}
