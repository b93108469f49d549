#pragma once
// Reading the texts servers send: status codes, version texts, rejection descriptions, and the
// log text of a DVR state answer.
#include <string>

namespace publish {

enum StatusClass {
  kConnectSuccess = 0,
  kConnectFailed = 1,
  kConnectRejected = 2,
  kConnectClosed = 3,
  kCallFailed = 4,
  kConnectOriginNotFound = 5,
  kPublishStart = 6,
  kPublishBadName = 7,
  kRecordNoAccess = 8,
  kUnpublishSuccess = 9,
  kOtherStatus = 10,
};

StatusClass ClassifyStatus(const std::string& code);

// "name/3,5,1,516" gives 3.5. Each part is read as a whole number; a minor number above 9
// counts as 9 so that the result still orders like (major, minor). No "/" gives 0.
double ParseVersion(const std::string& text);

// Looks through the "[...]" segments for "code=" and "authmod=" fields; true when a module is
// named. The character after "[" is skipped (servers put a space there).
bool ParseStatusDescription(const std::string& description, std::string& code, std::string& module);

// The log lines of a DVRGetStreamInfo answer; callTimeSeconds < 0 when the server sent none.
std::string FormatDVRInfo(const std::string& streamName, bool isRecording, double currentLength,
                          double callTimeSeconds);

}  // namespace publish
