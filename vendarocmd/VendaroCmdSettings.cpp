// The console's settings record: built-in defaults and the conversions to and from the profile.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "media/framework/NameTags.h"
#include "media/framework/TextFunctions.h"
#include "platform/win32/WideString.h"
#include "profile/ProfileCodes.h"
#include "vendarocmd/VendaroCmd.h"

namespace {

// Fills the console's settings record from built-in defaults or from the profile, and writes it
// back to the profile. Four tables of member pointers pair the fields that convert alike, and
// ProfileToSettings and SettingsToProfile walk the same tables in opposite directions; what needs
// its own rule is written out after the loops. Limits and sizes stay as text in the record and are
// parsed when a getter asks for them. The last functions find default devices and expand the tags
// in stream and file names from the current settings.
std::u16string Decimal(long long value) { return Utf8ToUtf16(std::to_string(value)); }

// Reads the leading number and gives 0 when there is none, as strtod does.
double ProfileFraction(const std::u16string& text) { return std::strtod(Utf16ToUtf8(text).c_str(), nullptr); }

}  // namespace

// Gives 0 for text StringToInt refuses, unlike ProfileInteger, which takes the leading digits of
// whatever it gets.
int ProfileNumber(const std::u16string& text) {
  int value = 0;
  return StringToInt(text, value) ? value : 0;
}

// Text after the digits is ignored and values outside int are clamped: "128 kbps" gives 128,
// "99999999999" gives INT_MAX and empty text gives 0.
int ProfileInteger(const std::u16string& text) {
  const long long value = std::strtoll(Utf16ToUtf8(text).c_str(), nullptr, 10);
  return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : int(value);
}

void CVendaroCmd::SetDefaultSettings() {
  ConsoleSettings& s = m_settings;
  // The whole record is reset first, so nothing from earlier settings survives in fields not set
  // below.
  s = ConsoleSettings{};
  // Video is enabled only if a device was found, and the same holds for audio below.
  s.videoEnabled = FindDefaultVideoDevice(s.videoDevice);
  s.width = 320;
  s.height = 240;
  s.frameRate = 15.0;
  s.videoFormat = kVideoFormatVP6;
  // The three values are bit rate, width and height; the size matches the frame size set above.
  s.outputStreams = {{200, 320, 240}};
  s.systemTimecode = true;
  s.vitcLine = 16;
  s.timecodeFrameRate = 15;
  s.preserveAspect = true;
  s.audioEnabled = FindDefaultAudioDevice(s.audioDevice);
  s.audioFormat = kAudioFormatMp3;
  s.audioBitrate = 48;
  s.sampleRate = 22050;
  s.channels = kChannelsMono;
  s.inputVolume = 75;
  s.publishingEnabled = true;
  s.primaryUrl = u"rtmp://localhost/live";
  s.streamName = u"livestream";
  s.fileEnabled = true;
  // Only the limit values are set here; the switches limitBySize and limitByDuration keep the
  // record's own initial state.
  s.sizeLimit = u"10";
  s.durationHours = u"1";
  s.durationMinutes = u"0";
  s.outputPath = u"sample.flv";
  s.inputZoom = s.outputZoom = 100;
  s.logLevel = 100;
  s.logDirectory = m_defaultOutputFolder;
}

