/*
 * Runs the checks of a profile in a fixed order and edits the profile in place. Validate stores
 * the mode, then each check returns an HRESULT whose failure ends the run; in repair mode a check
 * normally writes a replacement, adds a message and returns success. Number settings are kept as
 * text and pass through TextStep and then DecimalStep. Even a strict run changes the profile,
 * because settings that are switched off get their reset values. Messages add up across runs, so a
 * result of 0 does not mean that there are none.
 */
#include "profile/ProfileValidator.h"

#include "profile/ProfileCodes.h"

int ProfileValidator::Validate(unsigned mode) {
  // Must come before the first check, since Repairing() reads it. Any mode other than kRepair acts
  // as strict.
  m_mode = mode;
  EncodingProfile& p = *m_profile;
  CheckOldRoot();

  if (p.videoEnabled && FAILED(CheckVideoDevice())) return 1;
  // The flag is read again because the device check may switch video off while repairing; the else
  // branch then resets the section. Audio below follows the same pattern.
  if (p.videoEnabled) {
    if (FAILED(CheckCaptureSize()) || FAILED(CheckVideoFormat()) || FAILED(CheckFrameRate()) ||
        FAILED(CheckVideoCrossbar()))
      return 1;
    if (!p.cropEnabled)
      ResetCrop();
    else if (FAILED(CheckCrop()))
      return 1;
    if (FAILED(CheckAdvancedSettings()) || FAILED(CheckVideoBitrates()) || FAILED(CheckOutputSizes())) return 1;
    if (p.videoFormat == kVideoFormatH264 && FAILED(CheckH264Level())) return 1;
    if (p.deinterlace && FAILED(CheckDeinterlace())) return 1;
    if (!p.autoAdjustEnabled)
      ResetAutoAdjust();
    else if (FAILED(CheckAutoAdjust()))
      return 1;
  } else {
    ResetVideo();
  }

  if (p.audioEnabled && FAILED(CheckAudioDevice())) return 1;
  if (p.audioEnabled) {
    if (FAILED(CheckAudioFormat()) || FAILED(CheckAudioCrossbar())) return 1;
    if (p.videoEnabled && FAILED(CheckAudioFormatForVideo())) return 1;
    // Order matters: CheckAudioBitrate picks its list by format, channels and sample rate, so
    // these must have their final values first.
    if (FAILED(CheckAudioChannels()) || FAILED(CheckSampleRate()) || FAILED(CheckAudioBitrate()) ||
        FAILED(CheckAudioVolume()))
      return 1;
  } else {
    ResetAudio();
  }

  if (p.restartIntervalSet && FAILED(CheckRestartInterval())) return 1;
  if (p.reconnectIntervalSet && FAILED(CheckReconnect())) return 1;
  if (!p.metadataEntries.empty() && FAILED(CheckMetadata())) return 1;
  if (!p.timecodeEnabled)
    ResetTimecode();
  else if (FAILED(CheckTimecode()))
    return 1;
  if (!p.rtmpEnabled)
    ResetRtmpOutput();
  else if (FAILED(CheckRtmpOutput()))
    return 1;
  if (!p.fileEnabled)
    ResetFileOutput();
  else if (FAILED(CheckFileOutput()) || FAILED(CheckFileLimits()))
    return 1;
  if (!p.inputPreviewSet)
    p.inputZoom = u"100%";
  else if (FAILED(CheckInputZoom()))
    return 1;
  if (!p.outputPreviewSet)
    p.outputZoom = u"100%";
  else if (FAILED(CheckOutputZoom()))
    return 1;
  if (!p.logSet)
    ResetLog();
  else if (FAILED(CheckLog()))
    return 1;
  return 0;
}

void ProfileValidator::AddMessage(const std::u16string& text) { m_messages.push_back(text); }

HRESULT ProfileValidator::Fail(const std::u16string& message) {
  AddMessage(message);
  return E_FAIL;
}

void ProfileValidator::CheckOldRoot() {
  // Only informs: the run goes on in both modes and the root name is left as it is.
  if (m_profile->rootElementName == u"lumivor_profile")
    AddMessage(
        u"The profile opened is of older version of Lumivex. Please save the current settings to make your profile "
        u"compatible with current version.");
}

