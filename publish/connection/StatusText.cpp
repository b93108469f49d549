/*
 * Turns server texts into values the connection code can branch on, and a DVR answer into log
 * text. The parsers report no errors: an unknown code becomes kOtherStatus, an unreadable version
 * becomes 0, and a description without fields leaves the caller's strings as they were. The
 * functions share no changing state, so they can be called in any order.
 */
#include "publish/connection/StatusText.h"

#include <cstdio>
#include <ctime>
#include <cstdlib>

namespace publish {

StatusClass ClassifyStatus(const std::string& code) {
  // The index found here is cast to StatusClass, so the table must keep the order of the enum:
  // "NetConnection.Call.Failed" sits at index 4, which is kCallFailed.
  static const char* const kCodes[] = {
      "NetConnection.Connect.Success", "NetConnection.Connect.Failed",         "NetConnection.Connect.Rejected",
      "NetConnection.Connect.Closed",  "NetConnection.Call.Failed",            "NetConnection.Connect.OriginNotFound",
      "NetStream.Publish.Start",       "NetStream.Publish.BadName",            "NetStream.Record.NoAccess",
      "NetStream.Unpublish.Success"};
  for (int i = 0; i < kOtherStatus; ++i)
    if (code == kCodes[i]) return StatusClass(i);
  return kOtherStatus;
}

namespace {

// The whole number at text[at] (0 when there is none).
long NumberAt(const std::string& text, size_t at) {
  if (at >= text.size()) return 0;
  return std::strtol(text.c_str() + at, nullptr, 10);
}

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

double ParseVersion(const std::string& text) {
  const size_t slash = text.find('/');
  if (slash == std::string::npos) return 0;
  const size_t comma = text.find(',', slash);
  if (comma == std::string::npos) return 0;
  const long major = NumberAt(text, slash + 1);
  long minor = 0;
  // The minor number counts only when another comma follows it: "name/3,5,1,516" gives 3.5, but
  // "name/3,5" gives 3.
  if (text.find(',', comma + 1) != std::string::npos) minor = NumberAt(text, comma + 1);
  // With 12 as the minor number, 3 + 12 / 10 would be 4.2 and sort above 4.0; capped, it gives
  // 3.9.
  if (minor > 9) minor = 9;
  if (major < 0 || minor < 0) return 0;
  return double(major) + double(minor) / 10;
}

bool ParseStatusDescription(const std::string& description, std::string& code, std::string& module) {
  bool found = false;
  size_t open = description.find('[');
  while (open != std::string::npos) {
    const size_t close = description.find(']', open + 1);
    if (close == std::string::npos) break;
    // For "[]" the length close - open - 2 would wrap below zero and substr would take the rest of
    // the text, so short segments become empty.
    const std::string segment = close > open + 2 ? description.substr(open + 2, close - open - 2) : "";
    size_t start = 0;
    // A start equal to the size is still valid for substr and yields an empty field; the step past
    // the end then stops the loop.
    while (start <= segment.size()) {
      size_t end = segment.find(';', start);
      if (end == std::string::npos) end = segment.size();
      const std::string field = Trim(segment.substr(start, end - start));
      const size_t equals = field.find('=');
      if (equals != std::string::npos) {
        const std::string key = field.substr(0, equals);
        // A later field overwrites an earlier one of the same key, across segments too. An
        // "authmod=" with nothing after it still counts as found, with an empty module.
        if (key == "code") code = field.substr(equals + 1);
        if (key == "authmod") module = field.substr(equals + 1), found = true;
      }
      start = end + 1;
    }
    open = description.find('[', close + 1);
  }
  return found;
}

std::string FormatDVRInfo(const std::string& streamName, bool isRecording, double currentLength,
                          double callTimeSeconds) {
  std::string text = "\r\nStream Name          : " + streamName;
  text += isRecording ? "\r\nRecording being done : true" : "\r\nRecording being done : false";
  char length[64];
  std::snprintf(length, sizeof length, "%.2lf", currentLength);
  text += std::string("\r\nRecorded Duration    : ") + length + " seconds";
  text += "\r\nLast Update Time     : ";
  std::tm local{};
  char when[64];
  const std::time_t seconds = std::time_t(callTimeSeconds);
  // A negative time is turned away before the conversion. The text from asctime_r ends in a
  // newline, which "Not Available" lacks.
  if (callTimeSeconds >= 0 && localtime_r(&seconds, &local) && asctime_r(&local, when))
    text += when;
  else
    text += "Not Available";
  return text;
}

}  // namespace publish
