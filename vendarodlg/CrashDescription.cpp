/*
 * Turns a CrashException into the lines of a crash report, appending piece by piece through
 * CrashText into memory the caller owns. PrepareProgramModule fills the program's name and version
 * during normal running, and InitSymbols opens the session g_dwfl that the module, function and
 * source lookups depend on; while it is null they return null and the builders print bare
 * addresses. DescribeException nests the other builders by handing them the rest of its own buffer
 * and advancing by what they return. Static buffers limit this code to one thread at a time.
 */
#include "vendarodlg/CrashDescription.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <elfutils/libdwfl.h>
#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "vendarodlg/CrashText.h"
#include "vendarodlg/VersionBlock.h"

namespace {

Dwfl* g_dwfl = nullptr;
char g_programName[256];
char g_programPath[4096];
char g_programVersion[64];
// Holds the last demangled name; FunctionName returns a pointer into it, so a result must be
// printed before the next call overwrites it.
char g_demangled[424];

struct CodeName {
  DWORD code;
  const char* name;
};

constexpr CodeName kCodeNames[] = {
    {0x80000001, "EXCEPTION_GUARD_PAGE"},
    {0x80000002, "EXCEPTION_DATATYPE_MISALIGNMENT"},
    {0x80000003, "EXCEPTION_BREAKPOINT"},
    {0x80000004, "EXCEPTION_SINGLE_STEP"},
    {0xC0000005, "EXCEPTION_ACCESS_VIOLATION"},
    {0xC0000006, "EXCEPTION_IN_PAGE_ERROR"},
    {0xC0000008, "EXCEPTION_INVALID_HANDLE"},
    {0xC000001D, "EXCEPTION_ILLEGAL_INSTRUCTION"},
    {0xC0000025, "EXCEPTION_NONCONTINUABLE_EXCEPTION"},
    {0xC0000026, "EXCEPTION_INVALID_DISPOSITION"},
    {0xC000008C, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
    {0xC000008D, "EXCEPTION_FLT_DENORMAL_OPERAND"},
    {0xC000008E, "EXCEPTION_FLT_DIVIDE_BY_ZERO"},
    {0xC000008F, "EXCEPTION_FLT_INEXACT_RESULT"},
    {0xC0000090, "EXCEPTION_FLT_INVALID_OPERATION"},
    {0xC0000091, "EXCEPTION_FLT_OVERFLOW"},
    {0xC0000092, "EXCEPTION_FLT_STACK_CHECK"},
    {0xC0000093, "EXCEPTION_FLT_UNDERFLOW"},
    {0xC0000094, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
    {0xC0000095, "EXCEPTION_INT_OVERFLOW"},
    {0xC0000096, "EXCEPTION_PRIV_INSTRUCTION"},
    {0xC00000FD, "EXCEPTION_STACK_OVERFLOW"},
};

const char* BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

std::uint64_t Address(const CrashException* exception) {
  return reinterpret_cast<std::uintptr_t>(exception->address);
}

// The module that holds address: its short name, or null.
const char* ModuleName(std::uint64_t address) {
  // dladdr does not need g_dwfl, but the check keeps the loader out of a report made without
  // symbols.
  if (g_dwfl == nullptr) return nullptr;
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(address), &info) == 0 || info.dli_fname == nullptr) return nullptr;
  // The program's own entry has an empty name.
  return *info.dli_fname != '\0' ? BaseName(info.dli_fname) : g_programName;
}

// The function at address, unmangled where possible, and the distance into it.
const char* FunctionName(std::uint64_t address, std::int64_t& displacement) {
  if (g_dwfl == nullptr) return nullptr;
  Dwfl_Module* module = dwfl_addrmodule(g_dwfl, address);
  GElf_Off offset = 0;
  GElf_Sym symbol{};
  const char* name = module != nullptr
                         ? dwfl_module_addrinfo(module, address, &offset, &symbol, nullptr, nullptr, nullptr)
                         : nullptr;
  if (name == nullptr) return nullptr;
  displacement = static_cast<std::int64_t>(offset);
  std::size_t size = sizeof g_demangled;
  int status = -1;
  char* plain = abi::__cxa_demangle(name, nullptr, &size, &status);
  if (status != 0 || plain == nullptr) return name;
  // Copying into the static buffer lets the allocated string be freed here; Foo::Bar(int) then
  // becomes Foo::Bar at the first parenthesis.
  CrashText(g_demangled, sizeof g_demangled).Add(plain);
  std::free(plain);
  // The report adds "()" itself.
  if (char* parameters = std::strchr(g_demangled, '(')) *parameters = '\0';
  return g_demangled;
}

// Finds the line record covering address and gives the distance from that record's first
// instruction. Without a record it returns null, start stays 0 and displacement is meaningless, so
// callers must test the result first.
const char* SourceLine(std::uint64_t address, int& line, std::int64_t& displacement) {
  if (g_dwfl == nullptr) return nullptr;
  Dwfl_Module* module = dwfl_addrmodule(g_dwfl, address);
  Dwfl_Line* found = module != nullptr ? dwfl_module_getsrc(module, address) : nullptr;
  Dwarf_Addr start = 0;
  const char* file = found != nullptr ? dwfl_lineinfo(found, &start, &line, nullptr, nullptr, nullptr) : nullptr;
  displacement = static_cast<std::int64_t>(address - start);
  return file;
}

}  // namespace

