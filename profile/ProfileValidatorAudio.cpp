// The checks of the audio encoding settings: format, format against the video format, bit rate.
#include <algorithm>

#include "platform/win32/WideFormat.h"
#include "profile/AudioOptions.h"
#include "profile/ProfileCodes.h"
#include "profile/ProfileValidator.h"
#include "profile/ValidatorNumbers.h"

HRESULT ProfileValidator::CheckAudioFormat() {
  EncodingProfile& p = *m_profile;
  // Tests only that the code is one of the four known formats; whether it goes with the video
  // format is left to CheckAudioFormatForVideo.
  if (p.audioFormat >= kAudioFormatMp3 && p.audioFormat <= kAudioFormatHeAac) return S_OK;
  if (!Repairing()) return Fail(u"The specified audio format is not valid.");
  p.audioFormat = kAudioFormatMp3;
  AddMessage(u"The specified audio format is not valid. Using the audio format MP3.");
  return S_OK;
}

HRESULT ProfileValidator::CheckAudioFormatForVideo() {
  EncodingProfile& p = *m_profile;
  // The first entry doubles as the replacement when repairing, so the order matters: VP6 with AAC
  // changes to NellyMoser, H.264 with NellyMoser to MP3. A video format without a list fails in
  // both modes, as there is nothing to choose from.
  std::vector<int> allowed;
  if (p.videoFormat == kVideoFormatH264)
    allowed = {kAudioFormatMp3, kAudioFormatAac, kAudioFormatHeAac};
  else if (p.videoFormat == kVideoFormatVP6)
    allowed = {kAudioFormatNellyMoser, kAudioFormatMp3};
  else
    return Fail(u"Unexpected Video Format");
  if (std::find(allowed.begin(), allowed.end(), p.audioFormat) != allowed.end()) return S_OK;
  const std::u16string text = u"Specified audio format is not a valid format for selected video format.";
  if (!Repairing()) return Fail(text);
  p.audioFormat = allowed.front();
  AddMessage(text + u" Using the audio format that is supported for selected video format.");
  return S_OK;
}

HRESULT ProfileValidator::CheckAudioBitrate() {
  EncodingProfile& p = *m_profile;
  static const NumberTexts texts = {
      u"Value provided for Audio Bitrate is either empty or incorrect",
      u"Value provided for Audio Bitrate is either empty or incorrect. Setting it to default value of 48 Kbps", u"48",
      u"Decimal value provided for Audio Bitrate. Expected Integer type.",
      u"Decimal value provided for Audio Bitrate.. Truncating to its integer value i.e. "};
  // Only a failure leaves here. A value just repaired to "48" still has to pass the list test
  // below, so one bad text can be replaced twice and leave two messages.
  if (NumberSteps(p.audioDataRate, texts) == TextResult::kFailed) return E_FAIL;

  int sampleRate = 0, bitrate = 0;
  // The result is not tested, because CheckSampleRate has already run in Validate's order.
  IntegerValue(p.audioSampleRate, sampleRate);
  const bool fits = IntegerValue(p.audioDataRate, bitrate);
  const std::vector<int> allowed = AllowedAudioBitrates(p.audioFormat, p.audioChannels, sampleRate);
  // The fits test keeps a bitrate from a failed conversion from being accepted through a chance
  // match in the list.
  if (fits && std::find(allowed.begin(), allowed.end(), bitrate) != allowed.end()) return S_OK;
  const std::u16string text = FormatUtf16(
      u"Audio bit rate %d Kbps is not supported by selected sample rate and audio format combination.", bitrate);
  if (!Repairing()) return Fail(text);
  const int nearest = NearestInList(allowed, bitrate, 48);
  AddMessage(FormatUtf16(
      u"Audio bit rate %d Kbps is not supported by selected sample rate and audio format combination. Lumivex will "
      u"use the nearest supported bitrate %d Kbps.",
      bitrate, nearest));
  // The setting is stored as text, so the number is formatted back.
  p.audioDataRate = FormatUtf16(u"%d", nearest);
  return S_OK;
}