namespace {

// The settings held the same way on both sides, or as a decimal text in the profile.
using P = EncodingProfile;
using S = ConsoleSettings;
// Each row names one member on either side, so a row added to a table is converted in both
// directions at once.
struct SwitchField {
  bool P::*profile;
  bool S::*settings;
};
// Texts are copied unread, so a value that is no number survives loading and saving unchanged.
struct TextField {
  std::u16string P::*profile;
  std::u16string S::*settings;
};
struct CodeField {
  int P::*profile;
  int S::*settings;
};
// Numbers are rewritten in plain decimal on the way back, so "0320" in a profile returns as "320".
struct NumberField {
  std::u16string P::*profile;
  int S::*settings;
};

constexpr SwitchField kSwitches[] = {
    {&P::videoEnabled, &S::videoEnabled},       {&P::timecodeEnabled, &S::timecodeEnabled},
    {&P::systemTimecode, &S::systemTimecode},   {&P::deviceTimecodeEnabled, &S::deviceTimecode},
    {&P::burnTimecode, &S::burnInTimecode},     {&P::cropEnabled, &S::cropEnabled},
    {&P::deinterlace, &S::deinterlace},         {&P::preserveAspect, &S::preserveAspect},
    {&P::audioEnabled, &S::audioEnabled},       {&P::autoAdjustEnabled, &S::autoAdjustEnabled},
    {&P::dropFramesEnabled, &S::dropFrames},    {&P::degradeQualityEnabled, &S::degradeQuality},
    {&P::preservePfq, &S::preserveQuality},     {&P::restartIntervalSet, &S::restartEnabled},
    {&P::rtmpEnabled, &S::publishingEnabled},   {&P::fileEnabled, &S::fileEnabled},
    {&P::limitBySizeEnabled, &S::limitBySize},  {&P::limitByDurationEnabled, &S::limitByDuration},
};
constexpr TextField kTexts[] = {
    {&P::presetName, &S::presetName},     {&P::presetDescription, &S::presetDescription},
    {&P::videoDevice, &S::videoDevice},   {&P::audioDevice, &S::audioDevice},
    {&P::maxBufferSize, &S::maxBuffer},   {&P::minVideoBitrate, &S::minVideoBitrate},
    {&P::rtmpUrl, &S::primaryUrl},        {&P::rtmpBackupUrl, &S::backupUrl},
    {&P::rtmpStream, &S::streamName},     {&P::limitSize, &S::sizeLimit},
    {&P::limitHours, &S::durationHours},  {&P::limitMinutes, &S::durationMinutes},
    {&P::filePath, &S::outputPath},       {&P::logDirectory, &S::logDirectory},
};
constexpr CodeField kCodes[] = {
    {&P::videoFormat, &S::videoFormat}, {&P::audioFormat, &S::audioFormat}, {&P::audioChannels, &S::channels}};
constexpr NumberField kNumbers[] = {
    {&P::videoWidth, &S::width},
    {&P::videoHeight, &S::height},
    {&P::videoCrossbarInput, &S::videoCrossbarInput},
    {&P::vitcLine, &S::vitcLine},
    {&P::timecodeFrameRate, &S::timecodeFrameRate},
    {&P::cropLeft, &S::cropLeft},
    {&P::cropTop, &S::cropTop},
    {&P::cropRight, &S::cropRight},
    {&P::cropBottom, &S::cropBottom},
    {&P::audioDataRate, &S::audioBitrate},
    {&P::audioSampleRate, &S::sampleRate},
    {&P::inputVolume, &S::inputVolume},
    {&P::audioCrossbarInput, &S::audioCrossbarInput},
    {&P::restartDays, &S::restartDays},
    {&P::restartHours, &S::restartHours},
    {&P::restartMinutes, &S::restartMinutes},
};

}  // namespace

// Does not touch the preview settings, which LoadProfile has already put in the record.
int CVendaroCmd::ProfileToSettings() {
  const EncodingProfile& p = m_profile;
  ConsoleSettings& s = m_settings;
  for (const SwitchField& f : kSwitches) s.*f.settings = p.*f.profile;
  for (const TextField& f : kTexts) s.*f.settings = p.*f.profile;
  for (const CodeField& f : kCodes) s.*f.settings = p.*f.profile;
  for (const NumberField& f : kNumbers) s.*f.settings = ProfileInteger(p.*f.profile);

  s.frameRate = ProfileFraction(p.videoFrameRate);
  s.outputStreams.clear();
  // A bit rate without its size keeps a size of 0.
  for (std::size_t i = 0; i < p.videoDataRates.size(); ++i) {
    // With bit rates "350" and "700" but a single size of 320 by 240, the second stream becomes
    // 700, 0, 0. Sizes beyond the last bit rate are not read and so are gone after a save.
    ConsoleStreamSetting stream{ProfileInteger(p.videoDataRates[i]), 0, 0};
    if (i < p.outputSizes.size()) {
      stream.width = ProfileInteger(p.outputSizes[i].width);
      stream.height = ProfileInteger(p.outputSizes[i].height);
    }
    s.outputStreams.push_back(stream);
  }
  // Only the advanced settings of the chosen format are copied; those of the other format stay as
  // they were on the receiving side.
  if (p.videoFormat == kVideoFormatVP6) s.vp6Advanced = p.vp6Advanced;
  if (p.videoFormat == kVideoFormatH264) s.h264Advanced = p.h264Advanced;
  s.burnInRow = p.timecodePosition.row;
  s.burnInColumn = p.timecodePosition.column;

  // Reconnect with neither value given is off; an empty count is no limit, an empty interval 5 s.
  s.reconnectEnabled = p.reconnectIntervalSet && !(p.reconnectAttempts.empty() && p.reconnectInterval.empty());
  // -1 stands for no limit, and SettingsToProfile turns it back into empty text. A negative number
  // in the profile becomes 0, so it cannot be mistaken for that mark.
  s.reconnectAttempts = p.reconnectAttempts.empty() ? -1 : std::max(0, ProfileInteger(p.reconnectAttempts));
  s.reconnectInterval = p.reconnectInterval.empty() ? 5 : std::max(0, ProfileInteger(p.reconnectInterval));

  // Both lists are derived from the profile's templates, so old ones are dropped here and built
  // anew by CheckPublishing and CheckOutputFiles.
  s.streamNames.clear();
  s.outputFiles.clear();
  s.metadata = p.metadataEntries;
  s.logLevel = ProfileInteger(p.logLevel);
  return 0;
}