// Picks the Windows code from the signal and, where one signal covers several faults, from its
// si_code. For example SIGFPE with FPE_INTDIV gives 0xC0000094, which ExceptionCodeName prints as
// EXCEPTION_INT_DIVIDE_BY_ZERO.
DWORD ExceptionCodeOf(int signal, int signalCode) {
  switch (signal) {
    case SIGSEGV: return 0xC0000005;
    case SIGBUS: return signalCode == BUS_ADRALN ? 0x80000002 : 0xC0000006;
    case SIGILL: return signalCode == ILL_PRVOPC || signalCode == ILL_PRVREG ? 0xC0000096 : 0xC000001D;
    case SIGFPE:
      switch (signalCode) {
        case FPE_INTDIV: return 0xC0000094;
        case FPE_INTOVF: return 0xC0000095;
        case FPE_FLTDIV: return 0xC000008E;
        case FPE_FLTOVF: return 0xC0000091;
        case FPE_FLTUND: return 0xC0000093;
        case FPE_FLTRES: return 0xC000008F;
        case FPE_FLTINV: return 0xC0000090;
        case FPE_FLTSUB: return 0xC000008C;
        default: return 0xC0000090;
      }
    default: return 0x40000015;  // a fatal end the standard names do not cover (abort)
  }
}

// Returns at once when a session is open; a failure halfway closes the session again, so after the
// call g_dwfl is non-null only if the modules were reported.
bool InitSymbols() {
  if (g_dwfl != nullptr) return true;
  static char* debugPath = nullptr;
  // Static because the session keeps using the callbacks and the debug path after this function
  // returns.
  static const Dwfl_Callbacks callbacks = {dwfl_linux_proc_find_elf, dwfl_standard_find_debuginfo, nullptr,
                                           &debugPath};
  g_dwfl = dwfl_begin(&callbacks);
  if (g_dwfl == nullptr) return false;
  // The module list comes from this process's own memory map; in a forked child that map matches
  // the parent's, so the crash addresses still resolve.
  if (dwfl_linux_proc_report(g_dwfl, getpid()) != 0 || dwfl_report_end(g_dwfl, nullptr, nullptr) != 0) {
    CleanupSymbols();
    return false;
  }
  return true;
}

void CleanupSymbols() {
  if (g_dwfl != nullptr) dwfl_end(g_dwfl);
  g_dwfl = nullptr;
}

void PrepareProgramModule() {
  // readlink adds no terminator, hence the byte held back; on failure n is -1 and the path, and
  // with it the name, becomes empty.
  const ssize_t n = readlink("/proc/self/exe", g_programPath, sizeof g_programPath - 1);
  g_programPath[n > 0 ? n : 0] = '\0';
  CrashText(g_programName, sizeof g_programName).Add(BaseName(g_programPath));
  CrashText version(g_programVersion, sizeof g_programVersion);
  if (const ProgramVersionBlock* block = ReadVersionBlock()) {
    version.Add(" v(");
    for (int i = 0; i < 4; ++i) version.Add(i > 0 ? "." : "").Decimal(block->fileVersion[i]);
    version.Add(")");
  }
  // Loads the unwinder now rather than in the handler.
  void* frames[2];
  backtrace(frames, 2);
}

// Writes at buffer + position, over the terminator there, and returns only the count, so a
// caller's CrashText must Advance by it. It adds nothing for another module or with less than 120
// characters of room.
int AppendModuleVersion(const char* moduleName, char* buffer, int position, int limit) {
  if (buffer == nullptr || moduleName == nullptr || limit - position < 120) return 0;
  if (std::strcmp(moduleName, g_programName) != 0) return 0;
  return CrashText(buffer + position, limit - position).Add(g_programVersion).Length();
}

