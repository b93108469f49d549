// The command line: the option rules and the usage text.
#include <algorithm>
#include <array>

#include "platform/win32/WideString.h"
#include "vendarocmd/ConsoleFunctions.h"
#include "vendarocmd/CredentialFile.h"
#include "vendarocmd/VendaroCmd.h"

namespace {

// Turns the argument list into CommandOptions and prints the usage text. ParseCommandLine walks
// the arguments once, compares option names without regard to case and tests each option against
// the flags set by those before it, stopping at the first misuse. After the walk, authentication
// strings that begin with "@" are replaced from their file. S_OK lets the session go on, while
// E_FAIL stands for a wrong command line, an unreadable credential file and a request for help
// alike.
bool Is(const std::u16string& argument, const char16_t* option) { return _wcsicmp(argument.c_str(), option) == 0; }

// The options a value may not be; the DVR options are not among them.
bool IsKnownOption(const std::u16string& argument) {
  // Keep the size equal to the number of names. A larger list does not compile, but a smaller one
  // leaves null pointers at the end, which Is would hand to _wcsicmp.
  static constexpr std::array<const char16_t*, 14> kKnown = {u"/p", u"/l", u"/ap", u"/ab", u"/s",    u"/t", u"/r",
                                                             u"/u", u"/h", u"/?",  u"/help", u"/error", u"/d", u"/g"};
  return std::any_of(kKnown.begin(), kKnown.end(), [&](const char16_t* option) { return Is(argument, option); });
}

// "d:h:m", one or two digits each, at most 8 characters; the interval in minutes.
bool ParseRestartInterval(const std::u16string& text, unsigned& minutes) {
  // Eight characters is the longest valid form, two digits in each of three fields plus two
  // colons.
  if (text.size() > 8) return false;
  unsigned fields[3] = {};
  int field = 0;
  int digits = 0;
  for (char16_t c : text) {
    if (c == u':') {
      // A colon needs at least one digit before it, so ":5:10" fails. The third colon is refused
      // here, before the index could run past the three fields.
      if (digits == 0 || ++field > 2) return false;
      digits = 0;
    } else if (c >= u'0' && c <= u'9' && ++digits <= 2) {
      // The digit count goes up in the condition above, so a third digit in a field fails there
      // and ends in the rejection below. A field therefore never exceeds 99.
      fields[field] = fields[field] * 10 + (c - u'0');
    } else {
      return false;
    }
  }
  // Exactly two colons and a digit after the last one are required. Empty text also ends here,
  // since no colon was met. On failure the caller's minutes are left untouched.
  if (field != 2 || digits == 0) return false;
  // "1:02:30" gives 1440 + 120 + 30 = 1590. Hours and minutes are not held to 23 and 59:
  // "99:99:99" is accepted as 148599, and "0:0:0" as 0.
  minutes = fields[0] * 1440 + fields[1] * 60 + fields[2];
  return true;
}

// One entry is one printed line without its line feed, which PrintUsage adds; an empty entry
// prints a blank line.
constexpr const char16_t* kUsage[] = {
    u"Encode from DirectX-recognized devices to Pyrel Video file or live streams.",
    u"",
    u"",
    u"USAGE: ",
    u"LVQEcmd [/?]",
    u"LVQEcmd [/p profile] [/l log_file] ",
    u"  [/ap auth_string] [/ab auth_string] [/t dd:hh:mm] [/r] [/d] [/dvr] [/dvrstart] ",
    u"LVQEcmd /g [/p profile]",
    u"LVQEcmd /s [lvqe_uid]",
    u"LVQEcmd /u [lvqe_uid]",
    u"LVQEcmd /dvrstart [lvqe_uid]",
    u"LVQEcmd /dvrstop [lvqe_uid]",
    u"LVQEcmd /dvrstate [lvqe_uid]",
    u"",
    u"Note:",
    u"  /?                   Display this help message.",
    u"  /p  profile          Specifies XML profile path. Default profile is taken if unspecified.",
    u"  /l  log_file         Specifies log file path and filename. Default path is taken if ",
    u"                       unspecified.",
    u"  /ap auth_string      Specifies authentication string for Primary Server.",
    u"  /ab auth_string      Specifies authentication string for Backup Server.",
    u"  /t  dd:hh:mm         Specifies time interval after which LVQE would be restarted.",
    u"  /r                   Register LVQE to start automatically at OS launch.",
    u"  /d                   Specifies the use of default values for those tags in the ",
    u"                       profile, which contain invalid values.",
    u"  /g                   Launches LVQE in GUI mode.",
    u"  /s  lvqe_uid         Stops LVQE instance with given identifier.",
    u"                       Print all running LVQE instances if identifier is wrong or ",
    u"                       unspecified.",
    u"  /u  lvqe_uid         Un-register LVQE with given identifier to not to start ",
    u"                       automatically at OS launch.",
    u"                       Prints all registered LVQE sessions if identifier is wrong",
    u"                       or unspecified.",
    u"  /dvrstart lvqe_uid   lvqe_uid is optional. Without lvqe_uid, launches a new encoding",
    u"                       session and starts DVR immediately. With lvqe_uid, immediately",
    u"                       starts DVR for LVQE with the given identifier.",
    u"                       Prints all running LVQE instances if identifier is wrong.",
    u"  /dvrstop lvqe_uid    Immediately stops DVR for LVQE with the given identifier.",
    u"                       Prints all running LVQE instances if identifier is wrong or",
    u"                       unspecified.",
    u"  /dvrstate lvqe_uid   Prints DVR status for LVQE with the given identifier.",
    u"                       Prints all running LVQE instances if identifier is wrong or",
    u"                       unspecified.",
    u"  /help                Open LVQE help.",
    u"",
    u"Where:",
    u"  auth_string       Authentication string.",
    u"                    Format depends on authentication module.",
    u"                    e.g. username:password.",
    u"  dd:hh:mm          dd:days, hh:hours, mm:minutes.",
    u"                    Must be max two digits positive integer.",
    u"  lvqe_uid          LVQE Unique Identifier.",
    u"                    obq_url+stream_name if streaming to OBQ.",
    u"                    Output file path if only encoding to file.",
    u"",
};
// Catches a forgotten comma, which would silently join two neighbouring literals into one entry.
// Change the number together with the table.
static_assert(std::size(kUsage) == 55);

}  // namespace

