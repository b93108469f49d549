#pragma once
// The real Lumivex program on an X screen for the tests that drive it with xdotool: started as a
// process of its own, its window found by its caption, pictures of the screen, and the texts of
// the X tools.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace lumivextest {

// Where the main window's Start and Stop buttons are at its size of 1024 x 768.
constexpr int kStartX = 432, kStopX = 578, kButtonsY = 744;

// What the command printed, without its last line ends.
inline std::string Output(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
    pclose(pipe);
  }
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// "Width: 1024" and the like from xwininfo's text.
inline int Field(const std::string& info, const std::string& name) {
  const size_t at = info.find(name);
  return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + name.size());
}

// The whole screen as it shows now.
inline QImage Screen() {
  return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

// The whole screen into the pictures folder as name.png; the picture.
inline QImage Shoot(const std::string& name) {
  const std::filesystem::path folder = LV_SHOTS_FOLDER;
  std::filesystem::create_directories(folder);
  const QImage screen = Screen();
  screen.save(QString::fromStdString((folder / (name + ".png")).string()));
  return screen;
}

// The program as a process of the test's on the X screen. A window with the main caption shows
// and goes again early in the start, so the main window is looked for once the program's start-up
// timer has run (its first usage-tracking calls, which the program writes to a file of its own),
// and only among this process's windows; every wait ends as soon as the program has ended.
class LumivexOnScreen {
 public:
  // Starts the program with the arguments, its error output into the file when one is given, and
  // waits until its start-up has passed and its main window is viewable.
  explicit LumivexOnScreen(const std::vector<std::string>& arguments = {}, const std::filesystem::path& errors = {})
      : m_errors(errors),
        m_calls(std::filesystem::temp_directory_path() /
                ("lumivex-calls-" + std::to_string(getpid()) + "-" + std::to_string(++Started()) + ".txt")) {
    std::vector<std::string> argv = {LV_LUMIVEX};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::filesystem::remove(m_calls);
    m_pid = fork();
    if (m_pid == 0) {
      if (!errors.empty()) freopen(errors.c_str(), "w", stderr);
      setenv("TRACKORA_CALL_FILE", m_calls.c_str(), 1);
      std::vector<char*> raw;
      for (std::string& a : argv) raw.push_back(a.data());
      raw.push_back(nullptr);
      execv(raw[0], raw.data());
      _exit(127);
    }
    WaitFor([this] {
      if (Output("cat '" + m_calls.string() + "' 2>/dev/null").find("UTGetOptIn") == std::string::npos) return false;
      m_window = Output("xdotool search --onlyvisible --pid " + std::to_string(m_pid) +
                        " --name '^Quenmark Lumivex 3.1$' 2>/dev/null | head -n 1");
      return !m_window.empty();
    });
  }
  ~LumivexOnScreen() {
    if (Running()) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
    std::filesystem::remove(m_calls);
  }
  LumivexOnScreen(const LumivexOnScreen&) = delete;
  LumivexOnScreen& operator=(const LumivexOnScreen&) = delete;

  bool Found() const { return !m_window.empty(); }
  const std::string& Window() const { return m_window; }
  bool Running() {
    if (m_pid > 0 && !m_ended) m_ended = waitpid(m_pid, &m_status, WNOHANG) == m_pid;
    return m_pid > 0 && !m_ended;
  }
  // Whether the program still runs or how it ended, whether the X server answers, and its error output.
  std::string Diagnosis() {
    std::string text = Running() ? "the program runs" : "the program ended with wait status " + std::to_string(m_status);
    const char* display = std::getenv("DISPLAY");
    text.append("; the X server on ").append(display ? display : "(none)");
    text.append(std::system("xdotool getdisplaygeometry >/dev/null 2>&1") == 0 ? " answers" : " does not answer");
    if (Running())
      text.append("; its windows: ")
          .append(Output("xdotool search --onlyvisible --pid " + std::to_string(m_pid) +
                         " --name '.*' getwindowname %@ 2>/dev/null"));
    if (!m_errors.empty()) text.append("\n").append(Output("cat '" + m_errors.string() + "'"));
    return text;
  }
  // Moves the main window to the screen's top left, where screen and window coordinates agree;
  // true once it lies there.
  bool MoveToTopLeft() {
    std::system(("xdotool windowmove " + m_window + " 0 0").c_str());
    return WaitFor([this] {
      const std::string info = Output("xwininfo -id " + m_window);
      return Field(info, "Absolute upper-left X: ") == 0 && Field(info, "Absolute upper-left Y: ") == 0;
    });
  }
  // Waits until a window of the program with that caption shows.
  bool WaitForWindow(const std::string& caption) {
    return WaitFor([&] {
      return !Output("xdotool search --onlyvisible --pid " + std::to_string(m_pid) + " --name '^" + caption +
                     "$' 2>/dev/null")
                  .empty();
    });
  }
  void Click(int x, int y) {
    std::system(("xdotool mousemove --window " + m_window + " " + std::to_string(x) + " " + std::to_string(y) +
                 " click 1").c_str());
  }
  void Key(const std::string& keys) { std::system(("xdotool key --window " + m_window + " " + keys).c_str()); }
  // Closes the main window as the system's close does; the program's exit code, -1 when it runs on
  // or was killed.
  int Close() {
    // The release of the keys may reach a window the press has closed already: that error is no fault.
    std::system(("xdotool key --window " + m_window + " alt+F4 2>/dev/null").c_str());
    const int exitCode = WaitForExit();
    // An xdotool that stopped at that error leaves the keys down on the screen for the next program.
    std::system("xdotool keyup alt F4 2>/dev/null");
    return exitCode;
  }
  // The exit code once the program has ended by itself, -1 when it runs on or was killed.
  int WaitForExit() {
    WaitFor([] { return false; });
    return !Running() && WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
  }

  // Polls until the condition holds (true) or the program has ended (false); a bound far beyond
  // any start or stop on a busy machine only keeps a hung program from hanging the test.
  template <typename Condition>
  bool WaitFor(Condition holds) {
    using namespace std::chrono_literals;
    const auto giveUp = std::chrono::steady_clock::now() + 120s;
    while (Running() && std::chrono::steady_clock::now() < giveUp) {
      if (holds()) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

 private:
  static int& Started() {
    static int started = 0;
    return started;
  }

  std::filesystem::path m_errors;
  std::filesystem::path m_calls;
  pid_t m_pid = -1;
  bool m_ended = false;
  int m_status = 0;
  std::string m_window;
};

}  // namespace lumivextest