int ExceptionCodeName(DWORD code, char* buffer, int limit) {
  CrashText text(buffer, limit);
  for (const CodeName& entry : kCodeNames)
    if (entry.code == code) return text.Add(entry.name).Length();
  // The codes for abort and for a C++ throw, 0x40000015 and 0xE06D7363, are not in the table and
  // end here.
  return text.Add("<exception_unknown>").Length();
}

int DescribeException(const CrashException* exception, char* buffer, int limit, bool detailed) {
  CrashText text(buffer, limit);
  if (exception == nullptr) return text.Add("Invalid exception pointers for exception description.").Length();
  if (g_programName[0] != '\0' && text.Left() >= 40) {
    text.Add(g_programName).Add(" ");
    text.Advance(AppendModuleVersion(g_programName, buffer, text.Length(), limit));
  }
  text.Add(" experienced the exception\r\n0x").Hex(exception->code, 8).Add(" ");
  if (text.Left() < 40) return text.Length();
  // The nested builder starts on this text's terminator and gets the remaining room; Advance then
  // moves the length past what it wrote. Without a buffer End is null, the builder returns 0 and
  // nothing moves.
  text.Advance(ExceptionCodeName(exception->code, text.End(), text.Room()));
  if (detailed) text.Add("\r\n").Add(exception->message);
  text.Add("\r\nin module : ");
  text.Advance(DescribeExceptionModule(exception, text.End(), text.Room(), true));
  if (detailed) {
    text.Add("\r\nfunction : ");
    text.Advance(DescribeExceptionFunction(exception, text.End(), text.Room()));
    text.Add("\r\nfile : ");
    text.Advance(DescribeExceptionFile(exception, text.End(), text.Room(), true));
  }
  return text.Length();
}

int DescribeExceptionModule(const CrashException* exception, char* buffer, int limit, bool withAddress) {
  CrashText text(buffer, limit);
  if (exception == nullptr) return text.Add("Invalid exception pointers for exception module.").Length();
  const char* module = ModuleName(Address(exception));
  if (module != nullptr && text.Left() >= 64) {
    text.Add(module);
    text.Advance(AppendModuleVersion(module, buffer, text.Length(), limit));
  }
  // The phrase takes 14 characters and the address 16, so 30 in all: it is written whole or not at
  // all.
  if (withAddress && text.Left() > 31) text.Add(" at address 0x").Hex(Address(exception), 16);
  return text.Length();
}

int DescribeExceptionFunction(const CrashException* exception, char* buffer, int limit) {
  CrashText text(buffer, limit);
  if (exception == nullptr) return text.Add("Invalid exception pointers for exception function.").Length();
  std::int64_t displacement = 0;
  const char* function = FunctionName(Address(exception), displacement);
  if (function != nullptr && text.Left() >= 128) text.Add(function).Add("() + ").Decimal(displacement).Add(" byte(s)");
  return text.Length();
}

int DescribeExceptionFile(const CrashException* exception, char* buffer, int limit, bool withLine) {
  CrashText text(buffer, limit);
  if (exception == nullptr) return text.Add("Invalid exception pointers for exception file.").Length();
  int line = 0;
  std::int64_t displacement = 0;
  const char* file = SourceLine(Address(exception), line, displacement);
  if (file == nullptr || text.Left() < 256) return text.Length();
  text.Add(file);
  if (withLine) text.Add(", line ").Decimal(line).Add(" + ").Decimal(displacement).Add(" byte(s)");
  return text.Length();
}

