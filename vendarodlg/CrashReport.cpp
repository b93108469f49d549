/*
 * Catches fatal signals and std::terminate, packs what is known into a CrashException and hands it
 * to the installed filter before the process ends. CrashFilter describes the exception in a forked
 * child and, if that child fails, again in the crashed process; WriteCrashReport then appends the
 * texts to the log with plain write calls. The program data, support address, log path and UTC
 * offset are prepared in normal running by InstallCrashHandler and SetCrashReportLogFile, because
 * the handler must keep away from the allocator and locks.
 */
#include "vendarodlg/CrashReport.h"

#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

#include "media/framework/ProgramConfigFile.h"
#include "platform/win32/WideString.h"
#include "vendarodlg/CrashText.h"

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

CrashFilterFunction g_filter = nullptr;
struct sigaction g_previous[kSignalCount];
std::terminate_handler g_previousTerminate = nullptr;
// The handler and the symbol work of its child run here; libdw needs far more than a minimal
// signal stack. A guard page below catches an overflow.
constexpr std::size_t kAlternateStackSize = 1024 * 1024;

char g_logPath[4096];
char g_supportAddress[256] = "support@quenmark.com";
long g_utcOffset = 0;  // seconds east of UTC when the log was handed over

// The report's four texts, one after another.
char g_report[16384];
char g_message[512];
ucontext_t g_terminateContext;

// Builds a string, so it belongs to normal running and not to the handler; text too long for
// target is cut.
void CopyNarrow(char* target, std::size_t size, const std::u16string& text) {
  CrashText(target, static_cast<int>(size)).Add(Utf16ToUtf8(text).c_str());
}

void WriteAll(int fd, const char* text, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, text, size);
    // An interrupted write is retried and a short one continues with the rest; any other failure
    // drops the remaining text, as there is nowhere to report it.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    size -= static_cast<std::size_t>(n);
  }
}

void WriteText(int fd, const char* text) { WriteAll(fd, text, strlen(text)); }

// Year, month and day of a count of days since 1970-01-01 (the civil calendar).
void CivilDate(long days, long& year, int& month, int& day) {
  // Counts from 1 March of year 0, so that a leap day is the last day of its year. For days 0 this
  // gives 719468, era 4, day 135080 of the era, year 369 of the era and day 306 of the year; month
  // index 10 is January, and the result is 1970-01-01.
  days += 719468;
  const long era = (days >= 0 ? days : days - 146096) / 146097;
  const long dayOfEra = days - era * 146097;
  const long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const long monthIndex = (5 * dayOfYear + 2) / 153;
  day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

// "Crash at: YYYY-MM-DD HH:MM:SS\n" in local time, from the offset taken in advance (localtime
// takes a lock).
void CrashTime(char* buffer, int size) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const long local = static_cast<long>(now.tv_sec) + g_utcOffset;
  long days = local / 86400, seconds = local % 86400;
  // Before 1970 the remainder can be negative: local -1 becomes second 86399 of day -1, which is
  // 1969-12-31 23:59:59.
  if (seconds < 0) {
    seconds += 86400;
    --days;
  }
  long year = 0;
  int month = 0, day = 0;
  CivilDate(days, year, month, day);
  CrashText text(buffer, size);
  text.Add("Crash at: ").Decimal(year).Add("-").Add(month < 10 ? "0" : "").Decimal(month);
  text.Add("-").Add(day < 10 ? "0" : "").Decimal(day).Add(" ");
  const long parts[3] = {seconds / 3600, seconds / 60 % 60, seconds % 60};
  for (int i = 0; i < 3; ++i) text.Add(i > 0 ? ":" : "").Add(parts[i] < 10 ? "0" : "").Decimal(parts[i]);
  text.Add("\n");
}

// Back to the default action, and with raise the signal again.
void EndBySignal(int signal, bool raise) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  if (raise) ::raise(signal);
}

void OnSignal(int signal, siginfo_t* info, void* context) {
  CrashException exception;
  exception.signal = signal;
  exception.code = ExceptionCodeOf(signal, info != nullptr ? info->si_code : 0);
  exception.context = static_cast<const ucontext_t*>(context);
  if (exception.context != nullptr)
    exception.address = reinterpret_cast<const void*>(exception.context->uc_mcontext.gregs[REG_RIP]);
  exception.message = sigdescr_np(signal) != nullptr ? sigdescr_np(signal) : "";
  if (g_filter != nullptr) g_filter(&exception);
  // The signal, blocked while this runs, ends the process on return.
  EndBySignal(signal, true);
}

void OnTerminate() {
  CrashText message(g_message, sizeof g_message);
  // Rethrowing is the way to reach what(); an exception of another type, or terminate without one,
  // leaves the message empty.
  if (std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      message.Add(e.what());
    } catch (...) {
    }
  }
  // The registers are those of this handler, not of the throw, so the report's address lies in
  // OnTerminate.
  getcontext(&g_terminateContext);
  CrashException exception;
  exception.code = kCppExceptionCode;
  exception.context = &g_terminateContext;
  exception.address = reinterpret_cast<const void*>(g_terminateContext.uc_mcontext.gregs[REG_RIP]);
  exception.message = g_message;
  if (g_filter != nullptr) g_filter(&exception);
  // abort raises SIGABRT; with the default action back in place it ends the process instead of
  // entering OnSignal and reporting twice.
  EndBySignal(SIGABRT, false);
  std::abort();
}