ProfileValidator::TextResult ProfileValidator::TextStep(std::u16string& value, bool& isDecimal,
                                                        const std::u16string& unacceptableShort,
                                                        const std::u16string& unacceptableLong,
                                                        const std::u16string& defaultValue) {
  if (!IsNumberText(value, isDecimal, true)) return TextResult::kAccepted;
  if (!Repairing()) {
    Fail(unacceptableShort);
    return TextResult::kFailed;
  }
  value = defaultValue;
  // The flag described the rejected text, so it is cleared along with the value it belonged to.
  isDecimal = false;
  AddMessage(unacceptableLong);
  return TextResult::kRepaired;
}

HRESULT ProfileValidator::DecimalStep(std::u16string& value, bool isDecimal, const std::u16string& decimalShort,
                                      const std::u16string& decimalLong) {
  if (!isDecimal) return S_OK;
  if (!Repairing()) return Fail(decimalShort);
  // While repairing, "29.97" becomes "29" and the message ends in 29; a strict run fails and keeps
  // "29.97".
  value = TruncateDecimal(value);
  AddMessage(decimalLong + value);
  return S_OK;
}

ProfileValidator::TextResult ProfileValidator::NumberSteps(std::u16string& value, const NumberTexts& texts) {
  bool isDecimal = false;
  const TextResult result =
      TextStep(value, isDecimal, texts.unacceptableShort, texts.unacceptableLong, texts.defaultValue);
  // A repaired value is already the default and skips the decimal step. kAccepted is also the
  // result when that step has cut the text.
  if (result != TextResult::kAccepted) return result;
  return FAILED(DecimalStep(value, isDecimal, texts.decimalShort, texts.decimalLong)) ? TextResult::kFailed : result;
}

namespace {

// The "." rules shared by both number tests, on a text of digits, "." and (already checked) "-".
bool DotRulesFail(const std::u16string& text, bool& isDecimal) {
  const std::size_t dot = text.find(u'.');
  if (dot == std::u16string::npos) return false;
  // "30." and "1.2.3" are rejected. "30.00" passes without counting as a decimal, so it keeps its
  // zeros, while "30.5" passes with isDecimal set.
  if (dot + 1 == text.size() || text.find(u'.', dot + 1) != std::u16string::npos) return true;
  isDecimal = text.find_first_not_of(u'0', dot + 1) != std::u16string::npos;
  return false;
}

}  // namespace

bool ProfileValidator::IsNumberText(const std::u16string& text, bool& isDecimal, bool strict) {
  isDecimal = false;
  if (text.empty()) return true;
  // Without strict, any text that is not empty is accepted unread and isDecimal stays false.
  if (!strict) return false;
  if (text.find_first_not_of(u".0123456789") != std::u16string::npos) return true;
  return DotRulesFail(text, isDecimal);
}

bool ProfileValidator::IsSignedNumberText(const std::u16string& text, bool& isNegative, bool& isDecimal, bool strict) {
  isDecimal = false;
  if (text.empty()) return true;
  if (!strict) return false;
  if (text.find_first_not_of(u".-0123456789") != std::u16string::npos) return true;
  if (const std::size_t minus = text.find(u'-'); minus != std::u16string::npos) {
    // A minus is allowed only once and only in front: "-5.5" sets both flags, "5-" and "--5" are
    // rejected.
    if (minus != 0 || text.find(u'-', 1) != std::u16string::npos) return true;
    isNegative = true;
  }
  return DotRulesFail(text, isDecimal);
}

// Without a "." find returns npos and substr keeps the whole text.
std::u16string ProfileValidator::TruncateDecimal(const std::u16string& text) { return text.substr(0, text.find(u'.')); }

ProfileValidator::Container ProfileValidator::OutputContainer() const {
  const EncodingProfile& p = *m_profile;
  // Video decides alone when it is on: H.264 with MP3 gives kF4v, whereas MP3 without video gives
  // kFlv. With both off the result is kFlv.
  if (p.videoEnabled) {
    if (p.videoFormat == kVideoFormatH264) return Container::kF4v;
    return p.videoFormat == kVideoFormatVP6 ? Container::kFlv : Container::kNeither;
  }
  if (p.audioEnabled) {
    if (p.audioFormat == kAudioFormatMp3 || p.audioFormat == kAudioFormatNellyMoser) return Container::kFlv;
    if (p.audioFormat == kAudioFormatAac || p.audioFormat == kAudioFormatHeAac) return Container::kF4v;
    return Container::kNeither;
  }
  return Container::kFlv;
}