int DescribeRegisters(const CrashException* exception, char* buffer, int limit) {
  CrashText text(buffer, limit);
  if (exception == nullptr) return text.Add("Invalid exception pointers for exception registers.").Length();
  if (exception->context == nullptr) return text.Add("No context record for exception registers.").Length();
  const greg_t* r = exception->context->uc_mcontext.gregs;
  const struct {
    const char* name;
    int index;
  } full[] = {{"RAX", REG_RAX}, {"RBX", REG_RBX}, {"RCX", REG_RCX}, {"RDX", REG_RDX}, {"RSI", REG_RSI},
              {"RDI", REG_RDI}, {"RBP", REG_RBP}, {"RSP", REG_RSP}, {"R8", REG_R8},   {"R9", REG_R9},
              {"R10", REG_R10}, {"R11", REG_R11}, {"R12", REG_R12}, {"R13", REG_R13}, {"R14", REG_R14},
              {"R15", REG_R15}, {"RIP", REG_RIP}, {"FLG", REG_EFL}};
  bool first = true;
  for (const auto& reg : full) {
    // A line takes at most 26 characters with its break, so the list ends between registers and
    // never inside one.
    if (text.Left() < 30) return text.Length();
    text.Add(first ? "" : "\r\n").Add(reg.name).Add(" = 0x").Hex(static_cast<std::uint64_t>(r[reg.index]), 16);
    first = false;
  }
  // CS, GS and FS share one word of the context, 16 bits each from the bottom.
  const std::uint64_t segments = static_cast<std::uint64_t>(r[REG_CSGSFS]);
  const struct {
    const char* name;
    int shift;
  } segment[] = {{"CS", 0}, {"GS", 16}, {"FS", 32}};
  for (const auto& reg : segment) {
    if (text.Left() < 20) return text.Length();
    // With the word 0x0000006300000033, shift 0 gives CS 0033, shift 16 gives GS 0000 and shift 32
    // gives FS 0063.
    text.Add("\r\n").Add(reg.name).Add(" = 0x").Hex((segments >> reg.shift) & 0xFFFF, 4);
  }
  return text.Length();
}

int DescribeStack(const CrashException* exception, char* buffer, int limit, int flags) {
  CrashText text(buffer, limit);
  if (exception == nullptr) return text.Add("Invalid exception pointers for exception stack.").Length();
  // The walk starts at the faulting instruction: the frames of the handler above it are dropped.
  static void* frames[64];
  // At most 64 frames are captured, and the handler's own use up some of them, so a deep stack
  // loses its outermost callers.
  const int count = backtrace(frames, 64);
  int first = 0;
  while (first < count && frames[first] != exception->address) ++first;
  const bool found = first < count;
  // Index -1 stands for the exception's own address when the walk did not contain it. With 12
  // frames and a match at 3, frames 3 to 11 are printed; without a match, the address and then all
  // 12.
  for (int i = found ? first : -1; i < count; ++i) {
    const std::uint64_t pc = reinterpret_cast<std::uintptr_t>(i < 0 ? exception->address : frames[i]);
    const bool top = i == (found ? first : -1);
    if (!top) {
      if (text.Left() < 20) return text.Length();
      text.Add("\r\n");
    }
    if (text.Left() < 20) return text.Length();
    text.Add("0x").Hex(pc, 16);
    // A return address lies after its call: look up the call itself.
    const std::uint64_t lookup = top ? pc : pc - 1;
    if ((flags & kStackModule) != 0 && text.Left() >= 40)
      if (const char* module = ModuleName(lookup)) text.Add(" ").Add(module);
    std::int64_t displacement = 0;
    const char* function = (flags & kStackFunction) != 0 ? FunctionName(lookup, displacement) : nullptr;
    if (function != nullptr && text.Left() >= 128) {
      text.Add(" ").Add(function).Add("() + ").Decimal(displacement).Add(" byte(s)");
      int line = 0;
      // Reuses displacement, which works only because the function's offset is already written.
      // The source line is looked up only after a printed function name, so kStackLine has no
      // effect without kStackFunction.
      const char* file = (flags & kStackLine) != 0 ? SourceLine(lookup, line, displacement) : nullptr;
      if (file != nullptr && text.Left() >= 256)
        text.Add(" ").Add(file).Add(" line ").Decimal(line).Add(" + ").Decimal(displacement).Add(" byte(s)");
    }
    // Arguments travel in registers on x86-64: only the faulting frame's first four are known.
    if ((flags & kStackParameters) != 0 && top && exception->context != nullptr && text.Left() >= 64) {
      // These are the first four integer argument registers of the System V convention, in order,
      // with their values at the fault; the function may have changed them since it was entered.
      const greg_t* r = exception->context->uc_mcontext.gregs;
      text.Add(" (0x").Hex(static_cast<std::uint64_t>(r[REG_RDI]), 16).Add(" 0x");
      text.Hex(static_cast<std::uint64_t>(r[REG_RSI]), 16).Add(" 0x").Hex(static_cast<std::uint64_t>(r[REG_RDX]), 16);
      text.Add(" 0x").Hex(static_cast<std::uint64_t>(r[REG_RCX]), 16).Add(")");
    }
  }
  return text.Length();
}