// The four texts into the report buffer, each after the end of the one before.
void DescribeInto(const CrashException* exception, const char*& detailed, const char*& registers,
                  const char*& stack) {
  char* at = g_report;
  int left = sizeof g_report;
  auto next = [&](int written) {
    char* text = at;
    // The extra 1 steps over the terminator: a text of 100 characters moves at by 101 and leaves
    // 16283 of 16384.
    at += written + 1;
    left -= written + 1;
    return text;
  };
  next(DescribeException(exception, at, left, false));
  detailed = next(DescribeException(exception, at, left, true));
  registers = next(DescribeRegisters(exception, at, left));
  stack = next(DescribeStack(exception, at, left, kStackModule | kStackFunction | kStackLine | kStackParameters));
}

void Report(const CrashException* exception) {
  const char *detailed = "", *registers = "", *stack = "";
  DescribeInto(exception, detailed, registers, stack);
  // Nothing is written until all texts are complete, so a child that dies while describing leaves
  // no half report in the log.
  WriteCrashReport(detailed, registers, stack);
}

// Restores the handlers at the program's end.
struct CrashHandlerRestorer {
  ~CrashHandlerRestorer() { RestoreCrashHandler(); }
} g_restorer;

}  // namespace

void InstallCrashHandler(CrashFilterFunction filter) {
  if (g_filter != nullptr || filter == nullptr) return;
  PrepareProgramModule();
  std::u16string address;
  if (ReadSupportAddress(address)) CopyNarrow(g_supportAddress, sizeof g_supportAddress, address);
  const long page = sysconf(_SC_PAGESIZE);
  // One page more than the stack needs: stacks grow down, so the lowest page is made inaccessible
  // and the usable part starts after it. If the mapping fails, the handlers are still installed
  // and run on the ordinary stack.
  void* stack = mmap(nullptr, kAlternateStackSize + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (stack != MAP_FAILED) {
    mprotect(stack, page, PROT_NONE);
    stack_t alternate{};
    alternate.ss_sp = static_cast<char*>(stack) + page;
    alternate.ss_size = kAlternateStackSize;
    sigaltstack(&alternate, nullptr);
  }
  struct sigaction action {};
  action.sa_sigaction = OnSignal;
  // SA_ONSTACK lets a stack overflow be handled, since the exhausted stack has no room for the
  // handler.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  // Set before the handlers, so a signal that arrives during the loop already finds its filter.
  g_filter = filter;
  for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &action, &g_previous[i]);
  g_previousTerminate = std::set_terminate(OnTerminate);
}

void RestoreCrashHandler() {
  if (g_filter == nullptr) return;
  for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
  std::set_terminate(g_previousTerminate);
  g_filter = nullptr;
}

int CrashFilter(const CrashException* exception) {
  if (g_logPath[0] == '\0') return 1;
  // _Fork, unlike fork, runs no atfork handlers and may be called in a signal handler.
  const pid_t child = _Fork();
  if (child == 0) {
    // A fault in the symbol work ends the child plainly.
    for (int signal : kSignals) EndBySignal(signal, false);
    InitSymbols();
    Report(exception);
    CleanupSymbols();
    _exit(0);
  }
  if (child > 0) {
    // A child stuck on a lock the crash left held is given up after ten seconds.
    for (int waited = 0; waited < 1000; ++waited) {
      int status = 0;
      const pid_t done = waitpid(child, &status, WNOHANG);
      if (done == child) {
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return 1;
        break;
      }
      if (done < 0 && errno != EINTR) break;
      const timespec pause{0, 10 * 1000 * 1000};
      nanosleep(&pause, nullptr);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  // Reached when the fork failed or the child crashed, hung or ended with an error. InitSymbols
  // ran only in the child's copy of memory, so g_dwfl is null here and the report keeps addresses
  // and registers without names.
  Report(exception);
  return 1;
}

void SetCrashReportLogFile(const std::u16string& path) {
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  g_utcOffset = local.tm_gmtoff;
  CopyNarrow(g_logPath, sizeof g_logPath, path);
}

void WriteCrashReport(const char* description, const char* registers, const char* stack) {
  if (g_logPath[0] == '\0') return;
  // Without O_CREAT the log must exist already; O_APPEND puts the report after what is logged.
  const int fd = open(g_logPath, O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return;
  WriteText(fd,
            "Lumivex has experienced an unrecoverable exception. The details here may help to locate the problem. "
            "If the module listed is a third party driver, try updating or using a different driver. For "
            "reproducible problems within Lumivex itself, send this file to ");
  WriteText(fd, g_supportAddress);
  WriteText(fd, " with a description of what you were doing when the exception occurred.\r\n\r\n");
  char time[64];
  CrashTime(time, sizeof time);
  WriteText(fd, time);
  WriteText(fd, description);
  WriteText(fd, registers);
  WriteText(fd, stack);
  close(fd);
}
