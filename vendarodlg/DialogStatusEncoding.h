#pragma once
// The "Encoding" statistics page of the Encoding Log: per output stream the time, bit rate,
// frame rates and drops, and the audio's time and bit rate, for the last second and the whole
// run; at the stop the Encoding Statistics block and the texts of the usage report.
#include <array>
#include <string>

#include "engine/EncodingStatistics.h"
#include "vendarodlg/StatisticsTexts.h"
#include "vendarodlg/StatusPanel.h"

class DialogStatusEncoding : public StatusPanel {
  Q_OBJECT

 public:
  static constexpr int kMaxStreams = StatisticsTexts::kMaxStreams;
  // The three audio texts: time, bit rate and one that stays empty.
  enum AudioText { kAudioTime, kAudioBitrate, kAudioThird, kAudioTexts };
  // One stream's texts in the order of the screen's columns.
  enum StreamText { kTime, kBitrate, kInputDrops, kInputFps, kOutputDrops, kOutputFps, kStreamTexts };

  struct Texts {
    std::array<std::u16string, kAudioTexts> audio;
    std::array<std::array<std::u16string, kStreamTexts>, kMaxStreams> streams;
  };

  explicit DialogStatusEncoding(QWidget* parent);

  // Nothing without a record (or a main dialog).
  void UpdateStatistics(StatusPanelOwner* owner, const EncodingStatistics* statistics);
  // Every text and the last block cleared; one stream.
  void Reset();
  // The record filled from the average texts; the last block, empty before the first update.
  std::u16string GetEncodingStatistics(StatisticsTexts& texts) const;
  static std::u16string FormatDuration(int32_t milliseconds);

  const Texts& Current() const { return m_current; }
  const Texts& Average() const { return m_average; }
  int StreamCount() const { return m_streamCount; }

 private:
  void FillTexts(Texts& texts, const StreamStatistics* entries, bool video, bool audio) const;
  void DoDataExchange();
  std::u16string BuildBlock() const;

  int m_streamCount = 1;
  Texts m_current;
  Texts m_average;
  std::u16string m_lastBlock;
};