// Writes the whole text in one call and straight to the console, so it gets no time stamp and does
// not go to the log file.
void CVendaroCmd::PrintUsage() {
  std::u16string text;
  for (const char16_t* line : kUsage) text += std::u16string(line) + u"\n";
  WriteToConsole(text);
}

// Fills m_options as it goes, so after E_FAIL the options read before the failure are still set.
HRESULT CVendaroCmd::ParseCommandLine(const std::vector<std::u16string>& arguments) {
  CommandOptions& o = m_options;
  const std::size_t count = arguments.size();
  // The value after the option at i, unless it is missing or one of the known options.
  auto valueAt = [&](std::size_t i) { return i + 1 < count && !IsKnownOption(arguments[i + 1]); };
  // An optional identifier: taken when the next argument does not begin with "/".
  auto takeIdentifier = [&](std::size_t& i, std::u16string& id) {
    // Moves i onto the identifier so that the loop does not read it as an option. Without one the
    // string stays empty, which UnregisterFromOsLaunch takes as a request for the list.
    if (i + 1 < count && !arguments[i + 1].starts_with(u"/")) id = arguments[++i];
  };
  auto takeValue = [&](std::size_t& i, bool& given, std::u16string& value) {
    // Does not check that a value exists; the caller must have done so, as the index would
    // otherwise run past the end.
    given = true;
    value = arguments[++i];
  };
  bool misuse = false;
  // Index 0 is the program's own name. Branches that take a value move i themselves, and a set
  // misuse flag ends the loop.
  for (std::size_t i = 1; i < count && !misuse; ++i) {
    const std::u16string& a = arguments[i];
    // Worked out anew for each argument, so it covers only what came earlier. Two options that
    // exclude each other therefore need a test in both branches: "/l x /s" is refused under "/s"
    // by logGiven, "/s /l x" under "/l" by commandGiven.
    const bool dvrGiven = o.dvrStart || o.dvrStop || o.dvrState;
    const bool commandGiven = o.unregister || o.stop;
    if (Is(a, u"/g")) {
      o.gui = true;
    } else if (Is(a, u"/p")) {
      // Refuses a second "/p" and a missing value; in "/p /r" the next argument is a known option,
      // so it does not count as a path.
      misuse = o.profileGiven || !valueAt(i);
      if (!misuse) takeValue(i, o.profileGiven, o.profilePath);
    } else if (Is(a, u"/l") || Is(a, u"/ap") || Is(a, u"/ab")) {
      // The references select the flag and string of the option at hand, so the three options
      // share the checks below.
      bool& given = Is(a, u"/l") ? o.logGiven : Is(a, u"/ap") ? o.primaryAuthGiven : o.backupAuthGiven;
      std::u16string& value = Is(a, u"/l") ? o.logPath : Is(a, u"/ap") ? o.primaryAuth : o.backupAuth;
      misuse = commandGiven || given || !valueAt(i);
      if (misuse) break;
      // Afterwards i points at the value, so the index passed to m_blankArgument is the secret's,
      // while a still refers to the option's name. The value has already been copied into the
      // options, so blanking does not lose it.
      takeValue(i, given, value);
      // A secret given directly leaves the argument memory as soon as it has been read.
      if (!Is(a, u"/l") && !value.starts_with(u"@") && m_blankArgument) m_blankArgument(int(i));
    } else if (Is(a, u"/s")) {
      // Stopping cannot be combined with any option listed here, and a known option in place of
      // the identifier is refused at once.
      misuse = o.stop || o.gui || o.profileGiven || o.logGiven || o.primaryAuthGiven || o.backupAuthGiven ||
               o.restartGiven || o.registerOsLaunch || o.unregister || o.repairProfile || dvrGiven ||
               (i + 1 < count && IsKnownOption(arguments[i + 1]));
      if (misuse) break;
      o.stop = true;
      takeIdentifier(i, o.stopId);
    } else if (Is(a, u"/t")) {
      // The order matters: valueAt proves that the next argument exists before it is parsed. The
      // parser writes the minutes itself, so what is left is to set the flag and step over the
      // value.
      misuse = o.restartGiven || !valueAt(i) || !ParseRestartInterval(arguments[i + 1], o.restartMinutes);
      if (misuse) break;
      o.restartGiven = true;
      ++i;
    } else if (Is(a, u"/r")) {
      o.registerOsLaunch = true;
    } else if (Is(a, u"/u")) {
      misuse = o.unregister || o.gui || o.profileGiven || o.logGiven || o.primaryAuthGiven || o.backupAuthGiven ||
               o.restartGiven || o.registerOsLaunch || o.stop || o.repairProfile || dvrGiven;
      if (misuse) break;
      o.unregister = true;
      takeIdentifier(i, o.unregisterId);
    } else if (Is(a, u"/h") || Is(a, u"/?")) {
      // Help returns E_FAIL just as a wrong command line does; the exit code of 0 set here marks
      // it as a success. Arguments after it are not looked at.
      PrintUsage();
      m_exitCode = 0;
      return E_FAIL;
    } else if (Is(a, u"/help")) {
      ShowHelp();
      return E_FAIL;
    } else if (Is(a, u"/error")) {
      // The OS-launch starter always passes the registered identifier.
      misuse = i + 1 >= count;
      if (!misuse) takeValue(i, o.error, o.errorId);
    } else if (Is(a, u"/d")) {
      misuse = commandGiven;
      o.repairProfile = true;
    } else if (Is(a, u"/dvrstart") || Is(a, u"/dvrstop") || Is(a, u"/dvrstate")) {
      // At most one DVR option is accepted, whichever of the three it is: "/dvrstart /dvrstop"
      // fails at the second.
      misuse = dvrGiven;
      if (misuse) break;
      bool& flag = Is(a, u"/dvrstart") ? o.dvrStart : Is(a, u"/dvrstop") ? o.dvrStop : o.dvrState;
      std::u16string& id = Is(a, u"/dvrstart") ? o.dvrStartId : Is(a, u"/dvrstop") ? o.dvrStopId : o.dvrStateId;
      flag = true;
      takeIdentifier(i, id);
    } else {
      // Stray values end here as well: in "/p a b" the path is "a", and "b" is refused.
      misuse = true;
    }
  }
  if (misuse) {
    WriteToConsole(u"Invalid Usage\n\n");
    PrintUsage();
    return E_FAIL;
  }
  // Credential files are read after the loop, so none is opened for a command line that is
  // refused.
  if (o.primaryAuthGiven && !ResolveCredential(o.primaryAuth)) return E_FAIL;
  if (o.backupAuthGiven && !ResolveCredential(o.backupAuth)) return E_FAIL;
  return S_OK;
}

// A value without "@" passes unchanged. Otherwise the rest is a file path, and substr makes a copy
// of it, so the same string can serve as the target. A failed read is reported here, and the
// caller just stops.
bool CVendaroCmd::ResolveCredential(std::u16string& value) {
  if (!value.starts_with(u"@")) return true;
  std::u16string error;
  if (ReadCredentialFile(value.substr(1), value, error)) return true;
  PrintError(u"Invalid authentication file.", error);
  return false;
}
