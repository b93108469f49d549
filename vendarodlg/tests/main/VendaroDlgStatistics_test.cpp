// The main dialog's statistics over the fake engine: timer 1's poll onto the two pages from the
// start of a session to its stop, and at the stop the blocks into the session log file (the
// encoding block time-stamped, the publishing block raw, never into the log view) and into the
// usage report.
#include <QElapsedTimer>
#include <regex>

#include "platform/vendor/Trackora.h"
#include "vendarodlg/DialogStatusEncoding.h"
#include "vendarodlg/DialogStatusServer.h"
#include "vendarodlg/tests/main/SessionFixture.h"

namespace {

constexpr char kPrimary[] = "rtmp://primary.example.net/live";

class VendaroDlgStatisticsTest : public VendaroDlgSessionTest {
 protected:
  // A session of one row publishing to the primary server when streaming, else recording only,
  // logging to the file; the engine's figures say so.
  void StartSession(bool streaming, int streamCount = 1) {
    Show([streaming](EncodingProfile& p) {
      p.rtmpEnabled = streaming;
      p.rtmpUrl = Utf8ToUtf16(kPrimary);
      p.logLevel = u"100";
    });
    EncodingStatistics statistics;
    statistics.streamCount = streamCount;
    for (int i = 0; i < streamCount; ++i) {
      statistics.current[i] = {3723000, 450 + i, 29.97, 3, 29.5, 7, 3722500, 64};
      statistics.average[i] = {3723000, 430 + i, 29.9, 5, 29.4, 9, 3722000, 63};
    }
    engine.SetStatistics(statistics);
    publish::StatisticsTable servers;
    servers[kPrimary].serverState = 1;
    servers[kPrimary].streams["livestream"] = {0, 1.25, 0, 0, 62500, 2};
    engine.SetConnectionStates(servers);
    ASSERT_TRUE(SUCCEEDED(dialog->StartEncoding())) << LastShown();
  }
  DialogStatusEncoding* EncodingPage() const { return dialog->LogTab()->StatusEncoding(); }
  DialogStatusServer* ServerPage() const { return dialog->LogTab()->StatusServer(); }
  static std::string PageText(QWidget* page, int id) { return Utf16ToUtf8(GetWindowText(GetDlgItem(page, id))); }
  // Every session log file of the test (each profile shown opens a new one), one after the other.
  std::string LogFile() const {
    std::string all;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path())) {
      if (entry.path().filename().string().rfind("lvqe_session_", 0) == 0) all += lvtest::ReadWholeFile(entry.path());
    }
    return all;
  }
  // Runs the posted calls and the timers for a while.
  static void Run(int milliseconds) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < milliseconds) QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
};

TEST_F(VendaroDlgStatisticsTest, ThePollFillsBothPagesWhileStreaming) {
  StartSession(true);
  dialog->OnTimer(kStatisticsTimer);
  EXPECT_EQ(engine.StatisticsReads(), 1);
  EXPECT_EQ(engine.ConnectionStateReads(), 1);
  EXPECT_EQ(PageText(EncodingPage(), 1187), "1:02:03");
  EXPECT_EQ(PageText(EncodingPage(), 1203), "430 Kbps");
  EXPECT_EQ(PageText(ServerPage(), 1216), "500 Kbps");
  EXPECT_EQ(PageText(ServerPage(), 1217), "1.25 Sec ");
  EXPECT_EQ(PageText(ServerPage(), 1218), "0 Kbps") << "no backup";
}

