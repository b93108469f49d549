// Console and log-file output: one whole line per call on each.
#include <ctime>

#include "engine/LogStamp.h"
#include "vendarocmd/ConsoleFunctions.h"
#include "vendarocmd/VendaroCmd.h"

namespace {

std::u16string Stamped(const std::u16string& text, bool raw) { return raw ? text : StampLogLine(std::time(nullptr), text); }

struct ErrorReport {
  int code;
  const char16_t* title;
  const char16_t* message;
};

constexpr ErrorReport kErrorReports[] = {
    {3, u"Unable to start encoding",
     u"Please provide OBQ Url/stream name to publish or provide output file name to encode in XML profile."},
    {7, u"Invalid output file name.",
     u"Filename cannot be empty or invalid, absolute file path cannot exceed 255 characters, and the directory you are "
     u"trying to store the file into must exist."},
    {8, u"Invalid output file name.",
     u"Filename cannot be empty or invalid, absolute file path cannot exceed 255 characters(including "
     u"date_timestamp), and the directory you are trying to store the file into must exist."},
    {9, u"Problem capturing audio/video data",
     u"Encoding process is stopped due to audio/video capture device removal. Please attach the capture device and "
     u"start encoding again."},
    {10, u"Problem capturing audio/video data",
     u"Encoding process is stopped due to an error encountered in the encoding process. Restarting the encoding "
     u"session."},
};

}  // namespace

void CVendaroCmd::Log(const std::u16string& text, bool raw) {
  // One stamp for both, so the console and the file show the same line.
  const std::u16string line = Stamped(text, raw);
  WriteToLogFile(line, true);
  PrintToConsole(line, true);
}

void CVendaroCmd::PrintToConsole(const std::u16string& text, bool raw) {
  // Four threads write here; the erase and the line must not come between another's.
  std::lock_guard<std::mutex> hold(m_consoleLock);
  if (m_statusShown) {
    ClearConsoleLines(m_statusLines);
    m_statusShown = false;
  }
  WriteToConsole(Stamped(text, raw) + u"\n");
}

void CVendaroCmd::WriteToLogFile(const std::u16string& text, bool raw) {
  // A file opened for a profile that cannot be used gets its reasons whatever the log level.
  if (m_settings.logLevel == 0 && !m_profileUnusable) return;
  m_logFile.WriteLine(Stamped(text, raw) + u"\r\n");
}

int CVendaroCmd::PrintError(const std::u16string& title, const std::u16string& message) {
  Log(u"Error: " + title + u" : " + message);
  return 0;
}

void CVendaroCmd::ReportError(int code) {
  for (const ErrorReport& report : kErrorReports)
    if (report.code == code) PrintError(report.title, report.message);
}
