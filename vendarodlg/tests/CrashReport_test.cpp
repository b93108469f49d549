/*
 * Checks crash reports in two ways. The first tests start a separate probe program through the
 * shell, let it die in a chosen way, and compare the log it leaves in a temporary folder with the
 * expected text and with what addr2line says of the same address. The others call the description
 * builders directly with null, empty or hand-filled exceptions, where no process has to crash.
 * RunProbe joins the two sides: it passes the mode and folder, then collects the signal, the
 * printed output and the log.
 */
#include "vendarodlg/CrashReport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "media/framework/testsupport/TestFolder.h"

namespace fs = std::filesystem;
using testing::HasSubstr;

namespace {

// What one probe run leaves behind. The output is the load address that the probe prints before it
// fails.
struct ProbeRun {
  int signal = 0;  // the signal that ended the probe, 0 when it exited
  std::string output;
  std::string log;
};

// Collects a command's standard output until it ends; pclose comes after the last read and waits
// for the command. The status is the raw one from pclose, or -1 when the pipe could not be opened.
std::string Capture(const std::string& command, int* status = nullptr) {
  FILE* pipe = popen(command.c_str(), "r");
  std::string text;
  char buffer[4096];
  for (std::size_t n; pipe != nullptr && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  const int result = pipe != nullptr ? pclose(pipe) : -1;
  if (status != nullptr) *status = result;
  return text;
}

// The exit code goes through a file because the shell's own status would be that of the echo. A
// probe ended by SIGSEGV leaves 139, which gives 139 - 128 = 11.
ProbeRun RunProbe(const std::string& mode, const fs::path& folder) {
  ProbeRun run;
  const fs::path status = folder / "status";
  // The shell reports a death by signal as 128 + the signal.
  run.output = Capture("'" CRASH_PROBE "' " + mode + " '" + folder.string() + "'; echo $? > '" + status.string() + "'");
  const int code = std::stoi(lvtest::ReadWholeFile(status));
  run.signal = code > 128 ? code - 128 : 0;
  run.log = lvtest::ReadWholeFile(folder / "crash.log");
  return run;
}

// What addr2line says of the address: the function and "file:line".
std::pair<std::string, std::string> Addr2Line(unsigned long long offset) {
  char hex[32];
  // The offset is written in hexadecimal, the form in which addr2line reads addresses.
  std::snprintf(hex, sizeof hex, "0x%llx", offset);
  // With -f the function name comes on a line of its own before the file and line; -C demangles
  // it.
  std::istringstream lines(Capture("addr2line -f -C -e '" CRASH_PROBE "' " + std::string(hex)));
  std::string function, place;
  std::getline(lines, function);
  std::getline(lines, place);
  // Cuts the parameter list and any note after the line number, so CrashByNullPointer(int*)
  // becomes CrashByNullPointer, as the report writes it. Where there is nothing to cut, find gives
  // npos and the whole text stays.
  return {function.substr(0, function.find('(')), place.substr(0, place.find(" ("))};
}

// Compared as literal text, so a change of wording in the report must be made here too.
const char* kExplanation =
    "Lumivex has experienced an unrecoverable exception. The details here may help to locate the problem. If the "
    "module listed is a third party driver, try updating or using a different driver. For reproducible problems "
    "within Lumivex itself, send this file to support@quenmark.com with a description of what you were doing when "
    "the exception occurred.\r\n\r\n";

TEST(CrashReportTest, AccessViolationReportsModuleFunctionLineRegistersAndStack) {
  lvtest::TestFolder folder;
  const ProbeRun run = RunProbe("segv", folder.Path());
  EXPECT_EQ(run.signal, SIGSEGV);
  const std::string last = "the last line before the crash\r\n";
  const std::size_t at = run.log.find(last);
  ASSERT_NE(at, std::string::npos) << run.log;
  // The report must follow directly after the last logged line, so what remains has to begin with
  // the explanation.
  const std::string report = run.log.substr(at + last.size());
  ASSERT_THAT(report, testing::StartsWith(kExplanation));

  // Groups 1 to 6 are the date and time, 7 the address, 8 the function, 9 the file and 10 the
  // line. The checks below use 7 to 10 by number, so a new group before them shifts them all.
  const std::regex head(
      "Crash at: (\\d{4})-(\\d\\d)-(\\d\\d) (\\d\\d):(\\d\\d):(\\d\\d)\n"
      "CrashProbe  v\\(3\\.1\\.0\\.8703\\) experienced the exception\r\n"
      "0xc0000005 EXCEPTION_ACCESS_VIOLATION\r\n"
      "Segmentation fault\r\n"
      "in module : CrashProbe v\\(3\\.1\\.0\\.8703\\) at address 0x([0-9a-f]{16})\r\n"
      "function : ([A-Za-z_0-9:]+)\\(\\) \\+ \\d+ byte\\(s\\)\r\n"
      "file : ([^,]+), line (\\d+) \\+ \\d+ byte\\(s\\)"
      "RAX = 0x[0-9a-f]{16}\r\n");
  std::smatch match;
  const std::string afterExplanation = report.substr(std::strlen(kExplanation));
  ASSERT_TRUE(std::regex_search(afterExplanation, match, head)) << afterExplanation;
  // The search could match anywhere; position 0 shows that nothing stands between the explanation
  // and the head.
  EXPECT_EQ(match.position(0), 0);

  const unsigned long long address = std::stoull(match[7].str(), nullptr, 16);
  const unsigned long long base = std::stoull(run.output, nullptr, 16);
  // The load address can differ from run to run, while addr2line wants an offset into the file:
  // 0x555555556789 less a base of 0x555555554000 is 0x2789.
  const auto [function, place] = Addr2Line(address - base);
  EXPECT_EQ(match[8].str(), function);
  // The report names the file as the line table holds it; addr2line puts the compile folder before
  // a relative name (a compiler cache may hand over the folder of another checkout).
  const std::string reported = match[9].str() + ":" + match[10].str();
  EXPECT_TRUE(place == reported || place.ends_with("/" + reported)) << reported << " vs " << place;

  for (const char* reg : {"\r\nRSP = 0x", "\r\nR15 = 0x", "\r\nRIP = 0x", "\r\nFLG = 0x", "\r\nCS = 0x", "\r\nFS = 0x"})
    EXPECT_THAT(afterExplanation, HasSubstr(reg)) << reg;
  // The instruction pointer among the registers must be the address named in the head.
  EXPECT_THAT(afterExplanation, HasSubstr("\r\nRIP = 0x" + match[7].str()));
  // The stack: the faulting frame with its arguments, then the caller.
  EXPECT_THAT(afterExplanation, HasSubstr("0x" + match[7].str() + " CrashProbe " + function + "() + "));
  // The sixteen zeros are the first argument of the frame, the null pointer that the probe passes.
  EXPECT_TRUE(std::regex_search(afterExplanation, std::regex(" line \\d+ \\+ \\d+ byte\\(s\\) \\(0x0{16} 0x")));
  // The stack must reach past the faulting function to its caller, main.
  EXPECT_TRUE(std::regex_search(afterExplanation, std::regex("\r\n0x[0-9a-f]{16} CrashProbe main\\(\\) \\+ ")));
}

// An uncaught exception ends in abort, hence SIGABRT for the throw, and its line carries the
// exception's own text where the division has the signal's description.
TEST(CrashReportTest, EachFailureNamesItsException) {
  const struct {
    const char* mode;
    int signal;
    const char* line;
  } cases[] = {{"div", SIGFPE, "0xc0000094 EXCEPTION_INT_DIVIDE_BY_ZERO\r\nFloating point exception\r\n"},
               {"throw", SIGABRT, "0xe06d7363 <exception_unknown>\r\nnobody catches this\r\n"}};
  for (const auto& c : cases) {
    // A new folder for each case keeps one run's log out of the next one's checks.
    lvtest::TestFolder folder;
    const ProbeRun run = RunProbe(c.mode, folder.Path());
    EXPECT_EQ(run.signal, c.signal) << c.mode;
    EXPECT_THAT(run.log, HasSubstr(std::string("the last line before the crash\r\n") + kExplanation)) << c.mode;
    EXPECT_THAT(run.log, HasSubstr(c.line)) << c.mode;
    EXPECT_THAT(run.log, HasSubstr("\r\nRIP = 0x")) << c.mode;
    // One report only: the abort that ends the throw is not reported again.
    EXPECT_EQ(run.log.find("Crash at: "), run.log.rfind("Crash at: ")) << c.mode;
  }
}

TEST(CrashReportTest, NoLogNoReport) {
  lvtest::TestFolder folder;
  const ProbeRun run = RunProbe("nolog", folder.Path());
  // With nowhere to write a report, the probe must still die by its signal.
  EXPECT_EQ(run.signal, SIGSEGV);
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(folder.Path())) files.push_back(entry.path().filename().string());
  // The status file comes from RunProbe's own shell command, so the probe itself has created
  // nothing.
  EXPECT_EQ(files, std::vector<std::string>{"status"});
}

// The lambdas capture nothing and so convert to plain function pointers, which brings builders
// with different parameters under one signature.
TEST(CrashDescriptionTest, BuildersSayWhenTheyHaveNothing) {
  char buffer[256];
  const struct {
    int (*describe)(char*, int);
    const char* text;
  } cases[] = {
      {[](char* b, int l) { return DescribeException(nullptr, b, l, true); },
       "Invalid exception pointers for exception description."},
      {[](char* b, int l) { return DescribeExceptionModule(nullptr, b, l, true); },
       "Invalid exception pointers for exception module."},
      {[](char* b, int l) { return DescribeExceptionFunction(nullptr, b, l); },
       "Invalid exception pointers for exception function."},
      {[](char* b, int l) { return DescribeExceptionFile(nullptr, b, l, true); },
       "Invalid exception pointers for exception file."},
      {[](char* b, int l) { return DescribeRegisters(nullptr, b, l); },
       "Invalid exception pointers for exception registers."},
      {[](char* b, int l) { return DescribeStack(nullptr, b, l, 15); }, "Invalid exception pointers for exception stack."},
      {[](char* b, int l) {
         // A default exception is not null but holds no context, so it gets the second message,
         // not the one for invalid pointers.
         CrashException exception;
         return DescribeRegisters(&exception, b, l);
       },
       "No context record for exception registers."}};
  for (const auto& c : cases) {
    // The return value is the text's length without the terminator; a null buffer of length 0 must
    // give 0.
    EXPECT_EQ(c.describe(buffer, sizeof buffer), static_cast<int>(std::strlen(c.text)));
    EXPECT_STREQ(buffer, c.text);
    EXPECT_EQ(c.describe(nullptr, 0), 0);
  }
}

// The signal alone does not decide the name: SIGBUS, SIGILL and SIGFPE each appear with two or
// more codes that lead to different names.
TEST(CrashDescriptionTest, CodesMapToTheirNames) {
  const struct {
    int signal;
    int code;
    const char* name;
  } cases[] = {{SIGSEGV, SEGV_MAPERR, "EXCEPTION_ACCESS_VIOLATION"},
               {SIGBUS, BUS_ADRALN, "EXCEPTION_DATATYPE_MISALIGNMENT"},
               {SIGBUS, BUS_ADRERR, "EXCEPTION_IN_PAGE_ERROR"},
               {SIGILL, ILL_ILLOPC, "EXCEPTION_ILLEGAL_INSTRUCTION"},
               {SIGILL, ILL_PRVOPC, "EXCEPTION_PRIV_INSTRUCTION"},
               {SIGFPE, FPE_INTDIV, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
               {SIGFPE, FPE_INTOVF, "EXCEPTION_INT_OVERFLOW"},
               {SIGFPE, FPE_FLTDIV, "EXCEPTION_FLT_DIVIDE_BY_ZERO"},
               {SIGFPE, FPE_FLTINV, "EXCEPTION_FLT_INVALID_OPERATION"},
               {SIGABRT, 0, "<exception_unknown>"}};
  for (const auto& c : cases) {
    char name[64];
    ExceptionCodeName(ExceptionCodeOf(c.signal, c.code), name, sizeof name);
    EXPECT_STREQ(name, c.name) << c.signal << " " << c.code;
  }
  // Eight bytes hold seven characters and the terminator. The name is cut to fit, and the result
  // counts what was written, not the full length.
  char cut[8];
  EXPECT_EQ(ExceptionCodeName(0xC0000005, cut, sizeof cut), 7);
  EXPECT_STREQ(cut, "EXCEPTI");
}

// One register takes 24 characters and the line break 2, so two make 24 + 2 + 24 = 50. A third
// would need 76, more than the 63 that fit beside the terminator, and is left out whole, not cut
// as a code name is.
TEST(CrashDescriptionTest, RegistersStopAtTheFirstItemThatDoesNotFit) {
  ucontext_t context{};
  context.uc_mcontext.gregs[REG_RAX] = 0x1122334455667788;
  CrashException exception;
  exception.context = &context;
  char buffer[64];
  const int written = DescribeRegisters(&exception, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "RAX = 0x1122334455667788\r\nRBX = 0x0000000000000000");
  EXPECT_EQ(written, 50);
}

}  // namespace
