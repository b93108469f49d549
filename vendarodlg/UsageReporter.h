#pragma once
// Usage reporting of both encoder programs: the tracking-session handle and the groups and events
// of fixed names that the settings, a few user actions and the end-of-encoding figures become.
// Every call but StartSession does nothing while no session is open.
#include <array>
#include <string>

#include "media/framework/CaptureSettings.h"
#include "vendarodlg/StatisticsTexts.h"

class UsageReporter {
 public:
  UsageReporter() = default;
  ~UsageReporter() { CloseSession(); }
  UsageReporter(const UsageReporter&) = delete;
  UsageReporter& operator=(const UsageReporter&) = delete;

  // Opens a session unless one is open.
  void StartSession();
  // The group's id; -1 without a session.
  int NewGroup(const std::u16string& event, const std::u16string& group, const std::u16string& subGroup);
  void AddToGroup(int group, const std::u16string& key, const std::u16string& value);
  void LogEvent(const std::u16string& category, const std::u16string& name, const std::u16string& value);
  // The video group when video is on, the audio group when audio is on, the output group always.
  void ReportEncodingSettings(const CaptureSettings& settings);
  // Nothing for an empty record; at most its first ten streams.
  void ReportEncodingStatistics(const StatisticsTexts& statistics);
  // The publishing panel's bandwidth, buffer and frame drops of the primary and the backup server.
  void ReportPublishingStatistics(const std::array<std::u16string, 6>& texts);
  void CloseSession();

  int Handle() const { return m_handle; }

 private:
  void ReportVideoSettings(const CaptureSettings& settings);
  void ReportAudioSettings(const CaptureSettings& settings);
  void ReportOutputSettings(const CaptureSettings& settings);

  int m_handle = 0;
};
