// The two statistics pages of the Encoding Log over a stand-in main dialog: the texts on screen,
// the Encoding Statistics and Publishing Statistics blocks against golden texts, and the texts of
// the usage report.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "media/framework/testsupport/TestFolder.h"
#include "platform/ui/Window.h"
#include "platform/vendor/Trackora.h"
#include "platform/win32/WideString.h"
#include "vendarodlg/DialogStatusEncoding.h"
#include "vendarodlg/DialogStatusServer.h"
#include "vendarodlg/UsageReporter.h"

namespace {

// Feeds hand-made statistics to the two log pages and compares the control texts and the text
// blocks with golden strings. Owner tells the pages, through plain fields, whether audio and video
// are on and which server addresses to look up. UpdateStatistics fills the controls and what the
// block getters later return, so it has to come before them. The getters also hand out the single
// texts, and one test carries those on through the usage reporter into its call file.
struct Owner : StatusPanelOwner {
  bool video = true;
  bool audio = true;
  std::u16string primary = u"rtmp://primary.example.net/live";
  std::u16string backup = u"rtmp://backup.example.net/live";
  bool IsVideoChecked() override { return video; }
  bool IsAudioChecked() override { return audio; }
  std::u16string PrimaryServerUrl() override { return primary; }
  std::u16string BackupServerUrl() override { return backup; }
};

// Converts to UTF-8 so that the texts compare with plain literals and print readably on failure.
std::string Text(const QWidget* page, int id) { return Utf16ToUtf8(GetWindowText(GetDlgItem(page, id))); }

// Two streams with audio: stream 2 at half the frame rate.
EncodingStatistics TwoStreams() {
  // A record holds video time in milliseconds, bit rate, input fps and drops, output fps and
  // drops, then audio time and bit rate. 3723000 ms is 3723 s, shown as 1:02:03, while the audio's
  // 3722500 ms is cut to 1:02:02.
  EncodingStatistics s;
  s.streamCount = 2;
  s.current[0] = {3723000, 450, 29.97, 3, 29.5, 7, 3722500, 64};
  s.current[1] = {3723000, 150, 29.97, 3, 15.0, 12, 3722500, 64};
  s.average[0] = {3723000, 430, 29.9, 5, 29.4, 9, 3722000, 63};
  s.average[1] = {3723000, 148, 29.9, 5, 14.96, 20, 3722000, 63};
  return s;
}

// Drops stand before fps in the block, the other way round from the record: 29.5 and 7 for stream
// 1 become "7" and "29.50". Lines end in CR LF, and the blanks at line ends belong to the
// comparison.
const char kTwoStreamsBlock[] =
    "\r\n"
    "\r\n"
    "================== Encoding Statistics ====================\r\n"
    "                        Current                         \r\n"
    "                                       Input              Output\r\n"
    "             Time    Bit Rate     Drops      fps     Drops      fps \r\n"
    "Audio  :   1:02:02      64 Kbps           \r\n"
    "Video 1:   1:02:03    450 Kbps         3    29.97         7    29.50\r\n"
    "Video 2:   1:02:03    150 Kbps         3    29.97        12    15.00\r\n"
    "\r\n"
    "                        Average                          \r\n"
    "                                       Input              Output\r\n"
    "             Time    Bit Rate     Drops      fps     Drops      fps \r\n"
    "Audio  :   1:02:02      63 Kbps           \r\n"
    "Video 1:   1:02:03    430 Kbps         5    29.90         9    29.40\r\n"
    "Video 2:   1:02:03    148 Kbps         5    29.90        20    14.96\r\n"
    "===========================================================\r\n"
    "\r\n";

// With audio off the audio line keeps its label and only its columns are blank. Times are cut to
// whole seconds here too: 10400 ms gives 0:00:10 and 9900 ms gives 0:00:09.
const char kAudioOffBlock[] =
    "\r\n"
    "\r\n"
    "================== Encoding Statistics ====================\r\n"
    "                        Current                         \r\n"
    "                                       Input              Output\r\n"
    "             Time    Bit Rate     Drops      fps     Drops      fps \r\n"
    "Audio  :                                  \r\n"
    "Video 1:   0:00:10    300 Kbps         0    25.00         1    24.00\r\n"
    "\r\n"
    "                        Average                          \r\n"
    "                                       Input              Output\r\n"
    "             Time    Bit Rate     Drops      fps     Drops      fps \r\n"
    "Audio  :                                  \r\n"
    "Video 1:   0:00:09    290 Kbps         0    24.50         2    23.75\r\n"
    "===========================================================\r\n"
    "\r\n";

// Opens with one empty line where the encoding block has two. A backup without figures still gets
// its line, filled with zeros.
const char kPublishingBlock[] =
    "\r\n"
    "================= Publishing Statistics ===================\r\n"
    "         Bandwidth     Buffer   Frame Drops\r\n"
    "Primary: 2000 Kbps   2.25 Sec          4\r\n"
    "Backup :    0 Kbps   0.00 Sec          0\r\n"
    "===========================================================\r\n"
    "\r\n";

TEST(StatusPanelsTest, DurationsAsHoursMinutesSeconds) {
  // Milliseconds are dropped, not rounded, so 59999 stays at 59 seconds. Negative times count as
  // zero, and hours grow past two digits: 360000000 ms is 360000 s, or 100 hours.
  const struct {
    int32_t ms;
    const char* shown;
  } cases[] = {{3723000, "1:02:03"}, {0, "0:00:00"}, {59999, "0:00:59"}, {-1500, "0:00:00"}, {360000000, "100:00:00"}};
  for (const auto& c : cases) EXPECT_EQ(Utf16ToUtf8(DialogStatusEncoding::FormatDuration(c.ms)), c.shown) << c.ms;
}

TEST(StatusPanelsTest, TheEncodingPageShowsItsTextsAndKeepsTheBlock) {
  DialogStatusEncoding page(nullptr);
  page.OnInitDialog();
  Owner owner;
  const EncodingStatistics statistics = TwoStreams();
  page.UpdateStatistics(&owner, &statistics);
  // Current stream 1: Duration, Bit Rate, input fps and Drops, output Drops and fps.
  EXPECT_EQ(Text(&page, 1187), "1:02:03");
  EXPECT_EQ(Text(&page, 1190), "450 Kbps");
  EXPECT_EQ(Text(&page, 1218), "29.97");
  EXPECT_EQ(Text(&page, 1217), "3");
  EXPECT_EQ(Text(&page, 1193), "7");
  EXPECT_EQ(Text(&page, 1196), "29.50");
  // The current audio time comes from 3722500 ms, hence one second less than the video's.
  EXPECT_EQ(Text(&page, 1188), "1:02:02");
  EXPECT_EQ(Text(&page, 1191), "64 Kbps");
  // Average stream 2 and the average audio.
  EXPECT_EQ(Text(&page, 1205), "148 Kbps");
  EXPECT_EQ(Text(&page, 1316), "14.96");
  EXPECT_EQ(Text(&page, 1208), "20");
  EXPECT_EQ(Text(&page, 1204), "63 Kbps");
  // Row 3 has no stream.
  EXPECT_EQ(Text(&page, 1212), "");
  StatisticsTexts texts;
  // One call returns the finished block and fills the separate texts, which the usage report takes
  // later.
  EXPECT_EQ(Utf16ToUtf8(page.GetEncodingStatistics(texts)), kTwoStreamsBlock);
  EXPECT_EQ(texts.streamCount, 2);
  // The separate texts carry the averages, not the current figures, and keep the record's order
  // with fps before drops. The list must have as many entries as kStreamTexts, because the loop
  // indexes it up to that count.
  const std::vector<std::string> second = {"1:02:03", "148 Kbps", "29.90", "5", "14.96", "20"};
  for (int i = 0; i < StatisticsTexts::kStreamTexts; ++i) EXPECT_EQ(Utf16ToUtf8(texts.streams[1][i]), second[i]) << i;
  EXPECT_EQ(Utf16ToUtf8(texts.audioTime), "1:02:02");
  EXPECT_EQ(Utf16ToUtf8(texts.audioBitrate), "63 Kbps");
}

TEST(StatusPanelsTest, WithAudioOffTheAudioColumnsStayEmptyAndTheLineStays) {
  DialogStatusEncoding page(nullptr);
  Owner owner;
  owner.audio = false;
  EncodingStatistics statistics;
  statistics.streamCount = 1;
  // The record does carry audio figures, 10300 ms and 64 Kbps, so the empty columns below come
  // from the owner's answer and not from missing data.
  statistics.current[0] = {10400, 300, 25.0, 0, 24.0, 1, 10300, 64};
  statistics.average[0] = {9900, 290, 24.5, 0, 23.75, 2, 9800, 64};
  page.UpdateStatistics(&owner, &statistics);
  for (int id : {1188, 1191, 1219, 1201, 1204, 1222}) EXPECT_EQ(Text(&page, id), "") << id;
  StatisticsTexts texts;
  EXPECT_EQ(Utf16ToUtf8(page.GetEncodingStatistics(texts)), kAudioOffBlock);
  EXPECT_TRUE(texts.audioTime.empty());
}

TEST(StatusPanelsTest, WithVideoOffTheStreamTextsStayEmptyAndNegativeTimesCountAsZero) {
  DialogStatusEncoding page(nullptr);
  Owner owner;
  owner.video = false;
  EncodingStatistics statistics;
  statistics.streamCount = 1;
  // Video figures are present but must not be shown, since the owner says video is off. The audio
  // time of -40 ms must come out as 0:00:00 instead of a negative time.
  statistics.current[0] = {5000, 300, 25.0, 0, 24.0, 1, -40, 96};
  page.UpdateStatistics(&owner, &statistics);
  for (int id : {1187, 1190, 1218, 1217, 1193, 1196}) EXPECT_EQ(Text(&page, id), "") << id;
  EXPECT_EQ(Text(&page, 1188), "0:00:00");
  EXPECT_EQ(Text(&page, 1191), "96 Kbps");
}

TEST(StatusPanelsTest, FiveStreamsFillTheBlockAndTheReportWithThreeRowsOnScreen) {
  lvtest::TestFolder folder;
  // Both variables are set before the opt-in state and the reporter are used, so that the state
  // and the recorded calls land in the temporary folder.
  setenv("XDG_CONFIG_HOME", (folder.Path() / "config").c_str(), 1);
  const std::string calls = (folder.Path() / "calls.txt").string();
  setenv("TRACKORA_CALL_FILE", calls.c_str(), 1);

  DialogStatusEncoding page(nullptr);
  Owner owner;
  EncodingStatistics statistics;
  statistics.streamCount = 5;
  for (int i = 0; i < 5; ++i) {
    // Each stream gets its own time and bit rate so that its line can be recognised: stream 5 has
    // 5000 ms and 500 Kbps. Current and average are equal on purpose, which makes the same line
    // start appear in both parts of the block.
    statistics.current[i] = {1000 * (i + 1), 100 * (i + 1), 30, 0, 30, 0, 6000, 64};
    statistics.average[i] = {1000 * (i + 1), 100 * (i + 1), 30, 0, 30, 0, 6000, 64};
  }
  page.UpdateStatistics(&owner, &statistics);
  EXPECT_EQ(Text(&page, 1212), "0:00:03");  // the third row, the last on screen
  StatisticsTexts texts;
  const std::string block = Utf16ToUtf8(page.GetEncodingStatistics(texts));
  for (const char* line : {"Video 4:   0:00:04    400 Kbps", "Video 5:   0:00:05    500 Kbps"}) {
    // The first hit is in the current part; searching again from one character further on must
    // find the average part's line.
    const std::size_t first = block.find(line);
    ASSERT_NE(first, std::string::npos) << line << "\n" << block;
    EXPECT_NE(block.find(line, first + 1), std::string::npos) << "the average part too: " << line;
  }
  EXPECT_EQ(block.find("Video 6:"), std::string::npos);
  ASSERT_EQ(texts.streamCount, 5);
  // Streams count from zero here, so index 4 is "Video 5". Unlike the page, the texts are not
  // limited to three rows.
  EXPECT_EQ(Utf16ToUtf8(texts.streams[4][StatisticsTexts::kBitrate]), "500 Kbps");

  UTSetOptIn(1);
  UsageReporter reporter;
  reporter.StartSession();
  reporter.ReportEncodingStatistics(texts);
  // The session is closed before the call file is read back.
  reporter.CloseSession();
  std::stringstream written;
  written << std::ifstream(calls).rdbuf();
  // The tab in front and the line break behind pin down the whole name and value, so a longer
  // value would not match.
  EXPECT_NE(written.str().find("\tSTREAM_5_AVG_ENC_VIDEO_TIME\t0:00:05\n"), std::string::npos) << written.str();
  EXPECT_NE(written.str().find("\tSTREAM_5_AVG_ENC_VIDEO_BITRATE\t500 Kbps\n"), std::string::npos);
  EXPECT_EQ(written.str().find("STREAM_6_"), std::string::npos);
  // The variables belong to the whole process and would otherwise reach the tests that run after
  // this one.
  unsetenv("TRACKORA_CALL_FILE");
  unsetenv("XDG_CONFIG_HOME");
}

TEST(StatusPanelsTest, ResetClearsTheTextsAndTheBlockAndWithoutARecordNothingChanges) {
  DialogStatusEncoding page(nullptr);
  Owner owner;
  StatisticsTexts texts;
  // Before any update the block is empty, yet the stream count is already 1.
  EXPECT_EQ(page.GetEncodingStatistics(texts), u"") << "before the first update";
  EXPECT_EQ(texts.streamCount, 1);
  const EncodingStatistics statistics = TwoStreams();
  page.UpdateStatistics(&owner, &statistics);
  // An update without a record, or without an owner, is ignored: the earlier texts and block stay
  // as they were.
  page.UpdateStatistics(&owner, nullptr);
  page.UpdateStatistics(nullptr, &statistics);
  EXPECT_EQ(Text(&page, 1190), "450 Kbps");
  EXPECT_EQ(Utf16ToUtf8(page.GetEncodingStatistics(texts)), kTwoStreamsBlock);
  page.Reset();
  EXPECT_EQ(Text(&page, 1190), "");
  EXPECT_EQ(Text(&page, 1188), "");
  // Reset goes back to the starting count of 1, not to 0, and the block is empty again as before
  // the first update.
  EXPECT_EQ(page.StreamCount(), 1);
  EXPECT_EQ(page.GetEncodingStatistics(texts), u"");
}

TEST(StatusPanelsTest, TheServerPageTakesTheLastStreamsBandwidthAndTheLargestBuffer) {
  DialogStatusServer page(nullptr);
  page.OnInitDialog();
  Owner owner;
  publish::StatisticsTable servers;
  auto& primary = servers["rtmp://primary.example.net/live"];
  // The state 1 marks the server as connected; without it the streams' figures do not count.
  primary.serverState = 1;
  // In map order: "a" then "b" then "c"; "c" does not publish and does not count.
  primary.streams["a"] = {0, 1.5, 0, 0, 125000, 9};
  // This stream supplies the figures: 250000 bytes x 8 / 1000 = 2000 Kbps. It is not a sum with
  // "a", which would give 3000. The buffer is the larger of 1.5 and 2.25, and the drops are 4,
  // neither the larger 9 nor the total of 13.
  primary.streams["b"] = {0, 2.25, 0, 0, 250000, 4};
  // Its first figure is 1 where the two streams that count have 0. Were it counted, the bandwidth
  // would read 4000 Kbps and the buffer 7.50.
  primary.streams["c"] = {1, 7.5, 0, 0, 500000, 30};
  // A server that is not connected gives zero figures; the backup is not in the map at all.
  servers["rtmp://other.example.net/live"].streams["a"] = {0, 3, 0, 0, 8000, 1};
  page.UpdateStatistics(&owner, servers);
  EXPECT_EQ(Text(&page, 1216), "2000 Kbps");
  // The blank after "Sec" is part of the control's text.
  EXPECT_EQ(Text(&page, 1217), "2.25 Sec ");
  EXPECT_EQ(Text(&page, 1221), "4");
  // The backup address is not in the table, which gives zeros and not empty texts.
  EXPECT_EQ(Text(&page, 1218), "0 Kbps");
  EXPECT_EQ(Text(&page, 1219), "0.00 Sec ");
  EXPECT_EQ(Text(&page, 1222), "0");
  DialogStatusServer::Texts texts;
  EXPECT_EQ(Utf16ToUtf8(page.GetPublishingStatistics(texts)), kPublishingBlock);
  // The order is bandwidth, buffer and drops for the primary server, then the same three for the
  // backup.
  const std::vector<std::string> expected = {"2000 Kbps", "2.25 Sec ", "4", "0 Kbps", "0.00 Sec ", "0"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Utf16ToUtf8(texts[i]), expected[i]) << i;

  // Now the backup address is in the table, but its server has no connected state. Counted, its
  // 8000 bytes would show as 64 Kbps.
  owner.backup = u"rtmp://other.example.net/live";
  page.UpdateStatistics(nullptr, servers);
  EXPECT_EQ(Text(&page, 1216), "2000 Kbps") << "nothing happens without a main dialog";
  page.UpdateStatistics(&owner, servers);
  EXPECT_EQ(Text(&page, 1218), "0 Kbps") << "a server that is not connected";
}

}  // namespace
