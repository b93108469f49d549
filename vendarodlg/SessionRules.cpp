/*
 * Turns what the user entered into checked stream names, archive paths and filled settings groups,
 * and writes a session's header to the log. The checks show nothing themselves: they hand back a
 * refusal text, a fault code or a bool, and the calling program decides what to do with it. The
 * Fill functions check no ranges, so values have to fit the record's fields beforehand. The DVR
 * start group is built from the same command maker that serves single start and stop requests.
 */
#include "vendarodlg/SessionRules.h"

#include <algorithm>
#include <set>
#include <sstream>

#include "engine/ICoreSettings.h"
#include "media/framework/PathFunctions.h"
#include "media/framework/ProgramConfigFile.h"
#include "media/framework/TextFunctions.h"
#include "platform/win32/WideFormat.h"
#include "profile/EncodingProfile.h"
#include "vendarodlg/GraphDump.h"
#include "vendarodlg/SessionLogFile.h"

namespace {

// Takes off spaces only, and only at the end; tabs and leading blanks stay, unlike in
// TrimWhiteSpace.
std::u16string WithoutTrailingBlanks(std::u16string text) {
  while (!text.empty() && text.back() == u' ') text.pop_back();
  return text;
}

// True when two names are equal up to their first "?".
bool HasEqualNamesBeforeQuery(const std::vector<std::u16string>& names) {
  std::set<std::u16string> seen;
  for (const std::u16string& name : names) {
    // Without a "?" find gives npos and substr keeps the whole name. "live?a=1" and "live?b=2"
    // both become "live", so the second insert fails and reports the clash.
    if (!seen.insert(name.substr(0, name.find(u'?'))).second) return true;
  }
  return false;
}

}  // namespace

std::u16string TrimWhiteSpace(const std::u16string& text) {
  const std::size_t first = text.find_first_not_of(u" \t\r\n");
  if (first == std::u16string::npos) return {};
  // The second search cannot fail, as a character that is not blank was found above. For two
  // spaces, "a b" and one space, first is 2, the last is 4 and the length is 3.
  return text.substr(first, text.find_last_not_of(u" \t\r\n") - first + 1);
}

std::u16string StreamPrefixMessage(const std::vector<std::u16string>& prefixes) {
  std::u16string message =
      u"Special characters in stream name(\\ * \" < > |) are not allowed. Colon(:) is allowed only with prefixes like ";
  for (std::size_t i = 0; i < prefixes.size(); ++i) {
    // The last prefix is joined with "or", the ones before it with commas: "a:", "b:" or "c:".
    if (i > 0) message += i + 1 == prefixes.size() ? u" or " : u", ";
    message += u"\"" + prefixes[i] + u":\"";
  }
  return message + u". Please enter valid stream name.";
}

std::u16string BuildStreamNames(const std::u16string& text, bool videoEnabled, std::size_t streams,
                                const std::vector<std::u16string>& prefixes,
                                const std::function<std::u16string(int)>& expand, std::vector<std::u16string>& names,
                                std::u16string& dropped) {
  names.clear();
  if (!SplitString(text, u";", names)) {
    // Whatever the split left behind must go, or the expanded names would be added after it.
    names.clear();
    const std::size_t count = videoEnabled ? std::max<std::size_t>(streams, 1) : 1;
    for (std::size_t i = 0; i < count; ++i) {
      names.push_back(expand(int(i)));
      // Stops at the first refused name, which is then the last entry in names.
      if (!IsValidStreamName(names.back(), prefixes)) return StreamPrefixMessage(prefixes);
    }
    if (HasEqualNamesBeforeQuery(names)) {
      return u"On replacing tags in stream name with their values, two or more streams have the same name. Please "
             u"use %i tag in stream name to prevent this from happening.";
    }
    return {};
  }
  // Without video a single name is enough, whatever the stream count.
  if ((videoEnabled && names.size() < streams) || names.empty()) {
    return u"The number of stream names provided is less than the number of streams being published. Please provide "
           u"names for all the streams being published, or use parameterized stream name";
  }
  if (videoEnabled && names.size() > streams) {
    // Too many names are no refusal: the surplus is cut and the caller gets a line to log. dropped
    // is written only here and never cleared, so it should be passed in empty.
    dropped = FormatUtf16(u"The number of stream names provided are more than the number of streams being published. "
                          u"Considering only first %d stream name%s.",
                          int(streams), streams < 2 ? u"" : u"s");
    names.resize(streams);
  }
  // Without video the surplus names go without a message.
  if (!videoEnabled && names.size() > 1) names.resize(1);
  // The checks run after the cut, so a bad or empty name among the surplus does not refuse the
  // session.
  for (std::u16string& name : names) {
    name = WithoutTrailingBlanks(name);
    if (name.empty()) {
      return u"One of the stream names is empty. Please enter valid stream names separated by a semicolon, or use "
             u"parameterized stream name.";
    }
    if (!IsValidStreamName(name, prefixes)) return StreamPrefixMessage(prefixes);
  }
  // Compared only now, because names that differ just in trailing spaces become equal once these
  // are removed.
  if (HasEqualNamesBeforeQuery(names)) {
    return u"Two or more streams have the same name. Please provide valid and unique names for different streams, or "
           u"use parameterized stream name.";
  }
  return {};
}

bool ResolveOutputPath(const std::u16string& folder, const std::u16string& name, std::u16string& path) {
  return ResolvePath(path, folder, name);
}

