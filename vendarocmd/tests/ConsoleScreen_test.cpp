// What the console shows while it encodes, with the scripted engine: the status block in a
// terminal of 80 and of 60 columns (tmux), its redrawing, and redirected output.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "media/framework/testsupport/TestFolder.h"
#include "platform/win32/WideString.h"
#include "vendarocmd/VendaroCmd.h"

namespace fs = std::filesystem;

namespace {

const std::regex kStamp(R"([A-Z][a-z]{2} [A-Z][a-z]{2} \d{2} \d{4} \d{2}:\d{2}:\d{2} : )");

std::string Shell(const std::string& command) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  char buffer[4096];
  for (std::size_t n; pipe != nullptr && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  if (pipe != nullptr) pclose(pipe);
  return text;
}

std::string Quoted(const fs::path& path) {
  std::string quoted = "'";
  quoted += path.string();
  quoted += '\'';
  return quoted;
}

// Waits (generously) for the condition; false when it never held.
template <class Condition>
bool WaitFor(Condition condition) {
  for (int i = 0; i < 1200; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// A session of two streams publishing to two servers and recording, in folders of its own; the
// scripted engine follows script().
class ScreenTest : public testing::Test {
 protected:
  ScreenTest() {
    for (const fs::path& f : {Home(), Config(), Work(), Videos()}) fs::create_directories(f);
    WriteProfile();
    Script("server\trtmp://127.0.0.2/live\t2\n"
           "stream\trtmp://127.0.0.1/live\tlive1\t0\n"
           "file\t" + (Videos() / "rec1.flv").string() + "\t1\n"
           "publishing\trtmp://127.0.0.1/live\tlive1\t62500\t0.25\t3\n"
           "publishing\trtmp://127.0.0.1/live\tlive2\t31250\t1.5\t4\n");
  }
  ~ScreenTest() override {
    if (m_tmux) Shell("tmux -L " + Socket() + " kill-server 2>/dev/null");
  }

  fs::path Home() const { return m_folder.Path() / "home"; }
  fs::path Videos() const { return Home() / "Videos"; }
  fs::path Config() const { return m_folder.Path() / "config"; }
  fs::path Work() const { return m_folder.Path() / "work"; }
  fs::path Profile() const { return Work() / "session.xml"; }
  // A bare log-file name goes to the videos folder.
  fs::path Log() const { return Videos() / "session.log"; }
  std::string Socket() const { return "lv" + m_folder.Path().filename().string(); }

  void WriteProfile() {
    CVendaroCmd command(u"prog");
    ConsoleSettings& s = command.Settings();
    s = ConsoleSettings{};
    s.videoEnabled = true;
    s.videoDevice = u"Test Pattern";
    s.width = 320;
    s.height = 240;
    s.frameRate = 15;
    s.videoFormat = 1;
    s.outputStreams = {{200, 320, 240}, {100, 160, 120}};
    s.cropEnabled = true;
    s.cropLeft = s.cropRight = 8;
    s.audioEnabled = true;
    s.audioDevice = u"Test Tone";
    s.audioFormat = 1;
    s.audioBitrate = 48;
    s.sampleRate = 22050;
    s.channels = 1;
    s.inputVolume = 75;
    s.publishingEnabled = true;
    s.primaryUrl = u"rtmp://127.0.0.1/live";
    s.backupUrl = u"rtmp://127.0.0.2/live";
    s.streamName = u"live%i";
    s.fileEnabled = true;
    s.outputPath = u"rec%i.flv";
    s.logLevel = 100;
    command.SettingsToProfile();
    command.Profile().SetPath(Utf8ToUtf16(Profile().string()));
    ASSERT_EQ(command.Profile().SaveToFile(), S_OK);
  }
  void Script(const std::string& lines) { std::ofstream(m_folder.Path() / "script", std::ios::app) << lines; }
  int StatisticsReads() const {
    std::ifstream in(m_folder.Path() / "reads");
    int count = -1;
    in >> count;
    return count;
  }
  // Waits until the block has been refreshed n more times.
  void WaitForRefreshes(int n) {
    const int now = StatisticsReads();
    ASSERT_TRUE(WaitFor([&] { return StatisticsReads() >= now + n; }));
  }
  std::string Environment() const {
    return "cd " + Quoted(Work()) + " && HOME=" + Quoted(Home()) + " XDG_CONFIG_HOME=" + Quoted(Config()) +
           " LV_COMMON_APPDATA=" + Quoted(m_folder.Path() / "common") + " LV_FAKE_ENGINE_SCRIPT=" +
           Quoted(m_folder.Path() / "script") + " LV_FAKE_ENGINE_READS=" + Quoted(m_folder.Path() / "reads") + " " +
           FAKE_ENGINE_CONSOLE " /p session.xml /l session.log";
  }

  // The console in a terminal of that width; its raw output goes to raw().
  void StartInTerminal(int width) {
    m_tmux = true;
    const fs::path go = m_folder.Path() / "go";
    const std::string inner = "while [ ! -f " + Quoted(go) + " ]; do sleep 0.05; done; " + Environment() +
                              "; echo EXITED $?; sleep 600";
    Shell("tmux -L " + Socket() + " -f /dev/null new-session -d -x " + std::to_string(width) + " -y 70 \"" + inner +
          "\"");
    Shell("tmux -L " + Socket() + " pipe-pane -o 'cat >> " + Raw().string() + "'");
    std::ofstream(go) << "";
  }
  fs::path Raw() const { return m_folder.Path() / "raw"; }
  std::vector<std::string> Screen() const {
    std::stringstream in(Shell("tmux -L " + Socket() + " capture-pane -p"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      line.erase(line.find_last_not_of(' ') + 1);
      lines.push_back(line);
    }
    return lines;
  }
  // The block's lines on screen, from its title to its state line (two lines below the closing
  // rule); empty while there is none.
  std::vector<std::string> Block() const {
    const std::vector<std::string> screen = Screen();
    for (std::size_t i = 0; i < screen.size(); ++i) {
      if (screen[i].find("Encoding Statistics") == std::string::npos) continue;
      for (std::size_t j = i + 1; j + 2 < screen.size(); ++j)
        if (screen[j].starts_with("=====") && !screen[j + 2].empty()) return {screen.begin() + i, screen.begin() + j + 3};
    }
    return {};
  }
  std::string Golden(const std::string& name) const { return lvtest::ReadWholeFile(fs::path(GOLDEN_DIR) / name); }
  static std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
  }
  static int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  lvtest::TestFolder m_folder;
  bool m_tmux = false;
};

TEST_F(ScreenTest, TheBlockAtEightyColumns) {
  StartInTerminal(80);
  ASSERT_TRUE(WaitFor([&] { return !Block().empty(); })) << Joined(Screen());
  EXPECT_EQ(Joined(Block()), Golden("status80.txt"));
}

TEST_F(ScreenTest, AtSixtyColumnsEveryRowIsCut) {
  StartInTerminal(60);
  ASSERT_TRUE(WaitFor([&] { return !Block().empty(); })) << Joined(Screen());
  const std::vector<std::string> block = Block();
  EXPECT_EQ(Joined(block), Golden("status60.txt"));
  for (const std::string& line : block) EXPECT_LE(line.size(), 59u) << line;
  // A cut row is its first 59 characters and the line break (the terminal adds a carriage return).
  ASSERT_GT(block.size(), 5u);
  EXPECT_EQ(block[5].size(), 59u) << block[5];
  EXPECT_NE(lvtest::ReadWholeFile(Raw()).find(block[5] + "\r\r\n"), std::string::npos);
}

TEST_F(ScreenTest, TheBlockIsRedrawnOnlyWhenItChangesAndBelowALogLine) {
  StartInTerminal(80);
  ASSERT_TRUE(WaitFor([&] { return !Block().empty(); }));
  WaitForRefreshes(3);
  const std::string title = "Encoding Statistics";
  // The same figures every second: drawn once.
  EXPECT_EQ(Count(lvtest::ReadWholeFile(Raw()), title), 1);
  Script("statistics\t1\n");
  ASSERT_TRUE(WaitFor([&] { return Joined(Block()).find("Video 1:   1:02:14") != std::string::npos; }))
      << Joined(Screen());
  WaitForRefreshes(3);
  EXPECT_EQ(Count(lvtest::ReadWholeFile(Raw()), title), 2);
  // A log line erases the block; the next refresh draws it again below the line.
  Script("event\tLog\tDisplayLog\tA line from the engine\n");
  ASSERT_TRUE(WaitFor([&] {
    const std::vector<std::string> screen = Screen();
    const std::string text = Joined(screen);
    const std::size_t line = text.find("A line from the engine\n\n\n");
    return line != std::string::npos && text.find(title) > line && Count(text, title) == 1;
  })) << Joined(Screen());
  WaitForRefreshes(2);
  EXPECT_EQ(Count(lvtest::ReadWholeFile(Raw()), title), 3);
  EXPECT_EQ(Count(Joined(Screen()), title), 1);
}

TEST_F(ScreenTest, RedirectedOutputHasNoBlockAndTheLastOneIsLoggedAtTheStop) {
  const fs::path out = m_folder.Path() / "out.txt";
  std::thread stop([&] {
    WaitFor([&] { return StatisticsReads() >= 2; });
    Script("event\tDShowEvent\tGraph.Stopped.NoOutput\n");
  });
  const int status = std::system((Environment() + " > " + Quoted(out) + " 2>&1").c_str());
  stop.join();
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string output = std::regex_replace(lvtest::ReadWholeFile(out), kStamp, "");
  EXPECT_EQ(output.find('\x1b'), std::string::npos);
  // Only the block logged at the stop, time-stamped in the file as on the console.
  EXPECT_EQ(Count(output, "Encoding Statistics"), 1) << output;
  const std::string summary = Golden("summary.txt");
  ASSERT_FALSE(summary.empty());
  EXPECT_NE(output.find(summary), std::string::npos) << output;
  const std::string logged = lvtest::ReadWholeFile(Log());
  EXPECT_EQ(Count(logged, "Encoding Statistics"), 1);
  // Without a terminal the block is cut as for 80 columns.
  EXPECT_NE(logged.find("\r\nEncoding to file and Streaming to Primary and Attempting to reconnect to Backup\r\n\r\n"),
            std::string::npos);
  EXPECT_TRUE(fs::exists(Config() / "Quenmark" / "Lumivex 3.1" / "startup.xml"));
}

}  // namespace
