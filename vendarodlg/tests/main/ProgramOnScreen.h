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
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace lumivextest {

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

// The whole screen into the pictures folder as name.png; the picture.
inline QImage Shoot(const std::string& name) {
  const std::filesystem::path folder = LV_SHOTS_FOLDER;
  std::filesystem::create_directories(folder);
  const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
  screen.save(QString::fromStdString((folder / (name + ".png")).string()));
  return screen;
}

// Starts the program; its process id.
inline pid_t StartLumivex() {
  const pid_t program = fork();
  if (program == 0) {
    execl(LV_LUMIVEX, LV_LUMIVEX, static_cast<char*>(nullptr));
    _exit(127);
  }
  return program;
}

// The main window's id once it shows (waited for generously), empty when it never does.
inline std::string MainWindow() {
  using namespace std::chrono_literals;
  std::string window;
  for (int i = 0; i < 300 && window.empty(); ++i) {
    window = Output("xdotool search --name '^Quenmark Lumivex 3.1$' 2>/dev/null | head -n 1");
    if (window.empty()) std::this_thread::sleep_for(100ms);
  }
  return window;
}

// The program's exit status once it ended (waited for up to 15 s), -1 while it still runs.
inline int WaitForExit(pid_t program) {
  using namespace std::chrono_literals;
  int status = -1;
  for (int i = 0; i < 150; ++i) {
    if (waitpid(program, &status, WNOHANG) == program) return status;
    std::this_thread::sleep_for(100ms);
  }
  return -1;
}

}  // namespace lumivextest
