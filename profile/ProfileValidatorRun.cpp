// The checks of how a run behaves and where its live output goes: restart, reconnect, metadata,
// the RTMP server and stream names, the preview zooms and the log.
#include <filesystem>

#include "media/framework/PathFunctions.h"
#include "media/framework/ProgramConfigFile.h"
#include "media/framework/TextFunctions.h"
#include "platform/win32/WideString.h"
#include "profile/OptionTables.h"
#include "profile/ProfileText.h"
#include "profile/ProfileValidator.h"
#include "profile/ValidatorNumbers.h"

namespace {

// Unlike the plain name ResetRtmpOutput writes, this one carries %I, which makes it a
// parameterized name that can stand for several streams.
constexpr char16_t kDefaultStreamName[] = u"livestream%I";

// Unacceptable for the signed test, or an integer beyond the int range.
bool SignedTextFails(const std::u16string& text, bool& isNegative, bool& isDecimal) {
  int value = 0;
  // The two helpers answer in opposite senses: IsSignedNumberText is true for unacceptable text,
  // IntegerValue is true for success. A text such as 3000000000 has the form of a number but
  // exceeds 2147483647, so the second half rejects it.
  return ProfileValidator::IsSignedNumberText(text, isNegative, isDecimal, true) || !IntegerValue(text, value);
}

bool IsDirectory(const std::u16string& path) {
  std::u16string native = path;
  // Works on a copy, so the profile keeps its backslashes.
  ReplaceAll(native, u"\\", u"/");
  std::error_code error;
  // With the error_code argument a failed lookup gives false instead of throwing, so a missing or
  // unreachable path simply counts as no directory.
  return std::filesystem::is_directory(Utf16ToUtf8(native), error);
}

}  // namespace

// Empty parts are passed over. One bad part condemns all three: with days 1, hours 100 and minutes
// 5, the hours have more than two characters, so repair sets every part to 0. When Repairing() is
// false the same input ends in Fail() and the profile stays as it was.
HRESULT ProfileValidator::CheckRestartInterval() {
  EncodingProfile& p = *m_profile;
  std::u16string* values[] = {&p.restartDays, &p.restartHours, &p.restartMinutes};
  bool incorrect = false, decimal = false;
  for (const std::u16string* value : values) {
    bool isDecimal = false;
    if (value->empty()) continue;
    incorrect = incorrect || IsNumberText(*value, isDecimal, true) || value->size() > 2;
    decimal = decimal || isDecimal;
  }
  if (!incorrect && !decimal) return S_OK;
  // Incorrect takes precedence over decimal when both were found, so only one text is reported.
  const std::u16string text = incorrect ? u"Value provided under restartinterval tag is incorrect"
                                        : u"Decimal Values provided under restartinterval tag";
  if (!Repairing()) return Fail(incorrect ? text : text + u". Expected Integer type.");
  // Zero everywhere is no automatic restart.
  for (std::u16string* value : values) *value = u"0";
  AddMessage(text + u". Disabling Automatic Restart Feature");
  return S_OK;
}

HRESULT ProfileValidator::CheckReconnect() {
  EncodingProfile& p = *m_profile;
  bool attemptsNegative = false, attemptsDecimal = false, intervalNegative = false, intervalDecimal = false;
  const bool attemptsFailed =
      !p.reconnectAttempts.empty() && SignedTextFails(p.reconnectAttempts, attemptsNegative, attemptsDecimal);
  const bool intervalFailed =
      !p.reconnectInterval.empty() && SignedTextFails(p.reconnectInterval, intervalNegative, intervalDecimal);
  if (attemptsFailed || intervalFailed) {
    if (!Repairing()) return Fail(u"Value provided under reconnectinterval tag is incorrect");
    std::u16string text;
    if (attemptsFailed) {
      text = u"Value for Reconnection Attempts is incorrect. Setting it to default";
      // An empty attempts text is the default; the test at the top accepts it as it stands.
      p.reconnectAttempts.clear();
    }
    if (intervalFailed) {
      text += u"Value for Reconnection Interval is incorrect. Setting it to default value of 5 seconds";
      p.reconnectInterval = u"5";
    }
    AddMessage(text);
  }
  // A value repaired above skips its decimal step, because the decimal flag still describes the
  // text that was replaced.
  if (!attemptsFailed &&
      FAILED(DecimalStep(p.reconnectAttempts, attemptsDecimal,
                         u"Decimal value provided for Reconnection Attempts. Expected Integer type.",
                         u"Decimal value provided for Reconnection Attempts. Truncating to its integer value i.e. ")))
    return E_FAIL;
  if (!intervalFailed &&
      FAILED(DecimalStep(p.reconnectInterval, intervalDecimal,
                         u"Decimal value provided for Reconnection Interval. Expected Integer type.",
                         u"Decimal value provided for Reconnection Interval. Truncating to its integer value i.e. ")))
    return E_FAIL;
  // Runs after the decimal steps, so the comparison with 0 sees the truncated text. This is a
  // notice, not a failure: it is added whether or not Repairing() holds, and the method still
  // returns S_OK.
  if ((!attemptsFailed && attemptsNegative) || (!intervalFailed && intervalNegative) ||
      p.reconnectAttempts == u"0" || p.reconnectInterval == u"0")
    AddMessage(
        u"Value of re-connection attempts or re-connection interval is either negative or 0. LVQE will not attempt "
        u"re-connection if connection to OBQ breaks during encoding.");
  return S_OK;
}

