#pragma once
// The "Encoding Log" tab of the encoder window: the log view, the "Log To File" box with the log
// directory, and the statistics tabs. The main dialog owns the session log file; the tab asks it
// to open and close the file.
#include <QPainter>
#include <atomic>
#include <string>

#include "platform/ui/Dialog.h"
#include "platform/ui/DialogLook.h"

class QPlainTextEdit;
class DialogStatusEncoding;
class DialogStatusServer;

constexpr int kLogToFileBox = 1146;
constexpr int kLogDirectoryButton = 1147;
constexpr int kLogView = 1060;
constexpr int kLogDirectoryText = 1152;
constexpr int kStatisticsTabs = 1177;

class EncodingLogOwner {
 public:
  virtual ~EncodingLogOwner() = default;
  // False when nothing was opened (the owner has told the user).
  virtual bool OpenLogFile() = 0;
  virtual bool IsLogFileOpen() = 0;
  virtual void CloseLogFile() = 0;
  virtual void ShowError(int code) = 0;
};

class CEncodingLog : public Dialog {
  Q_OBJECT

 public:
  CEncodingLog(EncodingLogOwner& owner, QWidget* parent);

  bool OnInitDialog();
  void InitStatisticsTabs();
  void EnableControls(bool enable);
  void DoDataExchange(bool save);
  ControlColours OnCtlColor(WindowClass window, UINT request, int id) const;
  std::u16string OnToolTipNeedText(int id) const;
  void LayoutStatistics();
  void OnLogDirectory();
  void OnLogToFile();
  QPlainTextEdit* LogView() const;
  // The statistics pages, null before InitStatisticsTabs.
  DialogStatusEncoding* StatusEncoding() const { return m_statusEncoding; }
  DialogStatusServer* StatusServer() const { return m_statusServer; }

  // Read by the line writer on the engine's threads too.
  std::atomic<int> m_logToFile = 1;
  std::u16string m_logDirectory;

 protected:
  void OnCommand(int id) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // The page ends as with OK.
  void reject() override {}

 private:
  EncodingLogOwner* m_owner;
  std::u16string m_previousLogDirectory;
  DialogStatusEncoding* m_statusEncoding = nullptr;
  DialogStatusServer* m_statusServer = nullptr;
};