TEST_F(VendaroDlgStatisticsTest, AtTheStopTheEncodingBlockIsStampedAndThePublishingBlockRaw) {
  StartSession(true);
  dialog->OnTimer(kStatisticsTimer);
  Settle();
  const std::string view = LogView();
  dialog->OnStopClicked();
  StatisticsTexts texts;
  const std::string encoding = Utf16ToUtf8(EncodingPage()->GetEncodingStatistics(texts));
  DialogStatusServer::Texts servers;
  const std::string publishing = Utf16ToUtf8(ServerPage()->GetPublishingStatistics(servers));
  EXPECT_NE(encoding.find("Video 1:   1:02:03    430 Kbps"), std::string::npos) << "the pages keep their figures";
  const std::string file = LogFile();
  const std::regex stamped("[A-Z][a-z]{2} [A-Z][a-z]{2} \\d{2} \\d{4} \\d{2}:\\d{2}:\\d{2} : ");
  const std::size_t at = file.find(encoding);
  ASSERT_NE(at, std::string::npos) << file;
  ASSERT_GE(at, 27u);
  EXPECT_TRUE(std::regex_match(file.substr(at - 27, 27), stamped)) << file.substr(at - 27, 27);
  // The publishing block follows at once, without a stamp of its own.
  EXPECT_EQ(file.substr(at + encoding.size(), 2 + publishing.size() + 2), "\r\n" + publishing + "\r\n");
  Settle();
  EXPECT_EQ(LogView().find("Statistics ="), std::string::npos);
  EXPECT_EQ(LogView().substr(0, view.size()), view);
}

TEST_F(VendaroDlgStatisticsTest, ASessionThatOnlyRecordsNeverReadsThePublishingFigures) {
  StartSession(false);
  dialog->OnTimer(kStatisticsTimer);
  dialog->OnStopClicked();
  EXPECT_EQ(engine.StatisticsReads(), 1);
  EXPECT_EQ(engine.ConnectionStateReads(), 0);
  EXPECT_EQ(PageText(ServerPage(), 1216), "");
  const std::string file = LogFile();
  EXPECT_NE(file.find("Encoding Statistics"), std::string::npos);
  EXPECT_EQ(file.find("Publishing Statistics"), std::string::npos);
}

TEST_F(VendaroDlgStatisticsTest, FiveStreamsGoIntoTheBlockAndTheUsageReport) {
  const std::string calls = (folder.Path() / "calls.txt").string();
  setenv("TRACKORA_CALL_FILE", calls.c_str(), 1);
  UTSetOptIn(1);
  StartSession(true, 5);
  dialog->OnTimer(kStatisticsTimer);
  dialog->OnStopClicked();
  unsetenv("TRACKORA_CALL_FILE");
  const std::string file = LogFile();
  for (const char* line : {"Video 5:   1:02:03    454 Kbps", "Video 5:   1:02:03    434 Kbps"})
    EXPECT_NE(file.find(line), std::string::npos) << line << "\n" << file;
  const std::string report = lvtest::ReadWholeFile(calls);
  EXPECT_NE(report.find("\tSTREAM_5_AVG_ENC_VIDEO_BITRATE\t434 Kbps\n"), std::string::npos) << report;
  EXPECT_NE(report.find("\tPRIMARY_SERVER_BANDWIDTH\t500 Kbps\n"), std::string::npos) << report;
  EXPECT_EQ(report.find("STREAM_6_"), std::string::npos);
}

TEST_F(VendaroDlgStatisticsTest, AStopBeforeAnyPollWritesNoEncodingBlockAndTheNextStartClearsThePage) {
  StartSession(false);
  dialog->OnStopClicked();
  EXPECT_EQ(LogFile().find("Encoding Statistics"), std::string::npos);
  StartSession(false);
  dialog->OnTimer(kStatisticsTimer);
  dialog->OnStopClicked();
  EXPECT_EQ(PageText(EncodingPage(), 1187), "1:02:03") << "kept after the stop";
  StartSession(false);
  EXPECT_EQ(PageText(EncodingPage(), 1187), "");
  StatisticsTexts texts;
  EXPECT_EQ(EncodingPage()->GetEncodingStatistics(texts), u"");
  // The engine's stop result comes back.
  engine.FailCall("Stop", E_FAIL);
  EXPECT_EQ(dialog->FinishSessionStatistics(), E_FAIL);
}

TEST_F(VendaroDlgStatisticsTest, ThePollRunsFromTheStartAndEndsWithTheStop) {
  Run(1500);
  EXPECT_EQ(engine.StatisticsReads(), 0) << "no poll before a session";
  StartSession(true);
  QElapsedTimer waited;
  waited.start();
  while (engine.StatisticsReads() < 2 && waited.elapsed() < 20000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_GE(engine.StatisticsReads(), 2);
  dialog->OnStopClicked();
  const int reads = engine.StatisticsReads();
  Run(1500);
  EXPECT_EQ(engine.StatisticsReads(), reads);
}

}  // namespace