HRESULT ProfileValidator::CheckMetadata() {
  std::vector<MetadataEntry>& entries = m_profile->metadataEntries;
  const std::u16string text =
      u"Invalid metadata item/items given in profile. The metadata item/items are either blank or duplicate or are a "
      u"standard metadata item.";
  bool removed = false;
  // Walking from the back keeps the lower indices valid after an erase. Each key is compared only
  // with those before it, so the first of several equal keys survives: a, b, a becomes a, b. The
  // comparison is exact, so keys that differ in case are not duplicates.
  for (std::size_t i = entries.size(); i-- > 0;) {
    const std::u16string& key = entries[i].key;
    bool invalid = key.empty() || StandardMetadataKeys(key);
    for (std::size_t j = 0; j < i && !invalid; ++j) invalid = entries[j].key == key;
    if (!invalid) continue;
    if (!Repairing()) return Fail(text);
    entries.erase(entries.begin() + std::ptrdiff_t(i));
    removed = true;
  }
  if (removed) AddMessage(text + u" Removed invalid metadata items");
  return S_OK;
}

HRESULT ProfileValidator::CheckRtmpOutput() {
  EncodingProfile& p = *m_profile;
  // Trimmed before the empty test, so that a name made only of spaces is treated as empty. This
  // changes the profile even when Repairing() is false.
  TrimCharRight(p.rtmpStream, u' ');
  if (p.rtmpUrl.empty()) {
    if (!Repairing()) return Fail(u"Value provided for Primary Streaming Server is empty");
    p.rtmpUrl = DefaultServerUrl;
    AddMessage(std::u16string(u"Value provided for Primary Streaming Server is empty. Setting it to ") +
               DefaultServerUrl);
  }
  if (p.rtmpStream.empty()) {
    if (!Repairing()) return Fail(u"Stream name is empty");
    p.rtmpStream = kDefaultStreamName;
    AddMessage(u"Stream name is empty. Setting it to livestream%I");
  }

  std::vector<std::u16string> prefixes;
  LoadAllowedStreamPrefixes(prefixes);
  std::vector<std::u16string> names;
  const bool isList = SplitString(p.rtmpStream, u";", names);
  // Without a list the whole text is checked as a single name.
  if (!isList) names = {p.rtmpStream};
  for (const std::u16string& name : names) {
    if (IsValidStreamName(name, prefixes)) continue;
    std::u16string text =
        u"Special characters in stream name(\\ * \" < > |) are not allowed. Colon(:) is allowed only with prefixes like ";
    for (std::size_t i = 0; i < prefixes.size(); ++i) {
      // Puts commas between the prefixes and "or" before the last: three of them read "a:", "b:"
      // or "c:".
      if (i > 0) text += i + 1 == prefixes.size() ? u" or " : u", ";
      text += u"\"" + prefixes[i] + u":\"";
    }
    if (!Repairing()) return Fail(text + u". Please enter valid stream name.");
    // One bad name discards the whole list. The default is a single parameterized name, so the
    // count check below no longer applies and the method can return.
    p.rtmpStream = kDefaultStreamName;
    AddMessage(text + u". Changing stream name to livestream%I");
    return S_OK;
  }

  // Only a real list has to cover the streams; a single name passes whatever the number of data
  // rates, and surplus names are accepted too.
  if (!isList || !p.videoEnabled || names.size() >= p.videoDataRates.size()) return S_OK;
  const std::u16string text =
      u"The number of stream names provided is less than the number of streams being published.";
  if (!Repairing())
    return Fail(text +
                u" Please provide names for all the streams being published, or use parameterized stream name");
  const std::u16string& first = names.front();
  const std::size_t query = first.find(u'?');
  // The parameter goes in front of any query part. With three data rates, "live?x=1;b" has one
  // name too few and becomes "live%I?x=1"; the other names are dropped.
  p.rtmpStream = query == std::u16string::npos ? first + u"%I" : first.substr(0, query) + u"%I" + first.substr(query);
  AddMessage(text + u" Changing stream name to parameterized name " + p.rtmpStream);
  return S_OK;
}