ArchivePathFault CheckArchivePath(bool resolved, const std::u16string& path, bool limited) {
  // The stamp's room is counted in advance: a limited recording may have a path of up to 239
  // characters, any other up to 255.
  const std::size_t reserve = limited ? 16 : 0;
  if (!resolved || path.size() + reserve > 255 || HasNoFileName(path)) return ArchivePathFault::kTooLong;
  // Trimmed for this check only; the length above counts the path as given, and the caller's path
  // is not changed.
  if (!IsValidFilePath(TrimWhiteSpace(path), true)) return ArchivePathFault::kInvalid;
  return ArchivePathFault::kNone;
}

bool HasEqualEntries(const std::vector<std::u16string>& entries) {
  // The set keeps one copy of each text, so a smaller size means a repeat. The comparison is
  // exact: names that differ in case count as different.
  return std::set<std::u16string>(entries.begin(), entries.end()).size() != entries.size();
}

DVRSettings MakeDvrCommand(bool record, bool append) {
  // The braces zero every field that is not set below. Exactly one of startNow and stopNow is
  // true.
  DVRSettings command{};
  command.startNow = record;
  command.stopNow = !record;
  command.startRec = -1;
  command.stopRec = -1;
  command.append = append;
  return command;
}

bool LacksMp4Prefix(const std::vector<std::u16string>& names, bool ignoreCase) {
  for (const std::u16string& name : names) {
    std::u16string prefix;
    TextBeforeSeparator(prefix, name, u":");
    // One name without the prefix is enough for the warning; an empty list gives none.
    if (ignoreCase ? !StringEqualsNoCase(prefix, u"mp4") : prefix != u"mp4") return true;
  }
  return false;
}

void FillAutoAdjustGroup(AutoAdjustSettings& group, int maxBuffer, bool dropFrames, bool degradeQuality,
                         int minVideoBitrate, bool preserveQuality) {
  group.enabled = true;
  // Only the low byte is kept: 300 would be stored as 44, so maxBuffer has to lie within 0 to 255.
  group.maxBuffer = BYTE(maxBuffer);
  group.dropFrames = dropFrames;
  group.degradeQuality = degradeQuality;
  group.minVideoBitrate = WORD(minVideoBitrate);
  group.preserveQuality = preserveQuality;
}

void FillServerGroup(CaptureSettings& settings, const std::u16string& primary, const std::u16string& primaryText,
                     const std::u16string& backup, const std::u16string& backupText,
                     const std::vector<std::u16string>& names) {
  settings.streamingEnabled = true;
  // Servers are appended, so a record filled twice would list them twice. The primary comes before
  // the backup, and both publish the same names.
  if (!primary.empty()) settings.servers.push_back({primary, u"Primary", primaryText, names});
  if (!backup.empty()) settings.servers.push_back({backup, u"Backup", backupText, names});
}

void FillReconnectGroup(CaptureSettings& settings, LONG attempts, LONG interval) {
  settings.reconnectEnabled = true;
  settings.reconnectAttempts = attempts;
  settings.reconnectInterval = interval;
}

void FillDvrStartGroup(CaptureSettings& settings) {
  settings.dvrEnabled = true;
  settings.dvr = MakeDvrCommand(true, false);
}

void FillArchiveGroup(SaveFileSettings& group, bool limitBySize, int sizeMb, bool limitByDuration, int seconds,
                      const std::vector<std::u16string>& files) {
  group.enabled = true;
  group.limitSize = limitBySize;
  // A limit that is off is stored as 0, whatever number the caller passes along. A size must fit
  // 16 bits, at most 65535.
  group.maxFileSize = WORD(limitBySize ? sizeMb : 0);
  group.limitTime = limitByDuration;
  group.maxTime = DWORD(limitByDuration ? seconds : 0);
  group.files = files;
}

void FillConfigFileGroups(MuxBufferOptions& options) {
  double filler = 0;
  // When no filler can be read, both gap fields keep the values they came with.
  if (ReadFillerDuration(filler)) {
    options.gapThresholdSet = true;
    options.gapThreshold = filler;
  }
  bool sync = false;
  bool hasReference = false;
  int month = 0;
  int year = 0;
  ReadStreamSyncSettings(sync, hasReference, month, year);
  // Bit 0 is the synchronisation, bit 1 the reference date; both together give 3.
  options.muxFlags = BYTE((sync ? 1 : 0) | (hasReference ? 2 : 0));
  options.referenceMonth = DWORD(month);
  options.referenceYear = DWORD(year);
  bool bufferControl = false;
  int maxSize = 0;
  int maxLength = 0;
  ReadRtmpBufferSettings(bufferControl, maxSize, maxLength);
  options.rtmpBufferCheck = bufferControl ? 1 : 0;
  options.maxRtmpBufferSize = DWORD(maxSize);
  options.maxRtmpBufferDuration = DWORD(maxLength);
}

void WriteSessionHeader(SessionLogFile& file, const EncodingProfile& profile, VDCore::ICoreSettings* core) {
  if (!file.IsOpen()) return;
  const std::u16string rule = std::u16string(58, u'=') + u"\r\n";
  std::basic_ostringstream<char16_t> xml;
  profile.WriteXml(xml);
  // The XML is gathered in memory first so that the rules and the profile go out in one write, and
  // no line from another thread can fall between them.
  file.WriteLine(u"\r\n\r\n" + rule + xml.str() + rule);
  IGraphBuilder* graph = nullptr;
  // Without an engine or a graph the header still gets the profile and the closing empty lines.
  if (core != nullptr && SUCCEEDED(core->GetGraphBuilder(&graph)) && graph != nullptr) {
    DumpGraph(file, graph, false);
    DumpGraph(file, graph, true);
  }
  file.WriteLine(u"\r\n\r\n");
}
