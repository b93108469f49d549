// The main dialog's statistics over the fake engine: timer 1's poll onto the two pages, and at the
// stop the blocks into the session log file (the encoding block time-stamped, the publishing
// block raw), never into the log view.
#include <QElapsedTimer>
#include <regex>

#include "platform/ui/CheckBox.h"
#include "platform/ui/Window.h"
#include "profile/panel/TabSettings.h"
#include "vendarodlg/DialogStatusEncoding.h"
#include "vendarodlg/DialogStatusServer.h"
#include "vendarodlg/tests/main/MainDialogFixture.h"

namespace {

using namespace tabsettings;

constexpr char kPrimary[] = "rtmp://primary.example.net/live";

class VendaroDlgStatisticsTest : public VendaroDlgTest {
 protected:
  // The dialog with the given "Stream to Orbanth" box and the engine's figures of one stream
  // publishing to the primary server.
  void StartWithFigures(bool streaming) {
    Start();
    CTabSettings& panel = *dialog->Panel();
    static_cast<CheckBox*>(panel.GetDlgItem(kStreamBox))->SetCheck(streaming ? 1 : 0);
    SetWindowText(panel.GetDlgItem(kUrl), Utf8ToUtf16(kPrimary));
    SetWindowText(panel.GetDlgItem(kBackupUrl), u"");
    EncodingStatistics statistics;
    statistics.streamCount = 1;
    statistics.current[0] = {3723000, 450, 29.97, 3, 29.5, 7, 3722500, 64};
    statistics.average[0] = {3723000, 430, 29.9, 5, 29.4, 9, 3722000, 63};
    engine.SetStatistics(statistics);
    publish::StatisticsTable servers;
    servers[kPrimary].serverState = 1;
    servers[kPrimary].streams["livestream"] = {0, 1.25, 0, 0, 62500, 2};
    engine.SetConnectionStates(servers);
  }
  std::string PageText(QWidget* page, int id) const { return Utf16ToUtf8(GetWindowText(GetDlgItem(page, id))); }
  std::string LogFile() const { return lvtest::ReadWholeFile(SessionLogPath()); }
};

TEST_F(VendaroDlgStatisticsTest, ThePollFillsBothPagesWhileStreaming) {
  StartWithFigures(true);
  dialog->OnTimer(kStatisticsTimer);
  EXPECT_EQ(engine.StatisticsReads(), 1);
  EXPECT_EQ(engine.ConnectionStateReads(), 1);
  EXPECT_EQ(PageText(dialog->LogTab()->StatusEncoding(), 1187), "1:02:03");
  EXPECT_EQ(PageText(dialog->LogTab()->StatusEncoding(), 1203), "430 Kbps");
  EXPECT_EQ(PageText(dialog->LogTab()->StatusServer(), 1216), "500 Kbps");
  EXPECT_EQ(PageText(dialog->LogTab()->StatusServer(), 1217), "1.25 Sec ");
  EXPECT_EQ(PageText(dialog->LogTab()->StatusServer(), 1218), "0 Kbps") << "no backup";
}

TEST_F(VendaroDlgStatisticsTest, AtTheStopTheEncodingBlockIsStampedAndThePublishingBlockRaw) {
  StartWithFigures(true);
  dialog->OnTimer(kStatisticsTimer);
  const std::string view = LogView();
  const std::size_t stops = CallsNamed({"Stop"}).size();
  EXPECT_EQ(dialog->FinishSessionStatistics(), S_OK);
  EXPECT_EQ(CallsNamed({"Stop"}).size(), stops + 1);
  StatisticsTexts texts;
  const std::string encoding = Utf16ToUtf8(dialog->LogTab()->StatusEncoding()->GetEncodingStatistics(texts));
  DialogStatusServer::Texts servers;
  const std::string publishing = Utf16ToUtf8(dialog->LogTab()->StatusServer()->GetPublishingStatistics(servers));
  const std::string file = LogFile();
  const std::regex stamped("[A-Z][a-z]{2} [A-Z][a-z]{2} \\d{2} \\d{4} \\d{2}:\\d{2}:\\d{2} : ");
  const std::size_t at = file.find(encoding);
  ASSERT_NE(at, std::string::npos) << file;
  ASSERT_GE(at, 27u);
  EXPECT_TRUE(std::regex_match(file.substr(at - 27, 27), stamped)) << file.substr(at - 27, 27);
  // The publishing block follows at once, without a stamp of its own.
  EXPECT_EQ(file.substr(at + encoding.size(), 2 + publishing.size() + 2), "\r\n" + publishing + "\r\n");
  Settle();
  EXPECT_EQ(LogView(), view);
}

TEST_F(VendaroDlgStatisticsTest, ASessionThatOnlyRecordsNeverReadsThePublishingFigures) {
  StartWithFigures(false);
  dialog->OnTimer(kStatisticsTimer);
  dialog->FinishSessionStatistics();
  EXPECT_EQ(engine.StatisticsReads(), 1);
  EXPECT_EQ(engine.ConnectionStateReads(), 0);
  EXPECT_EQ(PageText(dialog->LogTab()->StatusServer(), 1216), "");
  const std::string file = LogFile();
  EXPECT_NE(file.find("Encoding Statistics"), std::string::npos);
  EXPECT_EQ(file.find("Publishing Statistics"), std::string::npos);
}

TEST_F(VendaroDlgStatisticsTest, AStopBeforeAnyPollWritesNoEncodingBlockAndGivesTheStopResult) {
  StartWithFigures(false);
  engine.FailCall("Stop", E_FAIL);
  EXPECT_EQ(dialog->FinishSessionStatistics(), E_FAIL);
  EXPECT_EQ(LogFile().find("Encoding Statistics"), std::string::npos);
}

TEST_F(VendaroDlgStatisticsTest, ThePollEndsWithTheStop) {
  StartWithFigures(true);
  dialog->SetTimer(kStatisticsTimer, 10);
  QElapsedTimer waited;
  waited.start();
  while (engine.StatisticsReads() < 2 && waited.elapsed() < 20000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_GE(engine.StatisticsReads(), 2);
  dialog->FinishSessionStatistics();
  const int reads = engine.StatisticsReads();
  waited.restart();
  while (waited.elapsed() < 200) QApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(engine.StatisticsReads(), reads);
}

}  // namespace