// True means unacceptable, as with IsNumberText. The percent sign is required and is cut off
// before the number test, so "100" fails and "100%" is tested as "100".
bool ProfileValidator::IsZoomText(const std::u16string& text, bool& isDecimal) {
  isDecimal = false;
  if (text.empty() || text.back() != u'%') return true;
  return IsNumberText(text.substr(0, text.size() - 1), isDecimal, true);
}

bool ProfileValidator::IsZoomInRange(const std::u16string& text) {
  int value = 0;
  // Both ends are allowed, so 25 and 400 pass. CheckZoom hands over the text with its percent
  // sign, so this relies on IntegerValue reading the digits in front of it.
  return IntegerValue(text, value) && value >= 25 && value <= 400;
}

HRESULT ProfileValidator::CheckInputZoom() { return CheckZoom(m_profile->inputZoom, u"Zoom In"); }

HRESULT ProfileValidator::CheckOutputZoom() { return CheckZoom(m_profile->outputZoom, u"Zoom Out"); }

HRESULT ProfileValidator::CheckZoom(std::u16string& zoom, const std::u16string& name) {
  bool isDecimal = false;
  if (IsZoomText(zoom, isDecimal)) {
    const std::u16string text = u"Value provided for " + name + u" is empty or incorrect";
    if (!Repairing()) return Fail(text);
    zoom = u"100%";
    AddMessage(text + u". Setting it to 100%");
    return S_OK;
  }
  if (isDecimal) {
    if (!Repairing()) return Fail(u"Decimal value provided for " + name + u". Expected Integer type.");
    // The sign is put back because truncation drops everything from the point on: "62.5%" becomes
    // "62%". The range test below then works on the shortened text.
    zoom = TruncateDecimal(zoom) + u"%";
    AddMessage(u"Decimal value provided for " + name + u". Truncating to its integer value i.e. " + zoom);
  }
  if (IsZoomInRange(zoom)) return S_OK;
  const std::u16string text =
      u"Value provided for " + name + u" is either less than 25% or greater than 400%, which is not supported.";
  if (!Repairing()) return Fail(text);
  zoom = u"100%";
  AddMessage(text + u" Setting it to default value of 100%");
  return S_OK;
}

HRESULT ProfileValidator::CheckLog() {
  EncodingProfile& p = *m_profile;
  if (NumberSteps(p.logLevel, {u"Value provided for Log Level is empty or incorrect",
                               u"Value provided for Log Level is empty or incorrect. Setting it to 100", u"100",
                               u"Decimal value provided for Log Level. Expected Integer type.",
                               u"Decimal value provided for Log Level. Truncating to its integer value i.e. "}) ==
      TextResult::kFailed)
    return E_FAIL;
  // An empty directory is accepted without touching the disk, and the file system is asked only
  // about a path that IsValidFilePath has already accepted.
  if (p.logDirectory.empty() || (IsValidFilePath(p.logDirectory, true) && IsDirectory(p.logDirectory))) return S_OK;
  const std::u16string text = u"Path provided for Log File Directory does not exist";
  if (!Repairing()) return Fail(text);
  p.logDirectory = VideoFolder();
  AddMessage(text + u". Setting log directory same as My Videos directory by default");
  return S_OK;
}
