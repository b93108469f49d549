// The real Lumivex program with the real engine and the built-in test devices on an X screen,
// publishing a VP6 and MP3 session of two rows to nginx as the primary server and QRZCore as the
// backup, started and stopped with xdotool: ffprobe plays a stream from each server, the
// statistics pages change while the session runs, and after the stop the session log file holds
// both blocks with the figures the pages showed last.
#include <gtest/gtest.h>

#include <QImage>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include "media/framework/ProgramFolders.h"
#include "media/framework/testsupport/TestFolder.h"
#include "platform/vendor/Trackora.h"
#include "platform/win32/WideString.h"
#include "profile/EncodingProfile.h"
#include "publish/testsupport/RtmpServerPeer.h"
#include "vendarodlg/tests/main/ProgramOnScreen.h"
#include "vendarodlg/tests/main/StartupProfile.h"

namespace {

using namespace std::chrono_literals;
using namespace lumivextest;
using publishtest::RtmpServerPeer;

// Where the window's controls are at its size of 1024 x 768.
constexpr int kEncodingLogTabX = 325, kMainTabsY = 356;
constexpr int kPublishingTabX = 648, kStatisticsTabsY = 416;
// The encoding page on the screen (the window lies at the screen's top left).
const QRect kEncodingPage(620, 420, 400, 260);

std::string Url(const RtmpServerPeer& server) { return ServerUrl(server.port()); }

// What ffprobe finds playing the stream, codec names one a line.
std::string Play(const RtmpServerPeer& server, const std::string& stream) {
  return Output("timeout 30 ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + Url(server) + "/" +
                stream + " 2>&1");
}

// The block's part ("Current" or "Average") from its heading to the next empty line or rule.
std::string Part(const std::string& block, const std::string& heading) {
  const size_t at = block.find(heading);
  if (at == std::string::npos) return {};
  const size_t end = block.find("\r\n\r\n", at);
  const size_t rule = block.find("=====", at);
  return block.substr(at, std::min(end, rule) - at);
}

// Duration in seconds and bit rate of a stream's line ("Video 1:   0:00:14    301 Kbps ...").
struct Figures {
  int seconds = -1;
  int kbps = -1;
};
Figures StreamFigures(const std::string& part, int stream) {
  std::smatch found;
  const std::regex line("Video " + std::to_string(stream) + ": *(\\d+):(\\d{2}):(\\d{2}) +(\\d+) Kbps");
  if (!std::regex_search(part, found, line)) return {};
  return {std::stoi(found[1]) * 3600 + std::stoi(found[2]) * 60 + std::stoi(found[3]), std::stoi(found[4])};
}

int Bandwidth(const std::string& block, const std::string& server) {
  std::smatch found;
  if (!std::regex_search(block, found, std::regex(server + ": *(\\d+) Kbps"))) return -1;
  return std::stoi(found[1]);
}

TEST(LumivexStatisticsTest, APublishingSessionShowsItsFiguresAndLogsThemAtTheStop) {
  lvtest::TestFolder folder;
  setenv("HOME", folder.Path().c_str(), 1);
  setenv("XDG_CONFIG_HOME", (folder.Path() / ".config").c_str(), 1);
  // Answered before: no opt-in question over the window.
  UTSetOptIn(1);
  RtmpServerPeer nginx(RtmpServerPeer::Kind::kNginx), qrzcore(RtmpServerPeer::Kind::kQrzCore);
  ASSERT_TRUE(nginx.start());
  ASSERT_TRUE(qrzcore.start());
  const std::filesystem::path logs = folder.Path() / "logs";
  std::filesystem::create_directories(logs);
  WriteStartupProfile(folder.Path(), Url(nginx), Url(qrzcore), logs);
  if (HasFatalFailure()) return;

  LumivexOnScreen program;
  ASSERT_TRUE(program.Found()) << program.Diagnosis();
  ASSERT_TRUE(program.MoveToTopLeft()) << program.Diagnosis();
  program.Click(kEncodingLogTabX, kMainTabsY);
  std::this_thread::sleep_for(1s);
  program.Click(kStartX, kButtonsY);

  // Both servers play the first row's stream.
  for (const RtmpServerPeer* server : {&nginx, &qrzcore}) {
    const std::string codecs = Play(*server, "show1");
    EXPECT_NE(codecs.find("vp6f"), std::string::npos) << server->name() << ": " << codecs;
    EXPECT_NE(codecs.find("mp3"), std::string::npos) << server->name() << ": " << codecs;
  }
  const QImage first = Shoot("lumivex-statistics-encoding-1").copy(kEncodingPage);
  EXPECT_TRUE(program.WaitFor([&] { return Screen().copy(kEncodingPage) != first; }))
      << "the encoding page did not change";
  Shoot("lumivex-statistics-encoding-2");

  program.Click(kPublishingTabX, kStatisticsTabsY);
  std::this_thread::sleep_for(10s);
  Shoot("lumivex-statistics-publishing");
  program.Click(kStopX, kButtonsY);

  std::string log;
  for (int i = 0; i < 100 && log.find("Publishing Statistics") == std::string::npos; ++i) {
    std::this_thread::sleep_for(100ms);
    log = ReadLog(logs);
  }
  const size_t encodingAt = log.rfind("================== Encoding Statistics");
  const size_t publishingAt = log.rfind("================= Publishing Statistics");
  ASSERT_NE(encodingAt, std::string::npos) << log;
  ASSERT_NE(publishingAt, std::string::npos) << log;
  EXPECT_LT(encodingAt, publishingAt);
  const std::string encoding = log.substr(encodingAt, publishingAt - encodingAt);
  const std::string publishing = log.substr(publishingAt);
  // The figures of the run, for its record.
  std::printf("%s%s", encoding.c_str(), publishing.c_str());
  const int targets[] = {300, 150};
  for (const char* heading : {"Current", "Average"}) {
    const std::string part = Part(encoding, heading);
    for (int stream = 1; stream <= 2; ++stream) {
      SCOPED_TRACE(std::string(heading) + " stream " + std::to_string(stream));
      const Figures figures = StreamFigures(part, stream);
      EXPECT_GE(figures.seconds, 10) << part;
      EXPECT_GT(figures.kbps, targets[stream - 1] * 2 / 3) << part;
      EXPECT_LT(figures.kbps, targets[stream - 1] * 4 / 3) << part;
    }
  }
  EXPECT_GT(Bandwidth(publishing, "Primary"), 0) << publishing;
  EXPECT_GT(Bandwidth(publishing, "Backup "), 0) << publishing;

  EXPECT_EQ(program.Close(), 0) << program.Diagnosis();
}

}  // namespace