// Overwrites m_profile with the settings in force, including switches turned off during the start,
// so the session header and a later save show what was really used.
int CVendaroCmd::SettingsToProfile() {
  EncodingProfile& p = m_profile;
  const ConsoleSettings& s = m_settings;
  for (const SwitchField& f : kSwitches) p.*f.profile = s.*f.settings;
  for (const TextField& f : kTexts) p.*f.profile = s.*f.settings;
  for (const CodeField& f : kCodes) p.*f.profile = s.*f.settings;
  for (const NumberField& f : kNumbers) p.*f.profile = Decimal(s.*f.settings);

  char rate[64];
  // Two decimals at most survive: 15.0 is written as "15.00" and 29.97 as "29.97".
  std::snprintf(rate, sizeof rate, "%.2f", s.frameRate);
  p.videoFrameRate = Utf8ToUtf16(rate);
  p.videoDataRates.clear();
  p.outputSizes.clear();
  for (const ConsoleStreamSetting& stream : s.outputStreams) {
    p.videoDataRates.push_back(Decimal(stream.bitrate));
    p.outputSizes.push_back({Decimal(stream.width), Decimal(stream.height)});
  }
  if (s.videoFormat == kVideoFormatVP6) p.vp6Advanced = s.vp6Advanced;
  if (s.videoFormat == kVideoFormatH264) p.h264Advanced = s.h264Advanced;
  p.timecodePosition.row = s.burnInRow;
  p.timecodePosition.column = s.burnInColumn;

  p.reconnectIntervalSet = s.reconnectEnabled;
  p.reconnectAttempts = s.reconnectAttempts == -1 ? u"" : Decimal(s.reconnectAttempts);
  // An interval left empty in the profile comes back as "5", the value assumed at load.
  p.reconnectInterval = Decimal(s.reconnectInterval);

  p.metadataEntries = s.metadata;
  // The preview settings parked at load go back as they came, the zooms as percentages.
  p.inputPreviewSet = s.inputPreview;
  p.outputPreviewSet = s.outputPreview;
  p.audioPreviewSet = s.audioPreview;
  p.inputZoom = Decimal(s.inputZoom) + u"%";
  p.outputZoom = Decimal(s.outputZoom) + u"%";
  p.logSet = s.logLevel != 0;
  // The level is kept only as on or off: 50 is written as "100", and 0 stays "0".
  p.logLevel = s.logLevel != 0 ? u"100" : u"0";
  return 0;
}

// StringToInt serves only as a test of the text; the value comes from ProfileFraction, and refused
// text sets the rate to 0.
void CVendaroCmd::UpdateFrameRate(const std::u16string& text) {
  int ignored = 0;
  m_settings.frameRate = StringToInt(text, ignored) ? ProfileFraction(text) : 0;
}

int CVendaroCmd::GetFileSizeLimit() const { return ProfileNumber(m_settings.sizeLimit); }
int CVendaroCmd::GetDurationHours() const { return ProfileNumber(m_settings.durationHours); }
int CVendaroCmd::GetDurationMinutes() const { return ProfileNumber(m_settings.durationMinutes); }
// "1" hour and "30" minutes give 3600 + 1800 = 5400. A field that cannot be read counts as 0.
int CVendaroCmd::GetDurationLimitSeconds() const { return GetDurationHours() * 3600 + GetDurationMinutes() * 60; }

// The first device in the list is the default; false leaves the matching input disabled in
// SetDefaultSettings.
bool CVendaroCmd::FindDefaultVideoDevice(std::u16string& name) const { return m_devices.videoDeviceName(0, name); }
bool CVendaroCmd::FindDefaultAudioDevice(std::u16string& name) const { return m_devices.audioDeviceName(0, name); }

std::u16string CVendaroCmd::ExpandNameTags(const std::u16string& nameTemplate, int index) const {
  const ConsoleSettings& s = m_settings;
  NameTagValues values;
  // A stream the record does not hold leaves its video tags as they are.
  values.videoEnabled = s.videoEnabled && index >= 0 && std::size_t(index) < s.outputStreams.size();
  if (values.videoEnabled) {
    const ConsoleStreamSetting& stream = s.outputStreams[index];
    values.videoBitrate = Decimal(stream.bitrate);
    values.frameSize = Decimal(stream.width) + u"x" + Decimal(stream.height);
  }
  values.audioEnabled = s.audioEnabled;
  values.audioBitrate = Decimal(s.audioBitrate);
  values.sampleRate = Decimal(s.sampleRate);
  // The leading :: selects the free function; without it this member would be looked up instead.
  return ::ExpandNameTags(nameTemplate, values, index);
}
